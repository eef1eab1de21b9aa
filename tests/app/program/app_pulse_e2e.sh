#!/usr/bin/env bash
# The whole application on driver PulseAudio against a real server that the test starts: a
# private PulseAudio with a null sink, or PipeWire with WirePlumber and its PulseAudio server.
# Runs under the caller's X server; notes are played with a key of the computer keyboard ("A",
# C3) and recorded from the null sink's monitor.
#   app_pulse_e2e.sh APP_BIN TOOLS_DIR pulse|pipewire
# - A start: one playback stream of the application and no record stream, its buffering bounded
#   by the buffer size (256 frames at 48 kHz; PulseAudio only: PipeWire tells no buffer latency),
#   a note that sounds, and no line of a stream that started again.
# - PulseAudio only: at 8192 frames a held note sounds without a gap.
# - The server killed while a note sounds: the application lives on, its threads do not spin
#   (under 0.6 s of processor time in 3 s), and it tells why in the library's words.
# - The server started again: the application's stream comes back by itself and plays.
# - SIGTERM: exit status 0 within 5 s.
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_app_pulse_e2e "$@"
source "$(dirname "$0")/../../support/pulse_server.sh"
source "$(dirname "$0")/../../support/pipewire_server.sh"
app=$1
tools=$2
server=$3
rate=48000

export HOME=$tmp/home
case "$server" in
  pulse) pulse_setup; start_server() { pulse_start; }; kill_server() { pulse_kill; } ;;
  pipewire) pipewire_setup; start_server() { pipewire_start; }; kill_server() { pipewire_kill; } ;;
  *) fail "unknown server $server (pulse or pipewire)" ;;
esac

# start_app BUFFER: the settings for driver PulseAudio at BUFFER frames, and the application;
# waits up to 30 s for its playback stream.
start_app() {
  local folder="$HOME/Library/Application Support/tolvane"
  mkdir -p "$folder"
  printf '[audio]\ndriver=0\nsr=%s\nbuffer=%s\n\n[midi]\nindev=off\noutdev=off\n' $rate "$1" >"$folder/settings.ini"
  LD_PRELOAD=${TOLVANE_CRASH_TRACE:-} timeout -k 5 300 "$app" >"$tmp/app_$1.log" 2>&1 &
  app_pid=$!
  app_log=$tmp/app_$1.log
  pids+=($app_pid)
  wait_for_stream 30 || fail "no playback stream of the application at $1 frames"
}
# wait_for_stream SECONDS: true once the application has a playback stream on the server.
wait_for_stream() {
  local until=$((SECONDS + $1))
  while [ $SECONDS -lt $until ]; do
    [ "$(pulse_stream_count sink-inputs)" -ge 1 ] && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended"
    sleep 0.2
  done
  return 1
}
# play_note FILE HOLD [CHECK_ARGS...]: records 4 s while "A" is held for HOLD seconds, and checks
# the first HOLD - 0.5 s of the note.
play_note() {
  local file=$1 hold=$2
  shift 2
  pulse_record 4 "$file"
  sleep 0.5
  timeout -k 2 20 xdotool mousemove 960 540 sleep 0.3 keydown a sleep "$hold" keyup a >>"$tmp/xdotool.log" 2>&1 ||
    fail "xdotool failed"
  wait "$recorder"
  "$tools/tolvane_wav_check" "$file" 0 "$(echo "$hold - 0.5" | bc)" "$@" >"$tmp/check_$(basename "$file").log" 2>&1 ||
    fail "the recording $(basename "$file"): $(tr '\n' ' ' <"$tmp/check_$(basename "$file").log")"
}
# quit_app: SIGTERM, and exit status 0 within 5 s.
quit_app() {
  kill -TERM "$app_pid"
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit within 5 s of SIGTERM"
  wait "$app_pid"
  local status=$?
  [ $status -eq 0 ] || fail "the application ended with status $status"
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

start_server

# A start: one playback stream, no record stream, bounded buffering, sound.
start_app 256
sleep 1
[ "$(pulse_stream_count sink-inputs)" -eq 1 ] || fail "$(pulse_stream_count sink-inputs) playback streams, not one"
[ "$(pulse_stream_count source-outputs)" -eq 0 ] || fail "the application records from the server"
if [ "$server" = pulse ]; then
  # Buffer Latency is what the server holds of the stream now: the most of ten looks.
  latency=0
  for _ in $(seq 10); do
    now=$(timeout -k 1 5 pactl list sink-inputs | awk '/Buffer Latency:/ {print $3; exit}')
    [ "${now:-0}" -gt "$latency" ] && latency=$now
    sleep 0.1
  done
  echo "buffer latency at 256 frames: $latency us"
  # Five buffers of 256 frames at 48 kHz.
  [ "$latency" -le 26667 ] || fail "the server holds $latency us of sound at 256 frames"
fi
# Gaps at this size only count when larger ones are checked; the note must sound.
play_note "$tmp/start.wav" 1.5 --xruns-seen
grep -q "started again" "$app_log" && fail "a stream started again after a clean start"

if [ "$server" = pulse ]; then
  quit_app
  start_app 8192
  play_note "$tmp/large.wav" 2.0
  echo "8192 frames: $(tr '\n' ' ' <"$tmp/check_large.wav.log")"
fi

# The server killed while a note sounds.
timeout -k 2 10 xdotool mousemove 960 540 sleep 0.3 keydown a >>"$tmp/xdotool.log" 2>&1
sleep 0.5
kill_server
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the application ended when its server was killed"
before=$(cpu_ticks "$app_pid")
sleep 3
after=$(cpu_ticks "$app_pid")
timeout -k 2 10 xdotool keyup a >>"$tmp/xdotool.log" 2>&1
used=$(( (after - before) * 1000 / $(getconf CLK_TCK) ))
echo "processor time while the server is away: $used ms in 3 s"
[ "$used" -lt 600 ] || fail "the application used $used ms of processor time in 3 s without a server"
grep -Eq "Connection (refused|terminated)" "$app_log" || fail "the application did not tell why its stream stopped"

# The server back: the stream comes back by itself.
start_server
wait_for_stream 20 || fail "the stream did not come back within 20 s of the server's start"
# The player reads the one box that told why the sound stopped, and closes it.
timeout -k 2 10 xdotool search --sync --name '^Error$' windowfocus --sync key Return >>"$tmp/xdotool.log" 2>&1 ||
  fail "no box told why the sound stopped"
sleep 0.5
[ -z "$(timeout -k 2 5 xdotool search --name '^Error$' 2>/dev/null)" ] || fail "more than one box, or the box did not close"
timeout -k 2 10 xdotool search --name '^Tolvane$' windowfocus --sync >>"$tmp/xdotool.log" 2>&1
play_note "$tmp/back.wav" 1.5 --xruns-seen

quit_app
echo "application $server e2e: ok"
