// SPDX-License-Identifier: MIT
/* Loads Plotvane.dll as a Windows caller would (LoadLibrary, GetProcAddress by the
 * plain name), draws a chart through ChartToBmp, reads the BMP file back and checks
 * the DLL's version resource. The directory for the file is the first argument. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "plotvane/plotvane.h"

// GetProcAddress gives an address without a type, so this type must agree with the DLL's own
// declaration in calling convention and parameters. The compiler cannot notice a difference.
typedef int32_t(PLOTVANE_CALL *ChartToBmpFunction)(const double *, const uint32_t *,
                                                   const OutputArgs *, const GridSize *,
                                                   const ChartArgs *);

static int failures = 0;

// A failed check is counted and the run goes on, so code that depends on a checked value needs its
// own test as well. The count decides the exit code in wmain.
#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

static uint32_t U16(const unsigned char *b) { return (uint32_t)b[0] | ((uint32_t)b[1] << 8); }
// The bytes are put together one by one, lowest first, because fields such as the one at offset 2
// are not aligned for a 32-bit read. Each is widened before its shift, which keeps the top byte
// out of a signed int's sign bit.
static uint32_t U32(const unsigned char *b) {
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

/* The value of a string of the version resource, or an empty text. */
static void VersionString(const wchar_t *dll, const wchar_t *name, wchar_t *out, size_t size) {
  static unsigned char block[8192];
  wchar_t query[128];
  void *value = NULL;
  UINT length = 0;
  // Set before anything can fail, so both early returns leave an empty text, which then differs
  // from the text the caller expects.
  out[0] = L'\0';
  if (!GetFileVersionInfoW(dll, 0, sizeof block, block)) return;
  swprintf(query, 128, L"\\StringFileInfo\\040904B0\\%ls", name);
  if (!VerQueryValueW(block, query, &value, &length) || length == 0) return;
  // The value points into the static block, which the next call overwrites, so it is copied out.
  // wcsncpy adds no terminator when the text fills the space, hence the line after it.
  wcsncpy(out, (const wchar_t *)value, size - 1);
  out[size - 1] = L'\0';
}

static void CheckVersionResource(const wchar_t *dll) {
  static unsigned char block[8192];
  VS_FIXEDFILEINFO *fixed = NULL;
  UINT length = 0;
  wchar_t text[256];
  CHECK(GetFileVersionInfoW(dll, 0, sizeof block, block));
  CHECK(VerQueryValueW(block, L"\\", (void **)&fixed, &length) && fixed != NULL);
  if (fixed != NULL) {
    CHECK(fixed->dwFileVersionMS == 0x00010000u && fixed->dwFileVersionLS == 0x00000001u);
    CHECK(fixed->dwProductVersionMS == 0x00010000u && fixed->dwProductVersionLS == 0x00000001u);
  }
  VersionString(dll, L"FileVersion", text, 256);
  CHECK(wcscmp(text, L"1.0.0.1") == 0);
  VersionString(dll, L"ProductVersion", text, 256);
  CHECK(wcscmp(text, L"1.0.0.1") == 0);
  VersionString(dll, L"FileDescription", text, 256);
  CHECK(wcscmp(text, L"Input Dataset Build Chart Save Bitmap File") == 0);
  VersionString(dll, L"ProductName", text, 256);
  CHECK(wcscmp(text, L"Plotvane") == 0);
  VersionString(dll, L"OriginalFilename", text, 256);
  CHECK(wcscmp(text, L"Plotvane.dll") == 0);
}

int wmain(int argc, wchar_t **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: load_library_test DLL DIRECTORY\n");
    return 2;
  }
  HMODULE library = LoadLibraryW(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "LoadLibrary failed: %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  FARPROC symbol = GetProcAddress(library, "ChartToBmp");
  CHECK(symbol != NULL);
  if (symbol == NULL) return 1;
  /* Exported by its plain name only. */
  CHECK(GetProcAddress(library, "ChartToBmp@20") == NULL);
  // The decorated stdcall name of 32-bit Windows ends in the size of the arguments: five pointers
  // of 4 bytes make 20.
  CHECK(GetProcAddress(library, "_ChartToBmp@20") == NULL);
  ChartToBmpFunction chartToBmp;
  // FARPROC is a different function type, so the pointer's bytes are copied instead of being cast.
  memcpy(&chartToBmp, &symbol, sizeof chartToBmp);

  char path[MAX_PATH * 4];
  // The chart's path is a narrow string, so %ls converts the wide argument.
  snprintf(path, sizeof path, "%ls\\load_library_chart.bmp", argv[2]);
  // A file from an earlier run could otherwise be read back as this run's result.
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
    // Room for the headers, 256 colour table entries of 4 bytes and 201 rows of 321 * 4 = 1284
    // bytes. The spare bytes let a file that is too long show a wrong size instead of being cut to
    // the right one.
    static unsigned char bytes[54 + 1024 + 1284 * 201 + 16];
    const size_t size = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    /* The depth is the screen's (24 bits without one), with a colour table of 2^n
     * entries up to 8 bits. */
    HDC screen = GetDC(NULL);
    const uint32_t screenBits =
        screen != NULL ? (uint32_t)(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES)) : 24;
    if (screen != NULL) ReleaseDC(NULL, screen);
    // The depth occupies bytes 28 and 29, so a shorter file gives 0 and fails the next check.
    const uint32_t bits = size >= 30 ? U16(bytes + 28) : 0;
    CHECK(bits == screenBits);
    const uint32_t table = bits <= 8 ? 4u << bits : 0;
    const uint32_t offBits = 54 + table;
    // Rows are padded to whole 32-bit units. At 24 bits, 321 pixels take 7704 bits, rounded up to
    // 7712, which is 964 bytes.
    const uint32_t stride = ((321 * bits + 31) & ~31u) / 8;
    CHECK(size == offBits + stride * 201);
    CHECK(bytes[0] == 'B' && bytes[1] == 'M');
    CHECK(U32(bytes + 2) == offBits + stride * 201);
    CHECK(U32(bytes + 10) == offBits);
    CHECK(U32(bytes + 14) == 40);
    CHECK(U32(bytes + 18) == 321);
    CHECK(U32(bytes + 22) == 201);
    CHECK(U16(bytes + 26) == 1);
    CHECK(U32(bytes + 30) == 0);
    CHECK(U32(bytes + 34) == stride * 201);
    // With any other size the pixel offset might lie beyond the bytes that were read.
    if (size == offBits + stride * 201) {
      /* The white outer edge at the bottom-left corner (the first pixel stored). */
      const unsigned char *first = bytes + offBits;
      if (bits == 24 || bits == 32) {
        CHECK(first[0] == 0xFF && first[1] == 0xFF && first[2] == 0xFF);
      } else if (bits == 16) {
        // An uncompressed 16-bit pixel has 5 bits for each colour and leaves the top bit unused,
        // so white is 0x7FFF.
        CHECK(U16(first) == 0x7FFF);
      } else if (bits == 8) {
        // An 8-bit pixel is an index into the colour table, which follows the 54 bytes of headers
        // with 4 bytes an entry.
        const unsigned char *entry = bytes + 54 + 4 * first[0];
        CHECK(entry[0] == 0xFF && entry[1] == 0xFF && entry[2] == 0xFF);
      }
    }
  }

  CHECK(chartToBmp(NULL, colors, &output, &grid, &chart) == PLOTVANE_E_ARGUMENT);
  char missing[MAX_PATH * 4];
  snprintf(missing, sizeof missing, "%ls\\no-such-directory\\chart.bmp", argv[2]);
  const OutputArgs nowhere = {missing, 321, 201};
  CHECK(chartToBmp(data, colors, &nowhere, &grid, &chart) == PLOTVANE_E_CREATE_FILE);

  remove(path);
  CheckVersionResource(argv[1]);
  // Unloaded after the last call through chartToBmp, whose address is no longer valid from here
  // on.
  CHECK(FreeLibrary(library));
  if (failures == 0) printf("Plotvane.dll: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
