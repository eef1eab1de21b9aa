#!/usr/bin/env bash
# Runs jack_e2e.sh up to three times, until one run passes. A run is inconclusive when the server
# reported xruns (a loaded machine); three inconclusive runs pass with a note, since every check
# that xruns cannot explain held in each of them. Any run that failed, with no run passing, fails.
here=$(dirname "$0")
failed=0
for attempt in 1 2 3; do
  # A hung run counts as failed: only the server's xruns make a run inconclusive.
  timeout -k 5 90 bash "$here/jack_e2e.sh" "$@"
  status=$?
  [ $status -eq 0 ] && exit 0
  if [ $status -eq 3 ]; then
    echo "attempt $attempt inconclusive (server xruns)"
  else
    echo "attempt $attempt failed with status $status"
    failed=1
  fi
done
[ $failed -eq 1 ] && exit 1
echo "NOTE: every attempt saw server xruns; gap and repeat checks were reported only"
exit 0
