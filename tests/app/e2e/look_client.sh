#!/usr/bin/env bash
# Looks at a JACK server (devices, format, whether it answers) open no client but the one kept
# for them, and reach a server started after the first one was killed.
#   look_client.sh BIN_DIR
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_look_client "$@"
bin=$1
export JACK_DEFAULT_SERVER=tolvane_look_client_$$
export JACK_NO_AUDIO_RESERVATION=1

start_server() {  # start_server PERIOD
  timeout -k 5 60 jackd --no-realtime -d dummy -r 48000 -p "$1" -C 2 -P 2 >>"$tmp/jackd.log" 2>&1 &
  server=$!
  pids+=($server)
  wait_for_server || fail "the JACK server did not start"
}

start_server 128
timeout -k 5 60 "$bin/tolvane_look_client" "$tmp/go" >"$tmp/looks.log" 2>"$tmp/look_errors.log" &
looker=$!
pids+=($looker)
for _ in $(seq 200); do grep -q "clients registered" "$tmp/looks.log" && break; sleep 0.1; done
grep -q "^looked before: format 48000 128" "$tmp/looks.log" || fail "the first looks failed"
grep -q "^clients registered while looking: 1$" "$tmp/looks.log" || fail "looks opened clients of their own"
jackd_pid=$(pgrep -P "$server" -x jackd) || fail "no jackd under its time limit"
kill -KILL "$jackd_pid"
wait "$server" 2>/dev/null
start_server 256
touch "$tmp/go"
wait "$looker"
status=$?
[ $status -eq 0 ] || fail "the looks ended with status $status"
grep -q "^looked after: format 48000 256" "$tmp/looks.log" || fail "the looks did not reach the new server"
cat "$tmp/looks.log"
echo "look client: ok"
