#!/bin/sh
# SPDX-License-Identifier: MIT
# Shows, with Wine's own programs and no code of this project, why cmake/wine-run.sh.in
# holds each prefix open: the first program of a prefix's Wine server starts Wine's
# own processes, which inherit its standard error and keep it open until the server
# ends. Here the first program ends at once, yet its output stays open while a second
# program runs (ten seconds), as a test's output did under ctest.
#
#   tests/windows/show_wine_output_held.sh [PREFIX]
#
# PREFIX is a Wine prefix of no running program (default: a new one under /tmp, made
# first, which takes a while). Prints how long the first program's output stayed open.
set -eu
prefix=${1:-$(mktemp -d /tmp/wine-output-held.XXXXXX)}
export WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY=
if [ ! -f "$prefix/system.reg" ]; then
  wine wineboot -i >/dev/null 2>&1
  wineserver -w
fi
wineserver -k 2>/dev/null || true
start=$(date +%s)
{
  wine cmd /c echo the first program has ended 2>&1 | cat
  echo "its output ended after $(($(date +%s) - start)) s"
} &
first=$!
sleep 2
# The second program: cmd waiting for a key that comes after ten seconds.
{ sleep 10; echo; } | wine cmd /c pause >/dev/null 2>&1
wait "$first"
wineserver -w
