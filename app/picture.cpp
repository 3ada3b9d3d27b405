// SPDX-License-Identifier: MIT
#include "picture.h"

#include <exception>
#include <functional>
#include <new>
#include <span>
#include <utility>

#include "chart/chart.h"
#include "command.h"
#include "entry/draw_chart.h"
#include "image_file.h"
#include "output/picture_target.h"
#include "framework/global_memory.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {
namespace {

// Takes the library's picture in memory: a BMP is the file header and the packed DIB
// as they lie, a PNG is encoded from the DIB's rows.
class CommandTarget final : public CPictureTarget {
 public:
  CommandTarget(PictureFormat format, ByteSink sink) : format_(format), sink_(std::move(sink)) {}

  // The command's file is opened before the table is even read.
  bool Open() override { return true; }

  bool Take(CChart& chart, HGLOBAL dib) override {
    // The sink runs inside this try as well, so an allocation that fails while a caller stores its
    // bytes also becomes an out-of-memory outcome; other exceptions pass through.
    try {
      return Encode(chart, dib);
    } catch (const std::bad_alloc&) {
      return Fail(PLOTVANE_E_NO_MEMORY, DescribeResult(PLOTVANE_E_NO_MEMORY) +
                                            (format_ == PictureFormat::kPng ? ": the PNG could not be encoded" : ""));
    }
  }

  // Set when the target itself failed: says more than the library's result.
  const PictureOutcome& failure() const { return failure_; }

 private:
  // The false it returns is handed on by Encode and Take, so one statement both records the reason
  // and ends the picture.
  bool Fail(std::int32_t result, std::string message) {
    failure_ = {result, std::move(message)};
    return false;
  }

  bool Encode(CChart& chart, HGLOBAL dib) {
    // Held until Encode returns: `packed` points into the locked block, and a BMP's sink reads its
    // bytes from there without a copy.
    const CGlobalLock lock(dib);
    const std::optional<BmpLayout> layout =
        lock.Data() != nullptr ? chart.LayOutBmpFile(std::span(lock.Data(), lock.Size())) : std::nullopt;
    if (!layout) return Fail(PLOTVANE_E_WRITE_FILE, "the rendered picture cannot be read back");
    // The length is the layout's, not the lock's, so bytes of the block beyond the DIB are not
    // written.
    const std::span<const std::uint8_t> packed(lock.Data(), layout->dibBytes);
    // The && keeps the DIB from following a header that failed. A sink that returns false must
    // have filled in failure_ itself, as Fail is not called for it.
    if (format_ == PictureFormat::kBmp) return sink_(layout->fileHeader, failure_) && sink_(packed, failure_);
    DibRows rows;
    std::string error;
    if (!ReadDib(packed, rows, error)) {
      return Fail(PLOTVANE_E_WRITE_FILE, "the rendered picture cannot be read back: " + error);
    }
    std::vector<std::uint8_t> png;
    if (!EncodePng(rows, png, error)) return Fail(PLOTVANE_E_WRITE_FILE, "the PNG could not be encoded: " + error);
    return sink_(png, failure_);
  }

  PictureFormat format_;
  ByteSink sink_;
  PictureOutcome failure_;
};

PictureOutcome Draw(const ChartRequest& request, PictureFormat format, ByteSink sink) {
  CommandTarget target(format, std::move(sink));
  const OutputArgs output{"", request.width, request.height};
  const std::int32_t result =
      DrawChart(request.data.data(), request.colors.data(), output, request.grid, request.chart, target);
  if (result == PLOTVANE_OK) return {};
  // A default outcome counts as written, so an unwritten one means the target or its sink recorded
  // a reason, which is preferred to the general text for the result.
  if (!target.failure().Written()) return target.failure();
  return {result, DescribeResult(result)};
}

}  // namespace

PictureOutcome DrawPicture(const ChartRequest& request, PictureFormat format, const ByteSink& sink) {
  return Draw(request, format, sink);
}

PictureOutcome WritePicture(const ChartRequest& request, PictureFormat format, OutputFile& file) {
  PictureOutcome outcome = Draw(request, format, [&](std::span<const std::uint8_t> bytes, PictureOutcome& failed) {
    std::string error;
    if (file.Write(bytes, error)) return true;
    failed = {file.FailureResult(), error};
    return false;
  });
  if (!outcome.Written()) return outcome;
  // Drawing can succeed and the picture still fail here, so the file's own result and message
  // become the outcome.
  if (std::string error; !file.Commit(error)) return {file.FailureResult(), error};
  return {};
}

PictureOutcome RenderPicture(const ChartRequest& request, PictureFormat format, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  PictureOutcome outcome = Draw(request, format, [&](std::span<const std::uint8_t> chunk, PictureOutcome&) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return true;
  });
  // A failure can come after some bytes are in: if a BMP's 14-byte header was stored and growing
  // for the DIB ran out of memory, Take reports that and the 14 bytes are dropped here.
  if (!outcome.Written()) bytes = {};
  return outcome;
}

}  // namespace plotvane::cli
