// SPDX-License-Identifier: MIT
#include "front_render.h"

#include <cstring>
#include <exception>
#include <new>
#include <span>

#include "command.h"
#include "image_file.h"
#include "picture_pipe.h"
#include "plotvane/plotvane.h"

namespace plotvane::front {

using cli::DescribeResult;

// Every failure sets `error`, but `bytes` may then hold part of a picture, so its contents count
// only with PLOTVANE_OK.
std::int32_t RenderToBytes(const cli::ChartRequest& request, cli::PictureFormat format,
                           std::vector<std::uint8_t>& bytes, std::string& error) {
  // Reserved up front, so that a picture too large for memory fails before it is drawn;
  // one too large for a BMP's 32-bit sizes is the library's to refuse.
  const std::uint64_t stride = (static_cast<std::uint64_t>(cli::EffectiveWidth(request.width)) * 3 + 3) / 4 * 4;
  // A picture 5 wide and 10 high has rows of 15 bytes padded to 16, which makes 54 + 16 * 10 = 214
  // bytes.
  const std::uint64_t size = 54 + stride * static_cast<std::uint64_t>(cli::EffectiveHeight(request.height));
  const std::string noMemory = DescribeResult(PLOTVANE_E_NO_MEMORY) + ": the picture could not be read back";
  try {
    bytes.clear();
    if (size <= UINT32_MAX) bytes.reserve(static_cast<std::size_t>(size));
  } catch (const std::exception&) {
    error = noMemory;
    return PLOTVANE_E_NO_MEMORY;
  }
  const cli::RenderResult rendered = cli::RenderThroughPipe(request, [&](std::span<const std::uint8_t> chunk) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return true;
  });
  // Checked first: without a pipe the library had nowhere to write, so its result would say
  // nothing useful.
  if (rendered.pipeError != 0) {
    error = std::string("no pipe to take the picture from the library: ") + std::strerror(rendered.pipeError);
    return PLOTVANE_E_CREATE_FILE;
  }
  if (rendered.result == PLOTVANE_E_CREATE_FILE) {
    // The library opens the pipe by its /dev/fd path, which needs /proc.
    error = DescribeResult(rendered.result) + ": the library could not open the pipe its picture is taken from "
                                              "(no /dev/fd?)";
    return rendered.result;
  }
  if (rendered.result != PLOTVANE_OK) {
    error = DescribeResult(rendered.result);
    return rendered.result;
  }
  // The drain is judged only after the library's own result, so a failed render is reported as
  // such and not as a reading problem. A good result alone is not enough, because the bytes may
  // still have been lost on the way here.
  if (rendered.drained.readError != 0) {
    error = std::string("the picture could not be read from the library: ") +
            std::strerror(rendered.drained.readError);
    return PLOTVANE_E_WRITE_FILE;
  }
  if (!rendered.drained.taken) {
    error = noMemory;
    return PLOTVANE_E_NO_MEMORY;
  }
  // The collected bytes already are the BMP; only a PNG needs the decoding and encoding below.
  if (format == cli::PictureFormat::kBmp) return PLOTVANE_OK;
  try {
    cli::RgbImage image;
    if (!cli::DecodeBmp(bytes, image, error)) {
      error = "the rendered picture cannot be read back: " + error;
      return PLOTVANE_E_WRITE_FILE;
    }
    bytes = {};
    // EncodePng appends its output to `bytes`, which is why the pixels must be in `image` by now.
    if (!cli::EncodePng(image, bytes, error)) {
      error = "the PNG could not be encoded: " + error;
      return PLOTVANE_E_WRITE_FILE;
    }
  } catch (const std::bad_alloc&) {
    // Decoding and filtering allocate buffers about as large as the picture, so memory can run out
    // here even though the BMP fitted.
    error = DescribeResult(PLOTVANE_E_NO_MEMORY) + ": the PNG could not be encoded";
    return PLOTVANE_E_NO_MEMORY;
  }
  return PLOTVANE_OK;
}

}  // namespace plotvane::front
