# Sourced by the end-to-end scripts right after `set -uo pipefail`, with the caller's arguments:
#   source e2e_common.sh NAME "$@"
# As root the caller runs again inside a private /dev/shm: JACK keeps a machine-wide registry
# there with room for a few servers, and a server that dies without cleaning up keeps its slot for
# good. Then it gives the caller $tmp, a temporary folder named after NAME; $pids, where the caller
# adds every process it starts, all stopped by their ids when the caller exits, also on failure;
# and fail MESSAGE, which prints the logs in $tmp and exits 1.
e2e_name=$1
shift
if [ -z "${TOLVANE_PRIVATE_SHM:-}" ] && [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  exec env TOLVANE_PRIVATE_SHM=1 unshare -m bash -c 'mount -t tmpfs tolvane-shm /dev/shm && exec bash "$0" "$@"' "$0" "$@"
fi

tmp=$(mktemp -d "/tmp/$e2e_name.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM INT  # a stop signal still runs the clean-up
# A program whose log shows a call stack from the crash tracer (LD_PRELOAD=$TOLVANE_CRASH_TRACE,
# set by the test) gets its frames named.
name_crash_frames() {
  grep -q '^\*\*\* fatal signal' "$1" 2>/dev/null || return 0
  echo "--- call stack in $1, named"
  sed -n 's/^\([^( ]*\)(+\(0x[0-9a-f]*\)).*/\1 \2/p' "$1" | while read -r object offset; do
    addr2line -f -C -p -e "$object" "$offset" 2>/dev/null
  done
}
fail() {
  echo "FAIL: $*"
  for log in "$tmp"/*.log; do echo "--- $log"; tail -n 30 "$log"; done
  for log in "$tmp"/*.log; do name_crash_frames "$log"; done
  exit 1
}
# wait_for_server: waits up to 20 s for the default JACK server to answer a client, asking it
# five times a second, each time from a new process under its own time limit (one program that
# goes on asking after failed attempts can stay hung inside the JACK library); false when it never
# answers.
wait_for_server() {
  local deadline=$((SECONDS + 20))
  while [ $SECONDS -lt $deadline ]; do
    JACK_NO_START_SERVER=1 timeout -k 1 5 jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
# find_ports [TENTHS]: waits up to TENTHS tenths of a second (100) for the JACK client "tolvane",
# then fills $ports with its output ports. It looks three times a second: each look is a JACK
# client that comes and goes, which every client of the host hears of (a client that closes while
# it hears of one can leave the JACK library hung in its process).
find_ports() {
  for _ in $(seq $(( (${1:-100} + 2) / 3 ))); do
    timeout -k 1 5 jack_lsp 2>/dev/null | grep -q '^tolvane:' && break
    sleep 0.3
  done
  ports=()
  while IFS= read -r port; do ports+=("$port"); done < <(timeout -k 1 5 jack_lsp -p 2>/dev/null | awk '/^tolvane:/{name=$0} /properties:.*output/{if(name!=""){print name}; name=""} /properties:.*input/{name=""}')
}
# show_missing_ports PID: for ports that did not appear, the server's ports and where the threads
# of process PID (or of the one under its time limit's wrapper) stand, through gdb.
show_missing_ports() {
  local target
  target=$(pgrep -P "$1" | head -n 1)
  target=${target:-$1}
  echo "--- the server's ports: $(timeout -k 1 5 jack_lsp 2>&1 | tr '\n' ' ')"
  command -v gdb >/dev/null || return 0
  echo "--- the threads of $(cat "/proc/$target/comm" 2>/dev/null) ($target)"
  timeout -k 2 30 gdb -batch -p "$target" -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)'
}
# write_settings RATE PERIOD [MIDI_OUTPUT]: the settings file under $HOME for driver JACK on
# "system" at RATE and PERIOD, with MIDI input "virtual input" and MIDI_OUTPUT (default "off");
# $folder is its folder.
write_settings() {
  folder="$HOME/Library/Application Support/tolvane"
  mkdir -p "$folder"
  cat >"$folder/settings.ini" <<INI
[audio]
driver=1
indev=system
outdev=system
sr=$1
buffer=$2

[midi]
indev=virtual input
outdev=${3:-off}
INI
}
# record SECONDS FILE: starts jack_capture on the first two of $ports, writing FILE, and waits
# until it is connected (up to 30 s: a loaded machine); $capture is its process.
record() {
  timeout -k 5 30 jack_capture -d "$1" -f wav -p "${ports[0]}" -p "${ports[1]}" "$2" >"$tmp/capture_$(basename "$2").log" 2>&1 &
  capture=$!
  pids+=($capture)
  local until=$((SECONDS + 30))
  while [ $SECONDS -lt $until ]; do
    timeout -k 1 5 jack_lsp -c 2>/dev/null | grep -A3 "^${ports[0]}\$" | grep -q jack_capture && return 0
    sleep 0.1
  done
  fail "jack_capture did not connect to ${ports[0]}"
}
