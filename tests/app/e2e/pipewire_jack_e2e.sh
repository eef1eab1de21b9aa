#!/usr/bin/env bash
# The host on driver JACK through PipeWire's JACK library (taken through the library path, as
# pw-jack does), against a private PipeWire with WirePlumber, its PulseAudio server and a null
# sink. Notes come through the virtual MIDI input (PipeWire's JACK MIDI) and are recorded from the
# null sink's monitor. Each step must play a note:
# - a start: the stream on the null sink, connected to it and never to its own ports;
# - Apply, and the MIDI input chosen again: the stream stays on the device chosen by name;
# - another program playing at the server's default latency (PipeWire then runs its graph at a
#   larger period);
# - PipeWire killed (the host tells why, and spins no processor) and started again: the sound
#   comes back by itself.
#   pipewire_jack_e2e.sh BIN_DIR
# Every process runs under a hard time limit and is stopped by its own id, also on failure.
set -uo pipefail
source "$(dirname "$0")/../../support/e2e_common.sh" tolvane_pw_jack "$@"
source "$(dirname "$0")/../../support/pulse_server.sh"
source "$(dirname "$0")/../../support/pipewire_server.sh"
bin=$1
export HOME=$tmp/home
export LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
[ -e /usr/lib/x86_64-linux-gnu/pipewire-0.3/jack/libjack.so.0 ] || fail "PipeWire's JACK library is missing"
sink="tolvane_null Audio/Sink sink"

pipewire_setup
pipewire_start
folder="$HOME/Library/Application Support/tolvane"
mkdir -p "$folder"
printf '[audio]\ndriver=1\noutdev=%s\nsr=48000\nbuffer=256\n\n[midi]\nindev=virtual input\noutdev=off\n' "$sink" \
  >"$folder/settings.ini"
LD_PRELOAD=${TOLVANE_CRASH_TRACE:-} timeout -k 5 200 "$bin/tolvane_host_runner" --sequencer /nonexistent \
  >"$tmp/host.log" 2>&1 &
host=$!
pids+=($host)

# connected_to_sink: the host's first port plays into the sink, and no port of the host is
# connected to another of its own.
connected_to_sink() {
  local links
  links=$(timeout -k 1 5 jack_lsp -c 2>/dev/null)
  # Pairs "port -> other port", from jack_lsp's port lines and their indented connections.
  links=$(echo "$links" | awk '/^   / { sub(/^   /, ""); print port " -> " $0; next } { port = $0 }')
  echo "$links" | grep -qxF "tolvane:outport 0 -> $sink:playback_FL" || return 1
  ! echo "$links" | grep -q '^tolvane:.* -> tolvane:'
}
# note NAME: records 4 s from the sink's monitor while one note plays through the virtual input.
note() {
  for _ in $(seq 100); do connected_to_sink && break; sleep 0.1; done
  connected_to_sink || fail "$1: the host's ports are not connected to the sink: $(timeout -k 1 5 jack_lsp -c 2>&1 | tr '\n' ' ')"
  pulse_record 4 "$tmp/$1.wav"
  timeout -k 5 20 "$bin/tolvane_midi_sender" "To tolvane" note 1500 1500 >"$tmp/sender_$1.log" 2>&1 ||
    fail "$1: the MIDI sender failed"
  wait "$recorder"
  "$bin/tolvane_wav_check" "$tmp/$1.wav" 0.3 1.2 --xruns-seen >"$tmp/check_$1.log" 2>&1 ||
    fail "$1: $(tr '\n' ' ' <"$tmp/check_$1.log")"
  echo "$1: $(tr '\n' ' ' <"$tmp/check_$1.log")"
}
runner() { pgrep -P "$host" || fail "no host under its time limit"; }

note start
grep -q "host: stream running" "$tmp/host.log" || fail "the host did not start its stream"

kill -WINCH "$(runner)"  # Apply
for _ in $(seq 50); do grep -q "host: Apply:" "$tmp/host.log" && break; sleep 0.1; done
grep -q "host: Apply: stream running" "$tmp/host.log" || fail "Apply did not start the stream"
note apply

kill -USR2 "$(runner)"  # the MIDI input chosen
for _ in $(seq 50); do grep -q "MIDI input chosen again" "$tmp/host.log" && break; sleep 0.1; done
grep -q "MIDI input chosen again: open" "$tmp/host.log" || fail "the MIDI input could not be chosen"
note midi_input

# Another program plays, at the server's default latency.
timeout -k 5 120 pacat --playback --format=s16le --rate=48000 --channels=2 /dev/zero >"$tmp/pacat.log" 2>&1 &
pids+=($!)
sleep 1
note other_program
grep -q "stopped" "$tmp/host.log" && fail "the stream stopped while another program played"

pipewire_kill
sleep 1
kill -0 "$host" 2>/dev/null || fail "the host died with its server"
ticks() { awk '{print $14 + $15}' "/proc/$(runner)/stat"; }
before=$(ticks)
sleep 3
used=$(( ($(ticks) - before) * 1000 / $(getconf CLK_TCK) ))
echo "processor time while PipeWire is away: $used ms in 3 s"
[ "$used" -lt 600 ] || fail "the host used $used ms of processor time in 3 s without a server"
grep -q "the audio stream stopped: " "$tmp/host.log" || fail "the host did not tell why its stream stopped"
pipewire_start
for _ in $(seq 200); do grep -q "started again" "$tmp/host.log" && break; sleep 0.1; done
grep -q "started again" "$tmp/host.log" || fail "the stream did not come back by itself"
note back
clients=$(timeout -k 1 5 jack_lsp 2>/dev/null | grep -cE '^tolvane(-[0-9]+)?:outport 0$')
[ "$clients" -eq 1 ] || fail "$clients clients of the host after PipeWire came back"

kill -TERM "$host"
wait "$host"
status=$?
[ $status -eq 0 ] || [ $status -eq 143 ] || fail "the host ended with status $status"
echo "pipewire jack e2e: ok"
