// SPDX-License-Identifier: MIT
// One chart request drawn by the library's core in memory and written as a BMP or a
// PNG: to the command's output file, or into bytes for callers that keep the picture.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "chart_request.h"
#include "options.h"
#include "output_file.h"

namespace plotvane::cli {

// What became of a picture: PLOTVANE_OK when it was written, else the result code of
// the table of ChartToBmp's results that says why, and the reason in words
// ("there is not enough memory for the picture (result 3, out of memory)").
struct PictureOutcome {
  std::int32_t result = 0;
  std::string message;
  bool Written() const { return result == 0; }
};

// Draws the picture and writes it to `file`, opened before (so that a target that
// cannot be created costs no drawing): a BMP as the library writes its files, a PNG
// of exactly the same pixels. The file is committed once the whole picture is in it;
// on any failure it is left uncommitted (an existing target as it was).
PictureOutcome WritePicture(const ChartRequest& request, PictureFormat format, OutputFile& file);

// Takes the picture's next bytes, in order; false (with the outcome set) stops it.
using ByteSink = std::function<bool(std::span<const std::uint8_t>, PictureOutcome&)>;

// Draws the picture and hands its bytes to `sink` in order, the same bytes
// WritePicture writes to a file: a BMP as its 14-byte file header (whose size field
// gives the whole picture's size) and then the rest in one piece.
PictureOutcome DrawPicture(const ChartRequest& request, PictureFormat format, const ByteSink& sink);

// Draws the picture into `bytes`, the same bytes WritePicture writes to a file.
// `bytes` is emptied first and left empty on failure.
PictureOutcome RenderPicture(const ChartRequest& request, PictureFormat format, std::vector<std::uint8_t>& bytes);

}  // namespace plotvane::cli
