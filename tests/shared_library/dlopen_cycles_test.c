// SPDX-License-Identifier: MIT
/* Loads and unloads the library again and again, one call each time, as a plug-in
 * host may: whatever a load leaves behind would pile up. Usage: dlopen_cycles_test
 * DIRECTORY [CYCLES]. Between the end of the warm-up cycles and the last one, the
 * heap in use must not grow by more than the loader's own bookkeeping (a kilobyte
 * left per load would add hundreds of kilobytes), nor the mappings in number.
 * Under a sanitizer, whose allocator keeps freed blocks in quarantine, the sizes say
 * nothing: the loads and calls still run, and the leak checker sees what a load
 * leaves. */
#include <dlfcn.h>
#include <malloc.h>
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

/* Bytes the heap has handed out and not had back, and the mappings of the process:
 * exact counts, unlike the resident size, which moves with the allocator's caching. */
static long HeapInUse(void) { return (long)mallinfo2().uordblks + (long)mallinfo2().hblkhd; }

static long Mappings(void) {
  FILE *maps = fopen("/proc/self/maps", "r");
  long lines = 0;
  if (maps == NULL) return -1;
  for (int c = fgetc(maps); c != EOF; c = fgetc(maps)) lines += c == '\n';
  fclose(maps);
  return lines;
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
  /* The C++ runtime stays loaded, as in any host that is itself C++: unloaded and
   * loaded again with the library, it allocates its exception pool (some 70 KiB) anew
   * and keeps the old one, once or twice in a run, which is the runtime's and not
   * what a load of the library leaves. */
  if (dlopen("libstdc++.so.6", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE) == NULL) {
    fprintf(stderr, "dlopen libstdc++.so.6: %s\n", dlerror());
    return 1;
  }
  const int warmUp = 50;
  char path[4096];
  snprintf(path, sizeof path, "%s/dlopen_cycles_chart.bmp", argv[1]);
  long residentBefore = 0, heapBefore = 0, mappingsBefore = 0;
  for (int i = 0; i < cycles; ++i) {
    if (!Cycle(path)) {
      fprintf(stderr, "cycle %d failed\n", i + 1);
      return 1;
    }
    if (i + 1 == warmUp) {
      residentBefore = Resident();
      heapBefore = HeapInUse();
      mappingsBefore = Mappings();
    }
  }
  remove(path);
  const long residentGrowth = Resident() - residentBefore;
  const long heapGrowth = HeapInUse() - heapBefore;
  const long mappingGrowth = Mappings() - mappingsBefore;
  const int counted = cycles - warmUp;
  printf("%d loads after %d: heap in use %+ld bytes, mappings %+ld, resident %+ld KiB\n", counted,
         warmUp, heapGrowth, mappingGrowth, residentGrowth / 1024);
#if defined(PLOTVANE_SANITIZED)
  return 0;
#endif
  /* Nothing may stay allocated or mapped per load (the heap settles within some
   * kilobytes of the loader's own tables); the resident size moves with the
   * allocator's caching and is only reported. */
  if (heapGrowth > 64L * 1024 || mappingGrowth > 4) {
    fprintf(stderr, "%d loads left the process larger\n", counted);
    return 1;
  }
  return 0;
}
