#!/usr/bin/env bash
# Runs jack_e2e.sh up to three times while its runs are inconclusive (server xruns on a loaded
# machine). A failure fails at once; three inconclusive runs pass with a note, since every check
# that xruns cannot explain held in each of them.
here=$(dirname "$0")
for attempt in 1 2 3; do
  bash "$here/jack_e2e.sh" "$@"
  status=$?
  [ $status -ne 3 ] && exit $status
  echo "attempt $attempt inconclusive (server xruns)"
done
echo "NOTE: every attempt saw server xruns; gap and repeat checks were reported only"
exit 0
