# A private PulseAudio server for the end-to-end tests, sourced after e2e_common.sh (which gives
# $tmp, $pids and fail):
#   pulse_setup                  a runtime folder under $tmp, and the environment that makes every
#                                client of this shell (pactl, parec, the application) use it
#   pulse_start                  starts the server (a null sink "tolvane_null" at 48 kHz, the
#                                default sink) and waits until it answers; $pulse_pid is its id
#   pulse_kill                   kills the server (SIGKILL) and waits for it to end
#   pulse_record SECONDS FILE    records the null sink's monitor into a WAV file for SECONDS;
#                                $recorder is the recording process
#   pulse_stream_count KIND      the server's playback streams (sink-inputs) or record streams
#                                (source-outputs) of the application
# The server runs as the user that starts it, also as root (where PulseAudio warns and goes on):
# no system mode, no session bus, no autospawn, and it never exits when idle.
pulse_setup() {
  pulse_dir=$tmp/pulse
  mkdir -p "$pulse_dir/run" "$pulse_dir/home"
  chmod 700 "$pulse_dir/run"
  export XDG_RUNTIME_DIR=$pulse_dir/run PULSE_RUNTIME_PATH=$pulse_dir/run
  export PULSE_SERVER=unix:$pulse_dir/run/native
  # No client starts a server of its own, or reads the user's client configuration.
  printf 'autospawn = no\n' >"$pulse_dir/client.conf"
  export PULSE_CLIENTCONFIG=$pulse_dir/client.conf
  cat >"$pulse_dir/server.pa" <<PA
load-module module-null-sink sink_name=tolvane_null rate=48000 channels=2
load-module module-native-protocol-unix socket=$pulse_dir/run/native auth-anonymous=1
set-default-sink tolvane_null
PA
}
pulse_start() {
  HOME=$pulse_dir/home DBUS_SESSION_BUS_ADDRESS=disabled: timeout -k 5 600 pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no --disallow-exit --log-target=stderr -F "$pulse_dir/server.pa" \
    >>"$tmp/pulseaudio.log" 2>&1 &
  pulse_pid=$!
  pids+=($pulse_pid)
  local until=$((SECONDS + 20))
  while [ $SECONDS -lt $until ]; do
    timeout -k 1 5 pactl info >/dev/null 2>&1 && return 0
    kill -0 "$pulse_pid" 2>/dev/null || fail "the PulseAudio server ended at its start"
    sleep 0.1
  done
  fail "the PulseAudio server did not answer"
}
pulse_kill() {
  # The server runs under timeout: the server itself is the wrapper's child.
  local server
  server=$(pgrep -P "$pulse_pid" pulseaudio | head -n 1)
  kill -KILL "${server:-$pulse_pid}" 2>/dev/null
  wait "$pulse_pid" 2>/dev/null
}
pulse_record() {
  timeout -k 5 60 parec -d tolvane_null.monitor --rate=48000 --channels=2 --format=float32le --file-format=wav \
    --latency-msec=20 "$2" >"$tmp/parec_$(basename "$2").log" 2>&1 &
  recorder=$!
  pids+=($recorder)
  local until=$((SECONDS + 20))
  while [ $SECONDS -lt $until ]; do
    timeout -k 1 5 pactl list short source-outputs 2>/dev/null | grep -q . && break
    sleep 0.05
  done
  (sleep "$1"; kill -INT "$recorder" 2>/dev/null) &
  pids+=($!)
}
pulse_stream_count() {
  timeout -k 1 5 pactl list "$1" 2>/dev/null | grep -c 'application.name = "tolvane"'
}
