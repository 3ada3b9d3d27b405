// SPDX-License-Identifier: MIT
// Holds a Wine prefix open while tests run in it (cmake/wine-run.sh.in starts it). The
// first program of a prefix's server starts Wine's own processes (services, the
// desktop's explorer), which keep that program's standard error open until the server
// ends; under a test runner that waits for a test's output to end, that test would
// run until every other test of the prefix has ended. Started first, with its outputs
// elsewhere, this program starts them instead and keeps them up.
#include <stdio.h>
#include <windows.h>

int main(void) {
  // The desktop window: its process starts with the first program that asks for it.
  HDC screen = GetDC(NULL);
  if (screen != NULL) ReleaseDC(NULL, screen);
  puts("ready");
  fflush(stdout);
  // Ended by its keeper once the prefix is idle; never for longer than three hours.
  Sleep(3 * 60 * 60 * 1000);
  return 0;
}
