#!/usr/bin/env bash
# Runs jack_e2e.sh up to three times, until one run passes. Only a run that the server reported
# as disturbed (xruns during the recording: another process took the processor) while every check
# that xruns cannot explain held is run again, with the reason printed; any other failure, above
# all a host that did not play, fails the test at once. With no run passing, a disturbed run
# passes the test with a note.
here=$(dirname "$0")
for attempt in 1 2 3; do
  # A hung run counts as failed.
  timeout -k 5 150 bash "$here/jack_e2e.sh" "$@"
  status=$?
  [ $status -eq 0 ] && exit 0
  if [ $status -ne 3 ]; then
    echo "attempt $attempt failed with status $status"
    exit 1
  fi
  echo "attempt $attempt disturbed: the server reported xruns during the recording"
done
echo "NOTE: no attempt was free of server xruns; gap and repeat checks were reported only"
exit 0
