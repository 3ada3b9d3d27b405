// SPDX-License-Identifier: MIT
/* Loads libPlotvane.so.1 as a caller would, draws a chart through ChartToBmp and
 * reads the BMP file back. The directory for the file is the first argument. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "plotvane/plotvane.h"

// Checks the library through its run-time interface: one good drawing, whose BMP header and size
// are compared with fixed values, then two calls that must be refused with particular result
// codes. A failed check is counted in a shared counter and the run goes on, so one run can report
// several faults; the counter decides the exit status. Only a library or symbol that can't be
// loaded ends the test early.
typedef int32_t (*ChartToBmpFunction)(const double *, const uint32_t *, const OutputArgs *,
                                      const GridSize *, const ChartArgs *);

static int failures = 0;

#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                          \
    }                                                                      \
  } while (0)

// Assembles little-endian bytes by shifts, so host byte order and alignment don't matter: 41 01 00
// 00 gives 0x41 + 0x100 = 321.
static uint32_t U16(const unsigned char *b) { return (uint32_t)b[0] | ((uint32_t)b[1] << 8); }
static uint32_t U32(const unsigned char *b) {
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  void *library = dlopen(PLOTVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  ChartToBmpFunction chartToBmp;
  void *symbol = dlsym(library, "ChartToBmp");
  CHECK(symbol != NULL);
  // CHECK only counts the failure, so this return keeps a null pointer from being called.
  if (symbol == NULL) return 1;
  // Copies the bits because ISO C defines no conversion from an object pointer to a function
  // pointer.
  memcpy(&chartToBmp, &symbol, sizeof chartToBmp);
  /* The chart's own operations stay inside the library. */
  CHECK(dlsym(library, "_ZN8plotvane6CChart10SaveBitmapERKNS_7CStringE") == NULL);

  char path[4096];
  snprintf(path, sizeof path, "%s/dlopen_chart.bmp", argv[1]);
  // A picture left by an earlier run could otherwise pass for this one's output.
  remove(path);
  const double data[7] = {3, 5, -2, 4, 8, 1, 6};
  const uint32_t colors[4] = {0x00FFFFFF, 0x000000FF, 0x00FF0000, 0x0000FF00};
  const OutputArgs output = {path, 321, 201};
  const GridSize grid = {3, 2};
  const ChartArgs chart = {PLOTVANE_TYPE_SIDE_BY_SIDE, "Loaded", 1, 4, "x", "y", 1, 5, 0};
  CHECK(chartToBmp(data, colors, &output, &grid, &chart) == PLOTVANE_OK);

  FILE *file = fopen(path, "rb");
  CHECK(file != NULL);
  if (file != NULL) {
    // The 16 spare bytes let an overlong file show up as a wrong size. Static storage starts
    // zeroed, so after a short read the header checks see zeros, not indeterminate bytes.
    static unsigned char bytes[54 + 964 * 201 + 16];
    const size_t size = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    // Rows are padded to a multiple of four: 321 * 3 = 963, hence 964, after 14 + 40 header bytes.
    CHECK(size == 54 + 964 * 201);
    CHECK(bytes[0] == 'B' && bytes[1] == 'M');
    CHECK(U32(bytes + 2) == 54 + 964 * 201);
    CHECK(U32(bytes + 10) == 54);
    CHECK(U32(bytes + 14) == 40);
    CHECK(U32(bytes + 18) == 321);
    CHECK(U32(bytes + 22) == 201);
    CHECK(U16(bytes + 26) == 1);
    CHECK(U16(bytes + 28) == 24);
    CHECK(U32(bytes + 30) == 0);
    CHECK(U32(bytes + 34) == 964 * 201);
  }

  CHECK(chartToBmp(NULL, colors, &output, &grid, &chart) == PLOTVANE_E_ARGUMENT);
  char missing[4096];
  snprintf(missing, sizeof missing, "%s/no-such-directory/chart.bmp", argv[1]);
  const OutputArgs nowhere = {missing, 321, 201};
  CHECK(chartToBmp(data, colors, &nowhere, &grid, &chart) == PLOTVANE_E_CREATE_FILE);

  remove(path);
  // Comes after the last call, since chartToBmp points into the library.
  CHECK(dlclose(library) == 0);
  if (failures == 0) printf("shared library: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
