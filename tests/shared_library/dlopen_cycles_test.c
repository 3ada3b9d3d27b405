/* Loads and unloads the library again and again, one call each time, as a plug-in
 * host may: whatever a load leaves behind would pile up. Usage: dlopen_cycles_test
 * DIRECTORY [CYCLES]. The resident size after the warm-up cycles and after the last
 * one must differ by less than a page per ten cycles (allocator noise), where a
 * kilobyte left per load grows it by hundreds of kilobytes. Under a sanitizer, whose
 * allocator keeps freed blocks in quarantine, the size says nothing: the loads and
 * calls still run, and the leak checker sees what a load leaves. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "plotvane/plotvane.h"

typedef int32_t (*ChartToBmpFunction)(const double *, const uint32_t *, const OutputArgs *,
                                      const GridSize *, const ChartArgs *);

/* Resident bytes of this process. */
static long Resident(void) {
  FILE *statm = fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (statm == NULL) return -1;
  if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
  fclose(statm);
  return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

static int Cycle(const char *path) {
  void *library = dlopen(PLOTVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 0;
  }
  ChartToBmpFunction chartToBmp;
  void *symbol = dlsym(library, "ChartToBmp");
  memcpy(&chartToBmp, &symbol, sizeof chartToBmp);
  const double data[7] = {3, 5, -2, 4, 8, 1, 6};
  const uint32_t colors[4] = {0x00FFFFFF, 0x000000FF, 0x00FF0000, 0x0000FF00};
  const OutputArgs output = {path, 321, 201};
  const GridSize grid = {3, 2};
  const ChartArgs chart = {PLOTVANE_TYPE_OVERLAP, "Loaded \xC3\xA9t\xC3\xA9", 1, 4, "x \xE2\x86\x92",
                           "y", 1, 5, 0};
  const int ok = symbol != NULL && chartToBmp(data, colors, &output, &grid, &chart) == PLOTVANE_OK;
  return dlclose(library) == 0 && ok;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIRECTORY [CYCLES]\n", argv[0]);
    return 2;
  }
  const int cycles = argc > 2 ? atoi(argv[2]) : 300;
  const int warmUp = 20;
  char path[4096];
  snprintf(path, sizeof path, "%s/dlopen_cycles_chart.bmp", argv[1]);
  long before = 0;
  for (int i = 0; i < cycles; ++i) {
    if (!Cycle(path)) {
      fprintf(stderr, "cycle %d failed\n", i + 1);
      return 1;
    }
    if (i + 1 == warmUp) before = Resident();
  }
  remove(path);
  const long after = Resident();
  const long growth = after - before;
  const long allowed = (long)(cycles - warmUp) / 10 * 4096;
  printf("%d loads: resident %ld KiB after %d, %ld KiB after %d (%+ld KiB)\n", cycles,
         before / 1024, warmUp, after / 1024, cycles, growth / 1024);
#if defined(PLOTVANE_SANITIZED)
  (void)allowed;
  return before < 0 || after < 0;
#endif
  if (before < 0 || after < 0 || growth >= allowed) {
    fprintf(stderr, "the process grew by %ld bytes over %d loads (allowed: under %ld)\n", growth,
            cycles - warmUp, allowed);
    return 1;
  }
  return 0;
}
