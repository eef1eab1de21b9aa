#!/usr/bin/env bash
# Runs a command under a private Xvfb server. The server picks a free display number itself (no
# race between parallel tests) and is stopped, by its process id, when the command ends, also
# when it fails or is interrupted.
set -u
out=$(mktemp)
# -noreset: the server does not reset when its last client leaves (a death test's child), which
# would refuse the next connection for a moment.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$out" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do
  grep -q '^[0-9]' "$out" 2>/dev/null && break
  kill -0 "$xvfb" 2>/dev/null || { echo "with_xvfb: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
display=$(head -n1 "$out")
[ -n "$display" ] || { echo "with_xvfb: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$display" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
# A GLib or GTK warning or critical (a widget destroyed twice, an event for an unrealized widget)
# ends the program, so that no such message passes a test.
export G_DEBUG="${G_DEBUG:-fatal-warnings}"
"$@"
