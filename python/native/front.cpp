// SPDX-License-Identifier: MIT
// The C interface of the front ends' core: a table held in memory drawn by the
// command's own functions (its options, the request it builds, its output file and
// picture), with the command's messages handed back instead of printed.
#include "plotvane_front.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chart_request.h"
#include "command.h"
#include "csv_reader.h"
#include "front_version.h"
#include "picture.h"
#include "image_file.h"
#include "options.h"
#include "output_file.h"
#include "gdi/screen.h"
#include "output/bmp_file.h"
#include "plotvane/plotvane.h"

namespace plotvane::front {
namespace {

using namespace plotvane::cli;

std::string OptionsText() {
  std::string text;
  for (const ChartOptionDoc& doc : ChartOptionDocs()) {
    for (std::string_view part : {doc.name, doc.values, doc.defaults, doc.meaning}) {
      text += part;
      text += '\t';
    }
    text.back() = '\n';
  }
  return text;
}

using Picture = std::vector<std::uint8_t>;

// The picture memory a thread's last released outcome held, for its next render: a
// picture of 1280 x 960 is 3.6 MB, whose pages, new for every call, cost more than
// drawing it. Each thread keeps its own; it goes when the thread ends.
constexpr std::size_t kMaxKeptPicture = std::size_t{8} << 20;
thread_local std::unique_ptr<Picture> t_keptPicture;

std::unique_ptr<Picture> TakePicture() {
  if (t_keptPicture != nullptr) return std::move(t_keptPicture);
  return std::make_unique<Picture>();
}

void KeepPicture(Picture* released) noexcept {
  std::unique_ptr<Picture> picture(released);
  if (t_keptPicture == nullptr && picture->capacity() <= kMaxKeptPicture) {
    picture->clear();
    t_keptPicture = std::move(picture);
  }
}

// What a call hands back, gathered before it is copied into the C outcome.
struct Result {
  std::int32_t status = PLOTVANE_FRONT_WRITTEN;
  std::int32_t result = 0;
  std::string message;
  std::vector<std::string> warnings;
  std::unique_ptr<Picture> picture;  // a render's, handed over as it is
  std::span<std::uint8_t> written;    // or the caller's buffer, when it holds the picture

  std::int32_t Refuse(std::string text) {
    status = PLOTVANE_FRONT_REFUSED;
    message = std::move(text);
    return status;
  }
  std::int32_t Fail(std::int32_t libraryResult, std::string text) {
    status = PLOTVANE_FRONT_NOT_WRITTEN;
    result = libraryResult;
    message = std::move(text);
    return status;
  }
};

char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::int32_t Hand(Result& result, PlotvaneFrontOutcome* outcome) {
  *outcome = PlotvaneFrontOutcome{};
  outcome->status = result.status;
  outcome->result = result.result;
  if (!result.message.empty()) outcome->message = CopyText(result.message);
  if (!result.warnings.empty()) {
    std::string joined;
    for (const std::string& warning : result.warnings) joined += warning + "\n";
    outcome->warnings = CopyText(joined);
  }
  if (!result.written.empty()) {
    outcome->bytes = result.written.data();
    outcome->size = result.written.size();
  } else if (result.picture != nullptr && !result.picture->empty()) {
    outcome->bytes = result.picture->data();
    outcome->size = result.picture->size();
    outcome->picture = result.picture.release();
  }
  return outcome->status;
}

// The options set one by one through the core's typed setter, then the checks that
// span options; messages name the options as the command does, the column list as
// the keyword that carries it.
bool ParseOptions(const char* const* names, const char* const* settings, std::size_t count, Options& options,
                  Result& result) {
  options = Options{};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = names[i] != nullptr ? names[i] : "";
    if (!IsChartOption(name)) {
      result.Refuse("unknown option '" + Printable(name) + "'");
      return false;
    }
    if (std::optional<std::string> refused =
            SetOption(options, name, settings[i] != nullptr ? settings[i] : "")) {
      result.Refuse(std::move(*refused));
      return false;
    }
  }
  if (std::optional<std::string> refused = CheckOptions(options, "columns")) {
    result.Refuse(std::move(*refused));
    return false;
  }
  return true;
}

// The caller's table cut to its columns by the core's one column selection, the one
// the CSV reader walks.
bool SelectTable(const double* values, std::size_t rows, std::size_t cols, const ColumnSelection& selection,
                 Table& table, Result& result) {
  std::string error;
  if (!SelectColumns(values, rows, cols, selection, table, error, "columns")) {
    result.Refuse(std::move(error));
    return false;
  }
  return true;
}

// A file name as messages show it: its control bytes as '?', so that a message
// printed on a terminal cannot move its cursor or change its colours.
std::string Shown(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

bool EndsWithIgnoringCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s.remove_prefix(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

// A name's extension picks its picture: .png, .bmp or none (a BMP); any other would
// leave a BMP under a name that says otherwise.
bool FormatOfPath(const std::string& path, const Options& options, PictureFormat& format, Result& result) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view base = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = base.find_last_of('.');
  const bool hasExtension = dot != std::string_view::npos && dot > 0 && dot + 1 < base.size();
  if (hasExtension && !EndsWithIgnoringCase(base, ".png") && !EndsWithIgnoringCase(base, ".bmp")) {
    result.Refuse("cannot write '" + Shown(path) + "': only .bmp and .png pictures are written");
    return false;
  }
  format = options.format.value_or(EndsWithIgnoringCase(base, ".png") ? PictureFormat::kPng : PictureFormat::kBmp);
  return true;
}

bool FitsItsFormat(const Options& options, PictureFormat format, const std::string& shown, Result& result) {
  if (format != PictureFormat::kPng || FitsPng(EffectiveWidth(options.width), EffectiveHeight(options.height))) {
    return true;
  }
  result.Fail(PLOTVANE_E_IMAGE_SIZE,
              shown + "a PNG holds at most " + std::to_string(kMaxPngSide) + " pixels a side and " +
                  std::to_string(kMaxPngPixels) + " pixels in all, not " +
                  std::to_string(EffectiveWidth(options.width)) + "x" +
                  std::to_string(EffectiveHeight(options.height)) + " (a smaller size, or a BMP, can be written)");
  return false;
}

bool BuildRequest(const Options& options, Table&& table, ChartRequest& request, Result& result) {
  std::string error;
  if (!BuildChartRequest(options, std::move(table), request, error)) {
    result.Refuse(error);
    return false;
  }
  result.warnings = request.warnings;
  return true;
}

std::int32_t Draw(const double* values, std::size_t rows, std::size_t cols, const char* const* names,
                  const char* const* settings, std::size_t count, const char* path, Result& result) {
  Options options;
  if (!ParseOptions(names, settings, count, options, result)) return result.status;
  const std::string output = path != nullptr ? path : "";
  if (output.empty()) return result.Refuse("no file name to write the picture to");
  PictureFormat format = PictureFormat::kBmp;
  if (!FormatOfPath(output, options, format, result)) return result.status;
  const std::string shown = Shown(output);
  if (!FitsItsFormat(options, format, "cannot write '" + shown + "': ", result)) return result.status;
  Table table;
  if (!SelectTable(values, rows, cols, options.columns, table, result)) return result.status;
  ChartRequest request;
  if (!BuildRequest(options, std::move(table), request, result)) return result.status;

  std::string error;
  OutputFile file;
  if (!file.Open(output, error)) return result.Fail(PLOTVANE_E_CREATE_FILE, "cannot write '" + shown + "': " + error);
  const PictureOutcome outcome = WritePicture(request, format, file);
  if (!outcome.Written()) return result.Fail(outcome.result, "cannot write '" + shown + "': " + outcome.message);
  return result.status;
}

// Takes a render's bytes: a BMP whose file header announces the caller's buffer's size
// goes straight into that buffer; any other picture (a PNG, another size, a header
// that is not kept to) into the core's own memory, as a render without a buffer.
class RenderSink {
 public:
  explicit RenderSink(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

  void Take(std::span<const std::uint8_t> bytes) {
    if (first_) {
      first_ = false;
      BITMAPFILEHEADER header;
      direct_ = !buffer_.empty() && DecodeFileHeader(bytes, &header) && header.bfType == kBmpSignature &&
                header.bfSize == buffer_.size();
    }
    if (direct_ && bytes.size() > buffer_.size() - filled_) Spill();
    if (direct_) {
      std::memcpy(buffer_.data() + filled_, bytes.data(), bytes.size());
      filled_ += bytes.size();
    } else {
      Own().insert(Own().end(), bytes.begin(), bytes.end());
    }
  }

  // Where the whole picture is, once drawn.
  void Finish(Result& result) {
    if (direct_ && filled_ != buffer_.size()) Spill();
    if (direct_) {
      result.written = buffer_;
    } else {
      result.picture = std::move(picture_);
    }
  }

 private:
  Picture& Own() {
    if (picture_ == nullptr) picture_ = TakePicture();
    return *picture_;
  }

  // What the buffer holds moved to the core's memory, the rest to follow it there.
  void Spill() {
    direct_ = false;
    Own().assign(buffer_.data(), buffer_.data() + filled_);
  }

  std::span<std::uint8_t> buffer_;
  std::unique_ptr<Picture> picture_;
  std::size_t filled_ = 0;
  bool first_ = true;
  bool direct_ = false;
};

std::int32_t Render(const double* values, std::size_t rows, std::size_t cols, const char* const* names,
                    const char* const* settings, std::size_t count, std::span<std::uint8_t> buffer,
                    Result& result) {
  Options options;
  if (!ParseOptions(names, settings, count, options, result)) return result.status;
  const PictureFormat format = options.format.value_or(PictureFormat::kBmp);
  if (!FitsItsFormat(options, format, "", result)) return result.status;
  Table table;
  if (!SelectTable(values, rows, cols, options.columns, table, result)) return result.status;
  ChartRequest request;
  if (!BuildRequest(options, std::move(table), request, result)) return result.status;
  RenderSink sink(buffer);
  const PictureOutcome outcome = DrawPicture(request, format, [&](std::span<const std::uint8_t> bytes, PictureOutcome&) {
    sink.Take(bytes);
    return true;
  });
  if (!outcome.Written()) return result.Fail(outcome.result, outcome.message);
  sink.Finish(result);
  return result.status;
}

std::int32_t Check(const double* values, std::size_t rows, std::size_t cols, const char* const* names,
                   const char* const* settings, std::size_t count, Result& result) {
  Options options;
  if (!ParseOptions(names, settings, count, options, result)) return result.status;
  Table table;
  if (!SelectTable(values, rows, cols, options.columns, table, result)) return result.status;
  ChartRequest request;
  BuildRequest(options, std::move(table), request, result);
  return result.status;
}

// Runs a call, out of memory or any other exception a failure of its own.
template <typename Call>
std::int32_t Guarded(PlotvaneFrontOutcome* outcome, Call call) {
  if (outcome == nullptr) return PLOTVANE_FRONT_REFUSED;
  *outcome = PlotvaneFrontOutcome{};
  try {
    Result result;
    call(result);
    return Hand(result, outcome);
  } catch (const std::bad_alloc&) {
    outcome->status = PLOTVANE_FRONT_NOT_WRITTEN;
    outcome->result = PLOTVANE_E_NO_MEMORY;
  } catch (const std::exception& e) {
    outcome->status = PLOTVANE_FRONT_NOT_WRITTEN;
    outcome->result = PLOTVANE_E_WRITE_FILE;
    outcome->message = CopyText(e.what());
  }
  return outcome->status;
}

}  // namespace
}  // namespace plotvane::front

extern "C" {

int32_t PlotvaneFrontDraw(const double* values, size_t rows, size_t cols, const char* const* names,
                          const char* const* settings, size_t count, const char* path,
                          PlotvaneFrontOutcome* outcome) {
  return plotvane::front::Guarded(outcome, [&](plotvane::front::Result& result) {
    plotvane::front::Draw(values, rows, cols, names, settings, count, path, result);
  });
}

int32_t PlotvaneFrontRender(const double* values, size_t rows, size_t cols, const char* const* names,
                            const char* const* settings, size_t count, PlotvaneFrontOutcome* outcome) {
  return plotvane::front::Guarded(outcome, [&](plotvane::front::Result& result) {
    plotvane::front::Render(values, rows, cols, names, settings, count, {}, result);
  });
}

int32_t PlotvaneFrontRenderInto(const double* values, size_t rows, size_t cols, const char* const* names,
                                const char* const* settings, size_t count, void* destination, size_t capacity,
                                PlotvaneFrontOutcome* outcome) {
  const std::span<std::uint8_t> buffer =
      destination != nullptr ? std::span(static_cast<std::uint8_t*>(destination), capacity) : std::span<std::uint8_t>();
  return plotvane::front::Guarded(outcome, [&](plotvane::front::Result& result) {
    plotvane::front::Render(values, rows, cols, names, settings, count, buffer, result);
  });
}

int32_t PlotvaneFrontCheck(const double* values, size_t rows, size_t cols, const char* const* names,
                           const char* const* settings, size_t count, PlotvaneFrontOutcome* outcome) {
  return plotvane::front::Guarded(outcome, [&](plotvane::front::Result& result) {
    plotvane::front::Check(values, rows, cols, names, settings, count, result);
  });
}

void PlotvaneFrontTake(PlotvaneFrontOutcome* outcome, void* destination) {
  if (outcome == nullptr) return;
  if (destination != nullptr && outcome->bytes != nullptr && outcome->bytes != destination) {
    std::memcpy(destination, outcome->bytes, outcome->size);
  }
  PlotvaneFrontRelease(outcome);
}

void PlotvaneFrontRelease(PlotvaneFrontOutcome* outcome) {
  if (outcome == nullptr) return;
  std::free(outcome->message);
  std::free(outcome->warnings);
  if (outcome->picture != nullptr) {
    plotvane::front::KeepPicture(static_cast<plotvane::front::Picture*>(outcome->picture));
  }
  *outcome = PlotvaneFrontOutcome{};
}

void PlotvaneFrontPictureSize(int32_t* width, int32_t* height) {
  if (width != nullptr) *width = plotvane::cli::EffectiveWidth(*width);
  if (height != nullptr) *height = plotvane::cli::EffectiveHeight(*height);
}

size_t PlotvaneFrontBmpSize(int32_t width, int32_t height) {
  const plotvane::DeviceFormat screen = plotvane::GetScreenFormat();
  const std::optional<std::uint32_t> size =
      plotvane::BmpFileSize(plotvane::cli::EffectiveWidth(width), plotvane::cli::EffectiveHeight(height),
                            unsigned{screen.planes} * screen.bitsPixel);
  return size.value_or(0);
}

const char* PlotvaneFrontVersion(void) { return PLOTVANE_FRONT_VERSION; }

const char* PlotvaneFrontOptions(void) {
  static const std::string text = plotvane::front::OptionsText();
  return text.c_str();
}

}  // extern "C"
