#!/usr/bin/env bash
# A JACK stream whose start fails only through RtAudio's error callback (its server killed
# between the open and the start) must be reported as a failed start.   start_failure.sh BIN_DIR
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_start_failure "$@"
bin=$1
export HOME=$tmp/home
export JACK_DEFAULT_SERVER=tolvane_start_failure_$$
export JACK_NO_AUDIO_RESERVATION=1

timeout -k 5 60 jackd --no-realtime -d dummy -r 48000 -p 256 -C 2 -P 2 >"$tmp/jackd.log" 2>&1 &
server=$!
pids+=($server)
wait_for_server || fail "the JACK server did not start"
jackd_pid=$(pgrep -P "$server" -x jackd) || fail "no jackd under its time limit"
timeout -k 5 30 "$bin/tolvane_start_failure" "$jackd_pid" >"$tmp/start.log" 2>&1 || fail "the failed start was not reported"
grep "^start:" "$tmp/start.log"
echo "start failure: ok"
