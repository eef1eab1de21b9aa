#!/usr/bin/env bash
# A JACK shutdown handler that closes its client from another thread while it still runs, as
# RtAudio's does, against a server stopped by SIGTERM and by SIGKILL, five times each: the program
# must end with 0 every time.
#   shutdown_handler.sh BIN_DIR
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_shutdown_handler "$@"
bin=$1
export JACK_DEFAULT_SERVER=tolvane_shutdown_handler_$$
export JACK_NO_AUDIO_RESERVATION=1

for signal in TERM KILL; do
  for run in 1 2 3 4 5; do
    timeout -k 5 60 jackd --no-realtime -d dummy -r 48000 -p 256 >"$tmp/jackd.log" 2>&1 &
    server=$!
    pids+=($server)
    wait_for_server || fail "the JACK server did not start"
    timeout -k 5 30 "$bin/tolvane_shutdown_handler" >"$tmp/client.log" 2>"$tmp/client_errors.log" &
    client=$!
    pids+=($client)
    for _ in $(seq 100); do grep -q "client active" "$tmp/client.log" && break; sleep 0.05; done
    grep -q "client active" "$tmp/client.log" || fail "SIG$signal run $run: the client did not start"
    jackd_pid=$(pgrep -P "$server" -x jackd) || fail "no jackd under its time limit"
    kill -"$signal" "$jackd_pid"
    wait "$client"
    status=$?
    wait "$server" 2>/dev/null
    [ $status -eq 0 ] || fail "SIG$signal run $run: the program ended with status $status"
    grep -q "shutdown handler: done" "$tmp/client.log" || fail "SIG$signal run $run: the handler did not finish"
  done
done
echo "shutdown handlers: 10 of 10 survived the server stopping"
