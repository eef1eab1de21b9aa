# A private PipeWire for the end-to-end tests, with WirePlumber and PipeWire's PulseAudio server,
# sourced after e2e_common.sh and pulse_server.sh (which give $tmp, $pids, fail and the PulseAudio
# clients' helpers):
#   pipewire_setup   a runtime folder, a session bus and configuration files under $tmp: the
#                    configuration is the installed one less the modules that want realtime
#                    scheduling, a desktop portal or an X display
#   pipewire_start   starts pipewire, wireplumber and pipewire-pulse, waits until the PulseAudio
#                    server answers and makes a null sink "tolvane_null" there, the default sink
#   pipewire_kill    kills the three servers (SIGKILL) and waits for them to end
# Every process goes into $pids. pulse_record and pulse_stream_count then work as on PulseAudio.
pipewire_setup() {
  pw_dir=$tmp/pipewire
  mkdir -p "$pw_dir/run" "$pw_dir/config" "$pw_dir/home"
  chmod 700 "$pw_dir/run"
  export XDG_RUNTIME_DIR=$pw_dir/run PULSE_RUNTIME_PATH=$pw_dir/run/pulse
  export PULSE_SERVER=unix:$pw_dir/run/pulse/native
  export PIPEWIRE_RUNTIME_DIR=$pw_dir/run PIPEWIRE_CONFIG_DIR=$pw_dir/config
  export XDG_CONFIG_HOME=$pw_dir/home/.config XDG_STATE_HOME=$pw_dir/home/.state
  printf 'autospawn = no\n' >"$pw_dir/client.conf"
  export PULSE_CLIENTCONFIG=$pw_dir/client.conf
  local conf
  for conf in /usr/share/pipewire/*.conf; do
    # Drops each "{ name = libpipewire-module-rt ... }" block (and portal, x11-bell) by counting braces.
    awk '
      !skip && /\{ *name *= *libpipewire-module-(rt|portal|x11-bell)[ }]*$/ { skip = 1; depth = 0 }
      skip { n = gsub(/\{/, "{"); m = gsub(/\}/, "}"); depth += n - m; if (depth <= 0) skip = 0; next }
      { print }
    ' "$conf" >"$pw_dir/config/$(basename "$conf")"
  done
  # A session bus of its own: WirePlumber looks for one.
  dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$pw_dir/bus" 4>"$pw_dir/bus.pid" ||
    fail "the session bus did not start"
  pids+=($(cat "$pw_dir/bus.pid"))
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$pw_dir/bus")
  export DBUS_SESSION_BUS_ADDRESS
}
pipewire_start() {
  timeout -k 5 600 pipewire >>"$tmp/pipewire.log" 2>&1 &
  pw_pids=($!)
  local until=$((SECONDS + 20))
  until [ -S "$pw_dir/run/pipewire-0" ]; do
    [ $SECONDS -lt $until ] || fail "pipewire did not make its socket"
    sleep 0.1
  done
  timeout -k 5 600 wireplumber >>"$tmp/wireplumber.log" 2>&1 &
  pw_pids+=($!)
  timeout -k 5 600 pipewire-pulse >>"$tmp/pipewire-pulse.log" 2>&1 &
  pw_pids+=($!)
  pids+=("${pw_pids[@]}")
  until timeout -k 1 5 pactl info >/dev/null 2>&1; do
    [ $SECONDS -lt $until ] || fail "pipewire-pulse did not answer"
    sleep 0.1
  done
  timeout -k 1 10 pactl load-module module-null-sink sink_name=tolvane_null rate=48000 channels=2 >/dev/null ||
    fail "no null sink on pipewire-pulse"
  until timeout -k 1 5 pactl list short sinks 2>/dev/null | grep -q tolvane_null; do
    [ $SECONDS -lt $until ] || fail "the null sink did not appear"
    sleep 0.1
  done
  timeout -k 1 5 pactl set-default-sink tolvane_null || fail "the null sink cannot be the default"
}
pipewire_kill() {
  local pid child i
  # pipewire-pulse first: its clients see their connection end, not a server that half answers.
  for ((i = ${#pw_pids[@]} - 1; i >= 0; i--)); do
    pid=${pw_pids[$i]}
    # Each server runs under timeout: the server itself is the wrapper's child.
    child=$(pgrep -P "$pid" | head -n 1)
    kill -KILL "${child:-$pid}" 2>/dev/null
  done
  for pid in "${pw_pids[@]}"; do wait "$pid" 2>/dev/null; done
}
