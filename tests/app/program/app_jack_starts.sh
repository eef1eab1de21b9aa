#!/usr/bin/env bash
# The whole application started again and again against one JACK server (dummy back end), the
# server and the application sharing one processor core: at every start a note played through
# the virtual MIDI input "To tolvane" must sound, and SIGTERM must end the application with 0.
#   app_jack_starts.sh APP_BIN TOOLS_DIR [STARTS]
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_app_starts "$@"
app=$1
tools=$2
starts=${3:-30}
rate=48000
period=256
core=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')  # the first core this test may use

export HOME=$tmp/home
export JACK_DEFAULT_SERVER=tolvane_app_starts_$$
export JACK_NO_AUDIO_RESERVATION=1

timeout -k 5 1500 taskset -c "$core" jackd --no-realtime -d dummy -r $rate -p $period -C 2 -P 2 >"$tmp/jackd.log" 2>&1 &
pids+=($!)
wait_for_server || fail "the JACK server did not start"

write_settings $rate $period

remade=0
for start in $(seq "$starts"); do
  LD_PRELOAD=${TOLVANE_CRASH_TRACE:-} timeout -k 5 60 taskset -c "$core" "$app" >"$tmp/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  find_ports 200
  [ ${#ports[@]} -ge 2 ] || { show_missing_ports "$app_pid"; fail "start $start: the application's output ports did not appear"; }
  # A note that never sounds fails whatever the server reported; gaps and repeats are only
  # reported, since one shared core makes the server miss deadlines. A recording the server
  # reports as disturbed (xruns: another process took the core) is made once more, with a new
  # note; a host that does not play fails that one too.
  for attempt in 1 2; do
    xruns_before=$(grep -c XRun "$tmp/jackd.log")
    record 4 "$tmp/note.wav"
    timeout -k 5 20 "$tools/tolvane_midi_sender" "To tolvane" note 1200 1200 >"$tmp/sender.log" 2>&1 ||
      fail "start $start: the MIDI sender failed"
    wait "$capture" || fail "start $start: jack_capture failed"
    "$tools/tolvane_wav_check" "$tmp/note.wav" 0.2 0.8 --xruns-seen >"$tmp/check.log" 2>&1 && break
    xruns=$(( $(grep -c XRun "$tmp/jackd.log") - xruns_before ))
    [ "$attempt" -eq 1 ] && [ "$xruns" -gt 0 ] || fail "start $start: the note did not sound"
    echo "start $start: the recording was disturbed ($xruns server xruns); recording again"
  done
  kill -TERM "$app_pid"
  wait "$app_pid"
  status=$?
  [ $status -eq 0 ] || fail "start $start: the application ended with status $status"
  grep -qE "MIDI (input|output) did not run" "$tmp/app.log" && remade=$((remade + 1))
done
echo "application jack starts: $starts of $starts played the note (a MIDI client made again at $remade)"
