// SPDX-License-Identifier: MIT
#include "render.h"

#include <cstring>
#include <exception>
#include <new>
#include <span>

#include "command.h"
#include "image_file.h"
#include "picture_pipe.h"
#include "plotvane/plotvane.h"

namespace plotvane::serve {
namespace {

// Starts from a fresh picture, so bytes gathered before the failure are not returned.
RenderedPicture Failed(std::int32_t result, std::string error) {
  RenderedPicture picture;
  picture.result = result;
  picture.error = std::move(error);
  return picture;
}

}  // namespace

RenderedPicture RenderPicture(const cli::ChartRequest& request, cli::PictureFormat format) {
  RenderedPicture picture;
  try {
    // Rows take three bytes per pixel, padded to a multiple of four: width 5 gives 15 bytes, (15 +
    // 3) / 4 * 4 = 16. Widening to 64 bits first keeps the product from overflowing 32.
    const std::uint64_t stride = (static_cast<std::uint64_t>(cli::EffectiveWidth(request.width)) * 3 + 3) / 4 * 4;
    picture.bytes.reserve(static_cast<std::size_t>(54 + stride * static_cast<std::uint64_t>(
                                                                   cli::EffectiveHeight(request.height))));
  } catch (const std::exception&) {
    return Failed(PLOTVANE_E_NO_MEMORY, cli::DescribeResult(PLOTVANE_E_NO_MEMORY));
  }
  // The sink runs on the reader thread, which RenderThroughPipe joins before it returns, so the
  // bytes need no lock. Should insert throw, DrainPipe catches it and clears taken.
  const cli::RenderResult rendered = cli::RenderThroughPipe(request, [&](std::span<const std::uint8_t> chunk) {
    picture.bytes.insert(picture.bytes.end(), chunk.begin(), chunk.end());
    return true;
  });
  // Tested first: without a pipe nothing was drawn, and rendered.result still has its initial 0.
  if (rendered.pipeError != 0) {
    return Failed(PLOTVANE_E_CREATE_FILE, std::string("no pipe to take the picture from the library: ") +
                                              std::strerror(rendered.pipeError));
  }
  if (rendered.result != PLOTVANE_OK) return Failed(rendered.result, cli::DescribeResult(rendered.result));
  if (rendered.drained.readError != 0) {
    return Failed(PLOTVANE_E_WRITE_FILE, std::string("the picture could not be read from the library: ") +
                                             std::strerror(rendered.drained.readError));
  }
  // The library can succeed although the sink failed, since DrainPipe goes on reading and drops
  // the rest; the bytes held here would then be cut short.
  if (!rendered.drained.taken) return Failed(PLOTVANE_E_NO_MEMORY, cli::DescribeResult(PLOTVANE_E_NO_MEMORY));
  if (format == cli::PictureFormat::kBmp) return picture;
  try {
    cli::RgbImage image;
    std::string error;
    if (!cli::DecodeBmp(picture.bytes, image, error)) {
      return Failed(PLOTVANE_E_ARGUMENT, "the rendered picture cannot be read back: " + error);
    }
    // The pixels are now in image, so the same vector can be emptied to take the PNG.
    picture.bytes = {};
    if (!cli::EncodePng(image, picture.bytes, error)) {
      return Failed(PLOTVANE_E_NO_MEMORY, "the PNG could not be encoded: " + error);
    }
  } catch (const std::bad_alloc&) {
    return Failed(PLOTVANE_E_NO_MEMORY, cli::DescribeResult(PLOTVANE_E_NO_MEMORY) + ": the PNG could not be encoded");
  }
  return picture;
}

}  // namespace plotvane::serve
