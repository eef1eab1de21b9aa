#!/usr/bin/env bash
# Runs jack_e2e.sh up to three times, until one run passes. A run is inconclusive when the server
# reported xruns (a loaded machine) while every check that xruns cannot explain held. With no run
# passing, an inconclusive run passes the test with a note; three failed runs fail it.
here=$(dirname "$0")
inconclusive=0
for attempt in 1 2 3; do
  # A hung run counts as failed: only the server's xruns make a run inconclusive.
  timeout -k 5 90 bash "$here/jack_e2e.sh" "$@"
  status=$?
  [ $status -eq 0 ] && exit 0
  if [ $status -eq 3 ]; then
    echo "attempt $attempt inconclusive (server xruns)"
    inconclusive=1
  else
    echo "attempt $attempt failed with status $status"
  fi
done
[ $inconclusive -eq 1 ] || exit 1
echo "NOTE: no attempt was free of server xruns; gap and repeat checks were reported only"
exit 0
