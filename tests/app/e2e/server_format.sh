#!/usr/bin/env bash
# The JACK back end reports its server's rate and period (an uncommon pair, so that no default
# passes), and nothing without a server; other drivers have no server to report.
#   server_format.sh BIN_DIR
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_server_format "$@"
bin=$1
export HOME=$tmp/home
export JACK_DEFAULT_SERVER=tolvane_server_format_$$
export JACK_NO_AUDIO_RESERVATION=1
jack_driver=1

expect() {  # expect DRIVER WANTED
  local got
  got=$(timeout -k 2 20 "$bin/tolvane_server_format" "$1" 2>"$tmp/format.log") || fail "the query for driver $1 failed"
  [ "$got" = "$2" ] || fail "driver $1 reports \"$got\", not \"$2\""
  echo "driver $1: $got"
}

expect $jack_driver "format: none"
timeout -k 5 60 jackd --no-realtime -d dummy -r 44100 -p 128 -C 2 -P 2 >"$tmp/jackd.log" 2>&1 &
pids+=($!)
wait_for_server || fail "the JACK server did not start"
expect $jack_driver "format: 44100 128"
expect 2 "format: none"
echo "server format: ok"
