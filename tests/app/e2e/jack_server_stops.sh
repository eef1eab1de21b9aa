#!/usr/bin/env bash
# The host (without a window, MIDI input "virtual input") while its JACK server (dummy back end)
# stops in ways other than a clean quit:
#   slow-shutdown RUNS: another client of the server, made before the host's, is stopped, so the
#     server's shutdown waits
#     on it; the host gets SIGTERM 0.3-0.7 s after the server, and must end with status 0.
#   stopped-server: the server is stopped (SIGSTOP) while the host plays; SIGTERM must still end
#     the host within a few seconds.
#   jack_server_stops.sh BIN_DIR MODE [RUNS]
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_e2e_stops "$@"
bin=$1
mode=$2
runs=${3:-1}
rate=48000
period=256

export HOME=$tmp/home
export JACK_NO_AUDIO_RESERVATION=1
write_settings $rate $period

# Starts the server for run $1, another client on it when $2 is "other" ($other: that client),
# and then the host; sets $server (the jackd), $host (the host's time limit) and $runner (the
# host itself).
start_both() {
  export JACK_DEFAULT_SERVER=tolvane_stops_$$
  timeout -k 5 120 jackd --no-realtime -d dummy -r $rate -p $period -C 2 -P 2 >"$tmp/jackd.log" 2>&1 &
  server_limit=$!
  pids+=($server_limit)
  wait_for_server || fail "run $1: the JACK server did not start"
  server=$(pgrep -P "$server_limit" -x jackd) || fail "run $1: no jackd under its time limit"
  if [ "${2:-}" = other ]; then
    # Made before the host, the server closes it before the host's clients when it shuts down.
    jack_midi_dump >/dev/null 2>&1 &
    other=$!
    pids+=($other)
    for _ in $(seq 50); do timeout -k 1 5 jack_lsp 2>/dev/null | grep -q '^midi-monitor:' && break; sleep 0.1; done
    # That client must run before the host comes: one that the server reports late cycle after
    # cycle (never woken, a fault of the JACK library in that other program) disturbs the server,
    # not the host. A few late cycles on a loaded machine are no such fault.
    sleep 0.5
    local late_before late_after
    late_before=$(grep -c "client = midi-monitor was not finished" "$tmp/jackd.log")
    sleep 0.5
    late_after=$(grep -c "client = midi-monitor was not finished" "$tmp/jackd.log")
    if [ $((late_after - late_before)) -ge 20 ]; then
      echo "run $1: the other client never ran (the server says so); the run starts again"
      kill -TERM "$server"
      stop_server_and_other
      return 1
    fi
  fi
  LD_PRELOAD=${TOLVANE_CRASH_TRACE:-} timeout -k 5 60 "$bin/tolvane_host_runner" >"$tmp/host.log" 2>&1 &
  host=$!
  pids+=($host)
  find_ports
  [ ${#ports[@]} -ge 2 ] || { show_missing_ports "$host"; fail "run $1: the host's output ports did not appear"; }
  runner=$(pgrep -P "$host") || fail "run $1: no host under its time limit"
}

stop_server_and_other() {
  kill -TERM "$other" 2>/dev/null
  wait "$other" 2>/dev/null
  for _ in $(seq 20); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$server" 2>/dev/null
  wait "$server_limit" 2>/dev/null
}

# Waits up to $2 tenths of a second for process $1 to end; its status in $status, 255 if it did not.
wait_end() {
  status=255
  for _ in $(seq "$2"); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && return
  wait "$1"
  status=$?
}

case "$mode" in
  slow-shutdown)
    for run in $(seq "$runs"); do
      tries=0
      until start_both "$run" other; do
        tries=$((tries + 1))
        [ $tries -lt 3 ] || fail "run $run: the other client never ran in three starts of the server"
      done
      sleep 1
      kill -STOP "$other"
      kill -TERM "$server"
      sleep "0.$((3 + RANDOM % 5))"
      kill -TERM "$runner"
      # The stopped client goes on while the host stops its stream: the server's shutdown then
      # reaches the host's clients about when the host closes them.
      sleep "0.$((7 + RANDOM % 3))"
      kill -CONT "$other"
      wait_end "$host" 150
      [ $status -eq 0 ] || fail "run $run: the host ended with status $status after a slow server shutdown"
      stop_server_and_other
    done
    echo "slow server shutdown: the host quit with 0 in $runs of $runs runs"
    ;;
  stopped-server)
    start_both 1
    timeout -k 5 20 "$bin/tolvane_midi_sender" "To tolvane" note 200 3000 >"$tmp/sender.log" 2>&1 &
    pids+=($!)
    sleep 1
    kill -STOP "$server"
    sleep 3  # the host finds its stream lost and must not hang on the server
    started=$(date +%s%N)
    kill -TERM "$runner"
    wait_end "$host" 80
    took=$(( ($(date +%s%N) - started) / 1000000 ))
    kill -CONT "$server"
    [ $status -ne 255 ] || fail "SIGTERM did not end the host within 8 s of the server being stopped"
    echo "stopped server: SIGTERM ended the host in $took ms (status $status)"
    ;;
  *) fail "unknown mode $mode" ;;
esac
