// The library writes BMP files; the command takes its picture through a pipe instead
// (the library writes a path that names a pipe, /dev/fd/N, directly), so that the
// command alone creates the output file and can remove its temporary file whenever
// the process is stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "chart_request.h"

namespace plotvane::cli {

// Takes the next bytes of the picture; false when it cannot (out of memory, a failed
// write), after which the rest of the picture is read and dropped.
using PictureSink = std::function<bool(std::span<const std::uint8_t>)>;

struct DrainResult {
  bool taken = true;  // every byte went to the sink
  int readError = 0;  // errno of a failed read, 0 when the pipe was read to its end
};

// Reads `fd` to its end, giving each chunk to `sink` until it fails. The pipe is read
// to its end whatever happens, so that its writer is never left blocked.
DrainResult DrainPipe(int fd, const PictureSink& sink);

struct RenderResult {
  std::int32_t result = 0;  // of ChartToBmp
  DrainResult drained;
  int pipeError = 0;  // errno when no pipe could be made; nothing was drawn then
};

// Draws the request with ChartToBmp into a pipe, read by a second thread into `sink`.
RenderResult RenderThroughPipe(const ChartRequest& request, const PictureSink& sink);

}  // namespace plotvane::cli
