#!/usr/bin/env bash
# A JACK MIDI client of the host that the server stops waking is made again by the watchdog, with
# its port and connection, and MIDI passes again: for the input and for the output.
#   midi_stall.sh BIN_DIR
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_midi_stall "$@"
bin=$1
export JACK_DEFAULT_SERVER=tolvane_midi_stall
export JACK_NO_AUDIO_RESERVATION=1
timeout -k 5 60 jackd --no-realtime -d dummy -r 48000 -p 256 -C 2 -P 2 >"$tmp/jackd.log" 2>&1 &
pids+=($!)
wait_for_server || fail "the JACK server did not start"
for direction in input output; do
  timeout -k 2 20 "$bin/tolvane_midi_stall" "$direction" || fail "the stalled MIDI $direction"
done
