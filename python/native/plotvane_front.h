/* SPDX-License-Identifier: MIT */
/* The front ends' core: the plotvane command's rules (its options, the defaults it
 * chooses from the data, its file rules, its PNG and BMP pictures) for a table held in
 * memory, as a small C interface. A private library of the Python package (and of
 * any other front end); the public library stays libPlotvane.so.1 with ChartToBmp.
 *
 * Options are given as (name, value) pairs with the command's long option names and
 * value forms ("type" "stacked", "size" "640x480", "grid" "5", ...); see
 * PlotvaneFrontOptions. Every function may be called from several threads at once. */
#ifndef PLOTVANE_FRONT_H
#define PLOTVANE_FRONT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLOTVANE_FRONT_API __attribute__((visibility("default")))

/* Statuses: those of the command. */
#define PLOTVANE_FRONT_WRITTEN 0     /* the picture was made */
#define PLOTVANE_FRONT_NOT_WRITTEN 1 /* it could not be made or written */
#define PLOTVANE_FRONT_REFUSED 2     /* the options, the table or the path were refused */

typedef struct PlotvaneFrontOutcome {
  int32_t status;        /* one of PLOTVANE_FRONT_* */
  int32_t result;        /* for NOT_WRITTEN, the result of ChartToBmp it stands for
                            (PLOTVANE_E_*, 1 to 5); 0 otherwise */
  char* message;         /* the command's error message, or NULL */
  char* warnings;        /* the command's warnings, one a line, or NULL */
  unsigned char* bytes;  /* PlotvaneFrontRender's picture, or NULL */
  size_t size;
  void* picture;         /* the core's: what holds `bytes` */
} PlotvaneFrontOutcome;

/* Draws the chart of `rows` x `cols` values, row by row (NaN: a missing value), into
 * the file at `path`: a PNG for a name ending in .png (or with "format" "png"), a BMP
 * for .bmp or a name without extension; any other extension is refused. The file is
 * written by the command's rules: an existing one replaced only by a complete new
 * picture, keeping its mode and owner. Returns outcome->status; the outcome must be
 * released with PlotvaneFrontRelease. */
PLOTVANE_FRONT_API int32_t PlotvaneFrontDraw(const double* values, size_t rows, size_t cols, const char* const* names,
                          const char* const* settings, size_t count, const char* path,
                          PlotvaneFrontOutcome* outcome);

/* The same chart as picture bytes in outcome->bytes (a BMP, or a PNG with "format"
 * "png"); no file is made on the way. */
PLOTVANE_FRONT_API int32_t PlotvaneFrontRender(const double* values, size_t rows, size_t cols, const char* const* names,
                            const char* const* settings, size_t count, PlotvaneFrontOutcome* outcome);

/* As PlotvaneFrontRender, with the caller's buffer of `capacity` bytes: a BMP whose
 * file size (the size its file header announces; PlotvaneFrontBmpSize) is `capacity`
 * is written straight into `destination`, and outcome->bytes is then `destination`
 * (outcome->picture NULL: the buffer stays the caller's). Any other picture (a PNG, a
 * BMP of another size) is given back as PlotvaneFrontRender gives it. On failure the
 * buffer's contents are undefined. */
PLOTVANE_FRONT_API int32_t PlotvaneFrontRenderInto(const double* values, size_t rows, size_t cols,
                                                   const char* const* names, const char* const* settings,
                                                   size_t count, void* destination, size_t capacity,
                                                   PlotvaneFrontOutcome* outcome);

/* Checks the options and the table as the two calls above do, and gives the
 * warnings they would give, without drawing anything. */
PLOTVANE_FRONT_API int32_t PlotvaneFrontCheck(const double* values, size_t rows, size_t cols,
                                              const char* const* names, const char* const* settings,
                                              size_t count, PlotvaneFrontOutcome* outcome);

/* Copies PlotvaneFrontRender's picture (outcome->size bytes) to `destination`, then
 * releases the outcome as PlotvaneFrontRelease does (a picture already in
 * `destination`, PlotvaneFrontRenderInto's, is left as it is): a caller that must not copy while
 * holding a lock (Python's GIL) makes its own buffer and calls this without the lock. */
PLOTVANE_FRONT_API void PlotvaneFrontTake(PlotvaneFrontOutcome* outcome, void* destination);

/* Frees what an outcome holds and empties it. The memory of a picture is kept by the
 * calling thread for its next PlotvaneFrontRender (one picture of up to 8 MiB a
 * thread), so that a thread rendering picture after picture allocates none. */
PLOTVANE_FRONT_API void PlotvaneFrontRelease(PlotvaneFrontOutcome* outcome);

/* The size of the picture drawn for --size WIDTHxHEIGHT: each side raised to the
 * least the chart is drawn at. */
PLOTVANE_FRONT_API void PlotvaneFrontPictureSize(int32_t* width, int32_t* height);

/* The size in bytes of the BMP file drawn for --size WIDTHxHEIGHT on the calling
 * thread's screen (each side raised as above), or 0 when none of that size can be
 * written. */
PLOTVANE_FRONT_API size_t PlotvaneFrontBmpSize(int32_t width, int32_t height);

/* The package's version, the project's ("1.0.0.1"). Static text. */
PLOTVANE_FRONT_API const char* PlotvaneFrontVersion(void);

/* The options taken, one a line: name, TAB, the values it accepts, TAB, its default,
 * TAB, its meaning. Static text. */
PLOTVANE_FRONT_API const char* PlotvaneFrontOptions(void);

#ifdef __cplusplus
}
#endif

#endif
