// SPDX-License-Identifier: MIT
/* The first calls of a process made from a thread with a small stack, as embedders
 * run calls on thread pools: every call, the first included, must work on the stack
 * size that plotvane.h promises. Usage: small_stack_test DIRECTORY [STACK_KIB]; with
 * STACK_KIB the calls run on a stack of that size instead (to find the least a call
 * needs: a stack too small ends the process with SIGSEGV). */
#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plotvane/plotvane.h"

struct Job {
  const char *dir;
  int results[3];
};

static void *Calls(void *argument) {
  struct Job *job = (struct Job *)argument;
  char path[4096];
  snprintf(path, sizeof path, "%s/small_stack_chart.bmp", job->dir);
  const double data[13] = {3, 5, -2, 4, 8, 1, 6, 2, 7, -3, 9, 4, PLOTVANE_MISSING_VALUE};
  const uint32_t colors[11] = {0x00FFFFFF, 0x000000FF, 0x00FF0000, 0x0000FF00, 0x00808000,
                               0x00008080, 0x00800080, 0x00404040, 0x00C0C0C0, 0x00202080,
                               0x00802020};
  const OutputArgs output = {path, 640, 480};
  const GridSize grid = {4, 3};
  /* The title and axis titles hold characters beyond Windows-1252, which the call
   * renders itself (the rest comes from the glyphs built into the library). */
  const ChartArgs charts[3] = {
      {PLOTVANE_TYPE_OVERLAP, "Temp\xC3\xA9rature \xC2\xB0" "C \xE2\x86\x92 \xE6\x97\xA5", 1, 5,
       "Month \xE2\x82\xAC", "Units \xE2\x88\x91", 1, 0, PLOTVANE_MARKER_DIAMOND},
      {PLOTVANE_TYPE_STACKED, "Budget & plan", 1, 4, "Year", "k\x80", 2019, 5, 0},
      {PLOTVANE_TYPE_SIDE_BY_SIDE, "", 2, 0, "", "", 1, 0, PLOTVANE_MARKER_CIRCLE}};
  for (int i = 0; i < 3; ++i) job->results[i] = ChartToBmp(data, colors, &output, &grid, &charts[i]);
  remove(path);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIRECTORY [STACK_KIB]\n", argv[0]);
    return 2;
  }
  const size_t kib = argc > 2 ? (size_t)strtoul(argv[2], NULL, 10) : PLOTVANE_MIN_STACK_KIB;
  size_t stack = kib * 1024;
  if (stack < PTHREAD_STACK_MIN) stack = PTHREAD_STACK_MIN;
  struct Job job = {argv[1], {-1, -1, -1}};
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, stack) != 0 ||
      pthread_create(&thread, &attributes, Calls, &job) != 0 || pthread_join(thread, NULL) != 0) {
    fprintf(stderr, "cannot run a thread with a %zu-byte stack\n", stack);
    return 1;
  }
  int failures = 0;
  for (int i = 0; i < 3; ++i) {
    if (job.results[i] != PLOTVANE_OK) {
      fprintf(stderr, "call %d on a %zu KiB stack: result %d\n", i + 1, kib, job.results[i]);
      ++failures;
    }
  }
  if (failures == 0) printf("three calls on a %zu KiB stack: all written\n", kib);
  return failures == 0 ? 0 : 1;
}
