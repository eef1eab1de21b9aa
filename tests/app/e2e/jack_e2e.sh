#!/usr/bin/env bash
# End-to-end: a JACK server of its own (dummy back end, no sound card), the host with driver
# JACK and MIDI input "virtual input", one note sent into "To tolvane", the output recorded with
# jack_capture and checked: silence before the note, sound while it is held, no gap, no repeated
# block. With "soak" instead: 60 s of a new chord every 250 ms, then the xrun counts. With
# "server-killed": the server is killed while a note sounds; the host must tell, survive the MIDI
# input being chosen again, and quit cleanly. "server-restarted" then starts the server again,
# presses OK (SIGUSR1 to the host) and checks that a note through the virtual input sounds again.
# "quick-restart": the server is killed and started again at once; with no OK pressed, the stream
# and the MIDI input must come back by themselves and a note must sound.
# With "period-change" the server's period doubles first: the stream must play on at it.
# With "unfinished-sysex" the note follows a system-exclusive message that lacks its end; with
# "joined-sysex" both come in one JACK event; with "sequencer-fails" the host finds a sequencer
# device that cannot be opened, and the note comes through JACK MIDI. With "late-source" a MIDI
# source starts after the host: the preferences' fresh look (SIGHUP) must list it, and neither the
# host's own JACK client nor its own MIDI ports; chosen (SIGUSR2), it plays, and killed while its
# note sounds, silence follows within a second; started again, the next fresh look connects it again.
# With "restart-2" and "restart-30" the server comes back 2 s and 30 s after it was killed, with
# "paused" it stops for 5 s and goes on: each time the sound comes back by itself. With
# "apply-keeps-connections" another program records from the instrument through Apply.
#   jack_e2e.sh BIN_DIR PERIOD [soak|server-killed|server-restarted|quick-restart|restart-2|restart-30|
#                               paused|apply-keeps-connections|period-change|unfinished-sysex|
#                               joined-sysex|sequencer-fails|late-source]
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
# Exit status 3: the sound checks held as far as they can while the server reported xruns
# (a loaded machine); jack_e2e_retry.sh runs the test again then.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_e2e "$@"
bin=$1
period=$2
mode=${3:-note}
rate=48000

export HOME=$tmp/home
export JACK_DEFAULT_SERVER=tolvane_e2e_$$_$period
export JACK_NO_AUDIO_RESERVATION=1

start_server() {  # the server under its time limit; $server is the limit's process
  timeout -k 5 180 jackd --no-realtime -d dummy -r $rate -p "$period" -C 2 -P 2 >>"$tmp/jackd.log" 2>&1 &
  server=$!
  pids+=($server)
  wait_for_server || fail "the JACK server did not start"
}
start_server


# late_clients_since LINES: the clients the server found not finished after line LINES of its
# log, each with how often.
late_clients_since() {
  tail -n +"$(($1 + 1))" "$tmp/jackd.log" | sed -n 's/.*client = \(.*\) was not finished.*/\1/p' | sort | uniq -c |
    awk '{ n = $1; $1 = ""; printf "%s%s x%d", sep, substr($0, 2), n; sep = ", " }'
}

stop_host() {  # SIGTERM; 143: the time limit's wrapper passed the signal on, a crash reads otherwise
  kill -TERM "$host"
  wait "$host"
  local status=$?
  [ $status -eq 0 ] || [ $status -eq 143 ] || fail "the host ended with status $status"
}

write_settings $rate $period "$([ "$mode" = late-source ] && echo "virtual output" || echo off)"

host_seconds=$(case $mode in soak|restart-30) echo 100 ;; *) echo 40 ;; esac)
source_port="tolvane test sender:keys"
runner_args=()
# A sound that lasts while its key is held and dies within half a second of its release (bowed,
# little damping): a note that hangs keeps sounding.
[ "$mode" = late-source ] && runner_args+=(--midi-input "$source_port" --param 13=0.72 --param 5=0.25)
# A sequencer device that is there while the sequencer cannot be opened: JACK MIDI stands in.
[ "$mode" = sequencer-fails ] && runner_args+=(--sequencer /dev/null)
LD_PRELOAD=${TOLVANE_CRASH_TRACE:-} timeout -k 5 "$host_seconds" "$bin/tolvane_host_runner" "${runner_args[@]}" \
  >"$tmp/host.log" 2>&1 &
host=$!
pids+=($host)
find_ports
[ ${#ports[@]} -ge 2 ] || { show_missing_ports "$host"; fail "the host's output ports did not appear"; }
grep -q "^indev=virtual input" "$folder/settings.ini" || fail "the settings lost the virtual MIDI input"

if [ "$mode" = soak ]; then
  timeout -k 5 75 "$bin/tolvane_midi_sender" "To tolvane" chords 60 >"$tmp/sender.log" 2>&1 || fail "the MIDI sender failed"
  kill -TERM "$host"
  wait "$host"
  status=$?
  [ $status -eq 0 ] || [ $status -eq 143 ] || fail "the host ended with status $status"
  echo "host callback $(grep xruns "$tmp/host.log")"
  echo "server xrun reports: $(grep -ci xrun "$tmp/jackd.log")"
  exit 0
fi

if [ "$mode" = server-killed ] || [ "$mode" = server-restarted ]; then
  timeout -k 5 20 "$bin/tolvane_midi_sender" "To tolvane" note 200 4000 >"$tmp/sender.log" 2>&1 &
  pids+=($!)
  sleep 1.2
  jackd_pid=$(pgrep -P "$server" -x jackd) || fail "no jackd under its time limit"
  kill -KILL "$jackd_pid"
  sleep 2.5  # the host notices within a second or two
  kill -0 "$host" 2>/dev/null || fail "the host died with its server"
  grep -q "The audio stream stopped" "$tmp/host.log" || fail "the host did not tell that the stream stopped"
  runner=$(pgrep -P "$host") || fail "no host under its time limit"
  kill -USR2 "$runner"  # the MIDI input chosen again
  sleep 0.5
  kill -0 "$host" 2>/dev/null || fail "choosing the MIDI input again after the server died ended the host"
  if [ "$mode" = server-restarted ]; then
    start_server
    kill -USR1 "$runner"  # OK in the preferences
    find_ports
    [ ${#ports[@]} -ge 2 ] || fail "the host's output ports did not come back after OK"
    record 6 "$tmp/out.wav"
    timeout -k 5 20 "$bin/tolvane_midi_sender" "To tolvane" note 1500 1500 >"$tmp/sender2.log" 2>&1 ||
      fail "the MIDI sender did not find the virtual input after OK"
    wait "$capture" || fail "jack_capture failed"
    "$bin/tolvane_wav_check" "$tmp/out.wav" 0.3 1.2 --xruns-seen || fail "no sound after the server came back"
  fi
  stop_host
  echo "jack e2e, $mode: ok"
  exit 0
fi

if [ "$mode" = late-source ]; then
  runner=$(pgrep -P "$host") || fail "no host under its time limit"
  record 6 "$tmp/out.wav"
  captured_at=$(date +%s.%N)
  timeout -k 5 30 "$bin/tolvane_midi_sender" keys source 1800 60000 >"$tmp/sender.log" 2>&1 &
  sender=$!
  pids+=($sender)
  for _ in $(seq 50); do grep -q "source .* open" "$tmp/sender.log" && break; sleep 0.05; done
  kill -HUP "$runner"  # the preferences open
  for _ in $(seq 50); do grep -q "^host: MIDI outputs:" "$tmp/host.log" && break; sleep 0.1; done
  grep "^host: .*:" "$tmp/host.log"
  grep "^host: MIDI inputs:" "$tmp/host.log" | grep -qF "|$source_port|" || fail "the new source is not listed"
  grep "^host: audio" "$tmp/host.log" | grep -qE '\|tolvane(-[0-9]+)?\|' && fail "the host's own client is listed"
  grep "^host: MIDI" "$tmp/host.log" | grep -qE '\|RtMidi (In|Out)put Client[^|]*:' && fail "the host's own MIDI ports are listed"
  kill -USR2 "$runner"  # the source chosen
  for _ in $(seq 50); do grep -q "MIDI input chosen again" "$tmp/host.log" && break; sleep 0.1; done
  grep -q "MIDI input chosen again: open" "$tmp/host.log" || fail "the new source could not be chosen"
  for _ in $(seq 60); do grep -q "note on" "$tmp/sender.log" && break; sleep 0.05; done
  sleep 1.5  # the note sounds
  sender_pid=$(pgrep -P "$sender") || fail "no sender under its time limit"
  kill -KILL "$sender_pid"
  killed_at=$(date +%s.%N)
  wait "$capture" || fail "jack_capture failed"
  silent_from=$(awk -v k="$killed_at" -v c="$captured_at" 'BEGIN { printf "%.2f", k - c + 1.0 }')
  "$bin/tolvane_wav_check" "$tmp/out.wav" 1.0 1.2 --xruns-seen --silent-after "$silent_from" ||
    fail "the chosen source did not play, or its note hung when it was killed"
  # The source comes back: the next fresh look connects it again.
  timeout -k 5 30 "$bin/tolvane_midi_sender" keys source 1800 1500 >"$tmp/sender2.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do grep -q "source .* open" "$tmp/sender2.log" && break; sleep 0.05; done
  record 6 "$tmp/out.wav"
  kill -HUP "$runner"
  wait "$capture" || fail "jack_capture failed"
  "$bin/tolvane_wav_check" "$tmp/out.wav" 0.3 1.2 --xruns-seen || fail "the source that came back does not play"
  stop_host
  echo "jack e2e, $mode: ok"
  exit 0
fi

if [ "$mode" = quick-restart ] || [ "$mode" = restart-2 ] || [ "$mode" = restart-30 ]; then
  jackd_pid=$(pgrep -P "$server" -x jackd) || fail "no jackd under its time limit"
  kill -KILL "$jackd_pid"
  wait "$server" 2>/dev/null
  case $mode in restart-2) sleep 2 ;; restart-30) sleep 30 ;; esac
  start_server
  for _ in $(seq 100); do grep -q "started again" "$tmp/host.log" && break; sleep 0.1; done
  grep -q "started again" "$tmp/host.log" || fail "the stream did not start again after the server came back"
  find_ports
  [ ${#ports[@]} -ge 2 ] || fail "the host's output ports did not come back"
fi

if [ "$mode" = paused ]; then
  # A suspend and resume, or a long stall: the server stops for 5 s and goes on. The sound comes
  # back by itself, on one client of the host's.
  jackd_pid=$(pgrep -P "$server" -x jackd) || fail "no jackd under its time limit"
  kill -STOP "$jackd_pid"
  sleep 5
  kill -CONT "$jackd_pid"
  sleep 2
  find_ports
  [ ${#ports[@]} -ge 2 ] || fail "the host's output ports are gone after the pause"
  clients=$(timeout -k 1 5 jack_lsp 2>/dev/null | grep -cE '^tolvane(-[0-9]+)?:outport 0$')
  [ "$clients" -eq 1 ] || fail "$clients clients of the host after the pause"
fi

if [ "$mode" = apply-keeps-connections ]; then
  # The player's own connection from the instrument to another program stays through Apply.
  timeout -k 5 60 jack_capture -d 30 -f wav -p "${ports[0]}" "$tmp/other.wav" >"$tmp/other.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do timeout -k 1 5 jack_lsp -c 2>/dev/null | grep -A3 "^${ports[0]}\$" | grep -q jack_capture && break; sleep 0.1; done
  other=$(timeout -k 1 5 jack_lsp -c 2>/dev/null | grep -A3 "^${ports[0]}\$" | grep jack_capture | head -n 1 | tr -d ' ')
  [ -n "$other" ] || fail "the other program did not connect"
  runner=$(pgrep -P "$host") || fail "no host under its time limit"
  kill -WINCH "$runner"  # Apply
  for _ in $(seq 50); do grep -q "host: Apply" "$tmp/host.log" && break; sleep 0.1; done
  grep -q "host: Apply: stream running" "$tmp/host.log" || fail "Apply did not start the stream"
  find_ports
  timeout -k 1 5 jack_lsp -c 2>/dev/null | grep -A3 "^${ports[0]}\$" | grep -qF "$other" ||
    fail "Apply dropped the connection to $other"
fi

if [ "$mode" = period-change ]; then
  new_period=$((period * 2))
  timeout -k 2 10 jack_bufsize "$new_period" >/dev/null 2>&1 || fail "jack_bufsize failed"
  # The stream plays on at the new period: nothing stops, nothing starts again.
  sleep 1
  grep -q "stopped\|started again" "$tmp/host.log" && fail "the stream did not play on at the new period"
fi

# The note goes out 1.7 s after the capture connected (0.2 s to connect, 1.5 s wait); jack_capture
# may begin writing somewhat after connecting, so the check asks for 0.3 s of silence at least.
case $mode in
  unfinished-sysex) sender_mode=sysex-note ;;
  joined-sysex) sender_mode=sysex-joined-note ;;
  *) sender_mode=note ;;
esac
# A recording that the server reports as disturbed (xruns: another process took the processor)
# and that fails its checks is made once more by the same host, with a new note, the reason
# printed; a host that does not play fails that one too.
for attempt in 1 2; do
  xruns_before=$(grep -c XRun "$tmp/jackd.log")
  log_lines_before=$(wc -l <"$tmp/jackd.log")
  rm -f "$tmp/out.wav"
  record 6 "$tmp/out.wav"
  timeout -k 5 20 "$bin/tolvane_midi_sender" "To tolvane" "$sender_mode" 1500 1500 >"$tmp/sender.log" 2>&1 || fail "the MIDI sender failed"
  wait "$capture" || fail "jack_capture failed"
  xruns=$(( $(grep -c XRun "$tmp/jackd.log") - xruns_before ))
  [ "$attempt" -eq 1 ] && [ "$xruns" -gt 0 ] || break
  "$bin/tolvane_wav_check" "$tmp/out.wav" 0.3 1.2 --xruns-seen >"$tmp/check.log" 2>&1 && break
  echo "the recording was disturbed ($xruns server xruns; late: $(late_clients_since "$log_lines_before"))" \
    "and failed its checks: $(grep FAIL "$tmp/check.log" | head -n 1)"
  echo "recording again with a new note"
done
kill -TERM "$host"
wait "$host"
status=$?
# 143: the time limit's wrapper passed the stop signal on and reports it; a crash reads otherwise.
[ $status -eq 0 ] || [ $status -eq 143 ] || fail "the host ended with status $status"
xruns=$(( $(grep -c XRun "$tmp/jackd.log") - xruns_before ))
late=$(grep -c "client = tolvane was not finished" "$tmp/jackd.log")
echo "server xruns during the recording: $xruns (host late: $late in the whole run)"
if [ "$xruns" -gt 0 ]; then
  "$bin/tolvane_wav_check" "$tmp/out.wav" 0.3 1.2 --xruns-seen || fail "the recording"
  exit 3  # inconclusive: the caller runs it again
fi
"$bin/tolvane_wav_check" "$tmp/out.wav" 0.3 1.2 || fail "the recording"
echo "jack e2e at period $period: ok"
