#!/usr/bin/env bash
# The notes of a MIDI source end when it goes, whatever connects in its place: one host, and a
# table of swaps of source A for source B, B connected 0, 20, 50 and 300 ms after A went (and
# 20 ms with a source C connected throughout). Each swap is recorded; the notes, bowed so that they
# sound while held, must be silent within a second of A going.
#   midi_swap.sh BIN_DIR
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_swap "$@"
bin=$1
rate=48000
period=256
export HOME=$tmp/home
export JACK_DEFAULT_SERVER=tolvane_swap_$$
export JACK_NO_AUDIO_RESERVATION=1

timeout -k 5 300 jackd --no-realtime -d dummy -r $rate -p $period -C 2 -P 2 >"$tmp/jackd.log" 2>&1 &
pids+=($!)
wait_for_server || fail "the JACK server did not start"
write_settings $rate $period
# Sequencer or not, MIDI goes through JACK here.
LD_PRELOAD=${TOLVANE_CRASH_TRACE:-} timeout -k 5 250 "$bin/tolvane_host_runner" --sequencer /nonexistent \
  --param 13=0.72 --param 5=0.25 >"$tmp/host.log" 2>&1 &
host=$!
pids+=($host)
find_ports
[ ${#ports[@]} -ge 2 ] || { show_missing_ports "$host"; fail "the host's output ports did not appear"; }

failures=0
for case in "0" "20" "50" "300" "20 third"; do
  rm -f "$tmp/out.wav"
  record 6 "$tmp/out.wav"
  recording_from=$(date +%s.%N)
  timeout -k 5 20 "$bin/tolvane_midi_swap" $case >"$tmp/swap.log" 2>&1 || fail "the swap sender failed: $(cat "$tmp/swap.log")"
  wait "$capture" || fail "jack_capture failed"
  released=$(sed -n 's/^released at //p' "$tmp/swap.log")
  silent_from=$(awk -v r="$released" -v s="$recording_from" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", r + 1.0 }')
  # The sender started right after the recording did: its clock and the recording's agree
  # within the time it takes to start.
  if "$bin/tolvane_wav_check" "$tmp/out.wav" 0.2 1.0 --xruns-seen --silent-after "$silent_from" >"$tmp/check.log" 2>&1; then
    echo "swap after $case ms: the notes ended"
  else
    echo "FAIL: swap after $case ms: $(grep FAIL "$tmp/check.log" | head -n 2 | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
done
kill -TERM "$host"
wait "$host"
[ $failures -eq 0 ] || fail "$failures swaps left notes hanging"
echo "midi swap: ok"
