#include "command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "chart_request.h"
#include "csv_reader.h"
#include "file_io.h"
#include "image_file.h"
#include "options.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {
namespace {

enum class Format { kBmp, kPng };

bool EndsWithIgnoringCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s.remove_prefix(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

class Reporter {
 public:
  explicit Reporter(const Console& console) : console_(console) {}

  void Error(const std::string& text) const { Print("error", text); }
  void Warning(const std::string& text) const { Print("warning", text); }

  int Usage(const std::string& text) const {
    Error(text);
    std::fputs("Try 'plotvane --help' for more information.\n", console_.err);
    return kExitUsage;
  }

  int NotWritten(const std::string& output, const std::string& why) const {
    Error("cannot write '" + output + "': " + why);
    return kExitNotWritten;
  }

 private:
  void Print(const char* kind, const std::string& text) const {
    std::fprintf(console_.err, "plotvane: %s: %s\n", kind, text.c_str());
  }

  const Console& console_;
};

std::int32_t Render(const ChartRequest& request, const std::string& path) {
  const OutputArgs output{path.c_str(), request.width, request.height};
  return ChartToBmp(request.data.data(), request.colors.data(), &output, &request.grid, &request.chart);
}

int WriteBmpOutput(const ChartRequest& request, const std::string& output, const Reporter& reporter) {
  const std::int32_t result = Render(request, output);
  if (result == PLOTVANE_OK) return kExitWritten;
  std::string why = DescribeResult(result);
  if (result == PLOTVANE_E_CREATE_FILE) {
    std::string reason = CreateFailureReason(output);
    if (!reason.empty()) why += ": " + reason;
  }
  return reporter.NotWritten(output, why);
}

// The library writes BMP files only, so the picture goes to a temporary BMP beside the
// output, is read back and written to a temporary PNG, which is then renamed onto the
// output. Both temporaries are removed whatever happens.
int WritePngOutput(const ChartRequest& request, const std::string& output, const Reporter& reporter) {
  std::string error;
  TempFile bmp;
  if (!bmp.Create(output, ".bmp", error)) return reporter.NotWritten(output, error);
  bmp.CloseDescriptor();
  const std::int32_t result = Render(request, bmp.path());
  if (result != PLOTVANE_OK) return reporter.NotWritten(output, DescribeResult(result));

  std::vector<std::uint8_t> bytes;
  RgbImage image;
  if (!ReadFileBytes(bmp.path(), bytes, error)) return reporter.NotWritten(output, error);
  if (!DecodeBmp(bytes, image, error)) {
    return reporter.NotWritten(output, "the rendered picture cannot be read back: " + error);
  }
  bytes = {};

  TempFile png;
  if (!png.Create(output, ".png", error)) return reporter.NotWritten(output, error);
  std::FILE* file = ::fdopen(png.ReleaseDescriptor(), "wb");
  if (file == nullptr) return reporter.NotWritten(output, std::strerror(errno));
  bool written = WritePng(image, file, error);
  // Synced before the rename, so that the name never points at a partial picture.
  if (written && ::fsync(::fileno(file)) != 0) {
    error = std::strerror(errno);
    written = false;
  }
  const bool closed = std::fclose(file) == 0;
  if (!written) return reporter.NotWritten(output, error);
  if (!closed) return reporter.NotWritten(output, std::strerror(errno));
  if (!png.CommitTo(output, error)) {
    std::string reason = CreateFailureReason(output);
    return reporter.NotWritten(output, reason.empty() ? error : reason);
  }
  return kExitWritten;
}

std::string CsvLocation(const std::string& inputName, const CsvError& error) {
  if (error.line == 0) return inputName;
  return inputName + ", line " + std::to_string(error.line) + ", column " + std::to_string(error.column);
}

}  // namespace

std::string DescribeResult(std::int32_t result) {
  switch (result) {
    case PLOTVANE_OK: return "written (result 0)";
    case PLOTVANE_E_ARGUMENT: return "the library refused the data or settings (result 1, invalid argument)";
    case PLOTVANE_E_IMAGE_SIZE: return "the picture is too large for a BMP file (result 2, image size)";
    case PLOTVANE_E_NO_MEMORY: return "there is not enough memory for the picture (result 3, out of memory)";
    case PLOTVANE_E_CREATE_FILE: return "the file could not be created (result 4, create file)";
    case PLOTVANE_E_WRITE_FILE: return "writing the file failed (result 5, write file)";
    default: return "the library gave the unknown result " + std::to_string(result);
  }
}

int RunCommand(std::span<const char* const> args, const Console& console) {
  const Reporter reporter(console);
  ParsedCommandLine command = ParseCommandLine(args);
  switch (command.action) {
    case Action::kUsageError: return reporter.Usage(command.error);
    case Action::kHelp: std::fputs(HelpText().c_str(), console.out); return kExitWritten;
    case Action::kVersion: std::fputs(VersionText().c_str(), console.out); return kExitWritten;
    case Action::kRun: break;
  }
  const Options& options = command.options;

  if (options.input.empty() && console.inputIsTerminal) {
    return reporter.Usage("no input: name a CSV file, or pipe one into standard input");
  }
  const std::string input = options.input.empty() ? "-" : options.input;
  const std::string inputName = input == "-" ? "standard input" : input;

  Format format = Format::kBmp;
  if (EndsWithIgnoringCase(options.output, ".png")) {
    format = Format::kPng;
  } else {
    for (std::string_view other : {".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp", ".svg"}) {
      if (EndsWithIgnoringCase(options.output, other)) {
        return reporter.Usage("cannot write '" + options.output + "': only .bmp and .png pictures are written");
      }
    }
  }

  std::string error;
  std::string text;
  if (!ReadInput(input, text, error)) {
    reporter.Error(error);
    return kExitUsage;
  }
  Table table;
  CsvError csvError;
  if (!ParseCsv(text, table, csvError)) {
    std::string message = CsvLocation(inputName, csvError) + ": " + csvError.message;
    if (csvError.inLabelColumn) {
      message += " (categories are numbered from --label-base; remove the column of names)";
    }
    reporter.Error(message);
    return kExitUsage;
  }
  text = {};
  if (table.paddedRows > 0) {
    const bool one = table.paddedRows == 1;
    reporter.Warning(std::to_string(table.paddedRows) + (one ? " row is" : " rows are") +
                     " shorter than the longest (" + std::to_string(table.cols) + " cells) and " +
                     (one ? "is" : "are") + " padded with missing values");
  }
  const std::size_t rows = table.rows;
  const std::size_t cols = table.cols;

  ChartRequest request;
  if (!BuildChartRequest(options, std::move(table), request, error)) {
    reporter.Error(inputName + ": " + error);
    return kExitUsage;
  }
  for (const std::string& warning : request.warnings) reporter.Warning(warning);

  const int status = format == Format::kPng ? WritePngOutput(request, options.output, reporter)
                                            : WriteBmpOutput(request, options.output, reporter);
  if (status == kExitWritten && !options.quiet) {
    std::fprintf(console.out, "wrote %s: %dx%d %s chart of %zu %s x %zu %s\n", options.output.c_str(),
                 EffectiveWidth(options.width), EffectiveHeight(options.height),
                 std::string(ChartTypeName(options.type)).c_str(), rows, rows == 1 ? "row" : "rows", cols,
                 cols == 1 ? "column" : "columns");
  }
  return status;
}

}  // namespace plotvane::cli
