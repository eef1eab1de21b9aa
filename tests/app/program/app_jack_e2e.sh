#!/usr/bin/env bash
# The whole application against a real JACK server (dummy back end, no sound card), run under
# the caller's X server: driver JACK, MIDI input "virtual input". One note played through the
# virtual port is recorded with jack_capture and checked; then chords are recorded while the
# application gets SIGTERM (or the signal given, e.g. HUP for a closed terminal): it must exit 0,
# fade its sound out and leave the settings file as it was. A key pressed through the X server
# plays a note as well.   app_jack_e2e.sh APP_BIN TOOLS_DIR FADE_CHECK [SIGNAL]
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_app_e2e "$@"
app=$1
tools=$2
fade_check=$3
stop_signal=${4:-TERM}
rate=48000
period=256

export HOME=$tmp/home
export JACK_DEFAULT_SERVER=tolvane_app_e2e_$$
export JACK_NO_AUDIO_RESERVATION=1

timeout -k 5 120 jackd --no-realtime -d dummy -r $rate -p $period -C 2 -P 2 >"$tmp/jackd.log" 2>&1 &
pids+=($!)
wait_for_server || fail "the JACK server did not start"

write_settings $rate $period

LD_PRELOAD=${TOLVANE_CRASH_TRACE:-} timeout -k 5 60 "$app" >"$tmp/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
find_ports 150
[ ${#ports[@]} -ge 2 ] || { show_missing_ports "$app_pid"; fail "the application's output ports did not appear"; }
grep -q "^indev=virtual input" "$folder/settings.ini" || fail "the settings lost the virtual MIDI input"
cp -p "$folder/settings.ini" "$tmp/settings.before"

# One note: silence before it, sound while it is held.
record 6 "$tmp/note.wav"
timeout -k 5 20 "$tools/tolvane_midi_sender" "To tolvane" note 1500 1500 >"$tmp/sender.log" 2>&1 || fail "the MIDI sender failed"
wait "$capture" || fail "jack_capture failed"
"$tools/tolvane_wav_check" "$tmp/note.wav" 1.0 1.2 --xruns-seen || fail "the recording of one note"

# A key of the computer keyboard: with the pointer over the window (no window manager, so the
# focus follows the pointer), "A" held for 1.5 s through the X server plays C3.
if command -v xdotool >/dev/null; then
  sleep 2  # the first note's tail dies away
  record 6 "$tmp/key.wav"
  timeout -k 2 10 xdotool mousemove 960 540 sleep 1.5 keydown a sleep 1.5 keyup a >"$tmp/xdotool.log" 2>&1 ||
    fail "xdotool failed"
  wait "$capture" || fail "jack_capture failed"
  "$tools/tolvane_wav_check" "$tmp/key.wav" 1.0 1.2 --xruns-seen || fail "the recording of a computer-keyboard note"
else
  fail "xdotool is missing (scripts/setup installs it)"
fi

# Chords every 250 ms, and the stop signal while they sound.
record 6 "$tmp/quit.wav"
timeout -k 5 20 "$tools/tolvane_midi_sender" "To tolvane" chords 5 >"$tmp/sender2.log" 2>&1 &
sender=$!
pids+=($sender)
sleep 2.5
kill -"$stop_signal" "$app_pid"
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit within 5 s of SIG$stop_signal"
wait "$app_pid"
status=$?
[ $status -eq 0 ] || fail "the application ended with status $status"
wait "$capture" || fail "jack_capture failed"
cmp -s "$tmp/settings.before" "$folder/settings.ini" || fail "the settings file changed"
[ "$(stat -c %Y "$tmp/settings.before")" = "$(stat -c %Y "$folder/settings.ini")" ] || fail "the settings file was rewritten"
"$fade_check" "$tmp/quit.wav" || fail "the sound was not faded out at SIG$stop_signal"
echo "application jack e2e: ok"
