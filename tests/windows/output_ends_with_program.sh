#!/bin/sh
# SPDX-License-Identifier: MIT
# The output of the first program of a prefix's Wine server ends when that program
# ends, even while another program of the prefix still runs (cmake/wine-run.sh.in
# holds the prefix open so that Wine's own processes do not keep it; see
# show_wine_output_held.sh). The prefix's server is stopped first, so nothing else
# may run in the prefix meanwhile (RUN_SERIAL).
#
#   output_ends_with_program.sh WINE_RUN
set -eu
run=$1
"$run" --stop
work=$(mktemp -d "${TMPDIR:-/tmp}/plotvane-output-ends.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The first program, its output read to its end.
{
  "$run" cmd /c echo first 2>&1 | cat >"$work/first-output"
  touch "$work/first-ended"
} &
first=$!
# The second: cmd waiting for a key that comes after twenty seconds.
sleep 1
{ sleep 20; echo; } | { "$run" cmd /c pause >/dev/null 2>&1; touch "$work/second-ended"; } &
second=$!
wait "$first"
if [ -e "$work/second-ended" ]; then
  echo "the first program's output ended only after the second program had ended"
  status=1
else
  echo "the first program's output ended while the second still ran"
  status=0
fi
grep -q first "$work/first-output" || { echo "the first program printed nothing"; status=1; }
wait "$second"
exit "$status"
