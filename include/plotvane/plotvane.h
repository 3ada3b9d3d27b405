// SPDX-License-Identifier: MIT
/*
 * plotvane.h - turn a small dataset into a chart picture saved as a BMP file.
 *
 * One function, ChartToBmp, builds a chart of one of three styles from a block of
 * numbers and writes it to a Windows BMP file, 24-bit on Linux, at the screen's depth
 * on Windows (24-bit without a screen). It keeps nothing between calls but memory (on
 * Linux a thread keeps the two picture-sized buffers of its last chart, at most
 * 16 MiB, until it ends) and may be called from several threads at once (on different
 * output files).
 *
 * Data contract
 *   data    rows x cols + 1 doubles, read row by row: value k is row k / cols,
 *           column k % cols. The one value past the last row opens one more category
 *           in series 0 (pass PLOTVANE_MISSING_VALUE there to leave it empty).
 *           A value equal to PLOTVANE_MISSING_VALUE (the largest finite double), a
 *           NaN or an infinity marks a category that has no value in that series.
 *   colors  OLE colours 0x00BBGGRR; entry 0 is the background, entry j + 1 the
 *           colour of series j. Type 0 reads entries 0-3, type 1 entries 0-2,
 *           type 2 entries 0 to cols (at most 10 series). System colours
 *           (0x80000000 | index, index 0-30: on Windows the host's, read at each
 *           call; elsewhere the classic default desktop scheme), palette indexes
 *           (0x01xxiiii: entry iiii of the default palette of twenty colours, black
 *           past them) and palette-relative colours (0x02BBGGRR, by their RGB
 *           bytes) are accepted; any other value leaves that colour at its default.
 *   type    0: two overlapping bar series (columns 0 and 1) and a line series with
 *              markers (column 2);
 *           1: two bar series side by side (columns 0 and 1);
 *           2: stacked bars of the running sums of up to ten columns.
 *   texts   UTF-8 or Windows-1252: a text that is valid UTF-8 and holds at least
 *           one multi-byte sequence is read as UTF-8, any other byte by byte as
 *           Windows-1252 (ASCII reads the same either way). Characters the built-in
 *           face (Liberation Sans) lacks draw as its missing-glyph box.
 *   Text pointers may be null (an empty text). Widths up to 200 become 200 and
 *   heights up to 100 become 100. Negative rows read no values at all.
 *
 * The result is PLOTVANE_OK only when the whole picture was written. The path is
 * opened before anything is drawn. The picture is written beside the target under a
 * temporary name and renamed over it once complete, so on any failure an existing
 * file at the path is left exactly as it was and no temporary file remains. A new
 * file is renamed into place without a sync (a crash soon after may leave it missing
 * or short, but nothing that existed is lost); a file that replaces an existing
 * one is synced (fsync) before the rename, and the directory is not synced (the
 * rename is atomic: after a crash the path holds the old or the new picture, each
 * whole). A new file gets mode 0666 less
 * the umask; a replaced file keeps its mode and owner, and where the owner cannot be
 * kept (another user's file the caller may write, a sticky directory) the call fails
 * with PLOTVANE_E_CREATE_FILE and the file stays as it was. Symbolic links are
 * followed to the file they name; a dangling link's target is created the same safe
 * way. A path into a descriptor directory (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
 * writes to a duplicate of that open descriptor as it is, never truncating, renaming
 * or reopening the file behind it; any other target that is not a regular file (a
 * FIFO, a terminal, /dev/null) is written directly. SIGPIPE is kept from the process
 * while the library writes: a pipe whose reader went away is PLOTVANE_E_WRITE_FILE.
 */
#ifndef PLOTVANE_PLOTVANE_H
#define PLOTVANE_PLOTVANE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
/* Plotvane.dll exports ChartToBmp by its plain name (a .def file), as __stdcall on
 * 32-bit Windows, the convention of Windows' own exports; x64 has one convention. */
#define PLOTVANE_API
#if defined(_WIN64)
#define PLOTVANE_CALL
#else
#define PLOTVANE_CALL __stdcall
#endif
#else
#if defined(PLOTVANE_BUILDING_LIBRARY)
#define PLOTVANE_API __attribute__((visibility("default")))
#else
#define PLOTVANE_API
#endif
#define PLOTVANE_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The largest finite double: a category without a value in a series. */
#define PLOTVANE_MISSING_VALUE 1.7976931348623157e308

/* Results of ChartToBmp. */
#define PLOTVANE_OK 0
#define PLOTVANE_E_ARGUMENT 1     /* a null pointer (data, colors, a record, the path),
                                     cols <= 0, or rows x cols + 1 above 2^31 - 1 */
#define PLOTVANE_E_IMAGE_SIZE 2   /* the picture cannot be held in a BMP file's 32-bit sizes */
#define PLOTVANE_E_NO_MEMORY 3    /* the picture or the data could not be allocated */
#define PLOTVANE_E_CREATE_FILE 4  /* the output file could not be created (missing
                                     directory, a directory, no access, an owner that
                                     a replacement could not keep) */
#define PLOTVANE_E_WRITE_FILE 5   /* writing, syncing or renaming the output file
                                     failed */
#define PLOTVANE_E_SCREEN_DEPTH 6 /* the screen's pixel format is one the library
                                     cannot draw (no file is written) */

/* Chart types (ChartArgs.type). */
#define PLOTVANE_TYPE_OVERLAP 0
#define PLOTVANE_TYPE_SIDE_BY_SIDE 1
#define PLOTVANE_TYPE_STACKED 2

/* Marker shapes of the line series in type 0 (ChartArgs.marker). */
#define PLOTVANE_MARKER_NONE 0
#define PLOTVANE_MARKER_TRIANGLE 1
#define PLOTVANE_MARKER_SQUARE 2
#define PLOTVANE_MARKER_CIRCLE 4
#define PLOTVANE_MARKER_DIAMOND 8

typedef struct OutputArgs {
  const char *path; /* output file name */
  int32_t width;    /* image width in pixels, raised to 200 when <= 200 */
  int32_t height;   /* image height in pixels, raised to 100 when <= 100 */
} OutputArgs;

typedef struct GridSize {
  int32_t rows; /* data rows (categories) */
  int32_t cols; /* values per row, at least 1 */
} GridSize;

typedef struct ChartArgs {
  int32_t type;       /* PLOTVANE_TYPE_* */
  const char *title;  /* chart title */
  int32_t labelStep;  /* stride of category labels and vertical grid lines (<= 1 gives 1) */
  int32_t gridCount;  /* horizontal grid divisions, 0-100 (replaced when values go below 0) */
  const char *xTitle; /* category axis title */
  const char *yTitle; /* value axis title */
  int32_t labelBase;  /* number printed under the first category */
  uint32_t yStep;     /* rounding step of the value axis (0 keeps 10) */
  int32_t marker;     /* PLOTVANE_MARKER_* */
} ChartArgs;

#if UINTPTR_MAX == 0xFFFFFFFFu
/* In a 32-bit build the records have their documented 12-, 8- and 36-byte layouts,
 * which callers declaring them field by field (VBA, .NET, Delphi) rely on. A false
 * check makes an array of negative size, which stops the compile naming the check
 * (C99 has no _Static_assert). */
#define PLOTVANE_LAYOUT_CHECK(condition, name) \
  typedef char PlotvaneLayout_##name[(condition) ? 1 : -1]
PLOTVANE_LAYOUT_CHECK(sizeof(OutputArgs) == 12, OutputArgs_is_12_bytes);
PLOTVANE_LAYOUT_CHECK(offsetof(OutputArgs, width) == 4, OutputArgs_width_at_4);
PLOTVANE_LAYOUT_CHECK(offsetof(OutputArgs, height) == 8, OutputArgs_height_at_8);
PLOTVANE_LAYOUT_CHECK(sizeof(GridSize) == 8, GridSize_is_8_bytes);
PLOTVANE_LAYOUT_CHECK(offsetof(GridSize, cols) == 4, GridSize_cols_at_4);
PLOTVANE_LAYOUT_CHECK(sizeof(ChartArgs) == 36, ChartArgs_is_36_bytes);
PLOTVANE_LAYOUT_CHECK(offsetof(ChartArgs, title) == 4, ChartArgs_title_at_4);
PLOTVANE_LAYOUT_CHECK(offsetof(ChartArgs, labelStep) == 8, ChartArgs_labelStep_at_8);
PLOTVANE_LAYOUT_CHECK(offsetof(ChartArgs, gridCount) == 12, ChartArgs_gridCount_at_12);
PLOTVANE_LAYOUT_CHECK(offsetof(ChartArgs, xTitle) == 16, ChartArgs_xTitle_at_16);
PLOTVANE_LAYOUT_CHECK(offsetof(ChartArgs, yTitle) == 20, ChartArgs_yTitle_at_20);
PLOTVANE_LAYOUT_CHECK(offsetof(ChartArgs, labelBase) == 24, ChartArgs_labelBase_at_24);
PLOTVANE_LAYOUT_CHECK(offsetof(ChartArgs, yStep) == 28, ChartArgs_yStep_at_28);
PLOTVANE_LAYOUT_CHECK(offsetof(ChartArgs, marker) == 32, ChartArgs_marker_at_32);
#undef PLOTVANE_LAYOUT_CHECK
#endif

/* The least stack a call needs, the first call of a process included: a thread
 * with a stack of this size (in KiB) may call ChartToBmp. */
#define PLOTVANE_MIN_STACK_KIB 64

/* Builds the chart and writes it to output->path. Returns PLOTVANE_OK or a
 * PLOTVANE_E_* code; never throws and never aborts its caller. Calls share nothing:
 * several threads may call it at once, each with its own output file. */
PLOTVANE_API int32_t PLOTVANE_CALL ChartToBmp(const double *data, const uint32_t *colors,
                                              const OutputArgs *output, const GridSize *grid,
                                              const ChartArgs *chart);

#ifdef __cplusplus
}
#endif

#endif /* PLOTVANE_PLOTVANE_H */
