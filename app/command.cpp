// SPDX-License-Identifier: MIT
#include "command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "batch.h"
#include "chart_request.h"
#include "csv_reader.h"
#include "image_file.h"
#include "input_file.h"
#include "messages.h"
#include "options.h"
#include "output_file.h"
#include "picture.h"
#include "picture_target.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {
namespace {

// Only `s` is folded, and only its ASCII letters, so `suffix` has to be given in lower case. For
// "a.PNG" and ".png" the first character is dropped and ".PNG" is compared letter by letter. A
// string shorter than the suffix never matches.
bool EndsWithIgnoringCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s.remove_prefix(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

// Pairs a message on the console's error stream with the exit status that belongs to it, so that a
// caller can report a failure and return in one statement. It keeps a reference to the console,
// which must outlive it.
class Reporter {
 public:
  explicit Reporter(const Console& console) : console_(console) {}

  void Error(const std::string& text) const { Print("error", text); }
  void Warning(const std::string& text) const { Print("warning", text); }

  int Usage(const std::string& text) const {
    PrintUsageError(console_.err, text);
    return kExitUsage;
  }

  // An empty `output` is standard output.
  int NotWritten(const std::string& output, const std::string& why) const {
    Error((output.empty() ? std::string("cannot write to standard output") : "cannot write '" + output + "'") + ": " +
          why);
    return kExitNotWritten;
  }

 private:
  void Print(const char* kind, const std::string& text) const { PrintMessage(console_.err, kind, text); }

  const Console& console_;
};

// Whether `path` is the file standard output goes to, as with -o /dev/stdout.
bool IsStandardOutput(const std::string& path, std::FILE* out) { return IsSameFile(path, ::fileno(out)); }

std::string CsvLocation(const std::string& inputName, const CsvError& error) {
  if (error.line == 0) return inputName;
  return inputName + ", line " + std::to_string(error.line) + ", column " + std::to_string(error.column);
}

// Reads and parses the input and builds the library's arguments from it, reporting
// what it finds; kExitWritten when the chart can be drawn.
int ReadRequest(const Options& options, const std::string& input, const Reporter& reporter,
                const std::string& about, ChartRequest& request, std::size_t& rows, std::size_t& cols) {
  const std::string inputName = input == "-" ? "standard input" : input;
  std::string error;
  std::string text;
  if (!ReadInput(input, text, error)) {
    reporter.Error(error);
    return kExitUsage;
  }
  Table table;
  CsvError csvError;
  if (!ParseCsv(text, options.columns, table, csvError)) {
    std::string message = CsvLocation(inputName, csvError) + ": " + csvError.message;
    if (csvError.inLabelColumn) {
      message += " (categories are numbered from --label-base; leave the column of names out with --columns)";
    }
    reporter.Error(message);
    return kExitUsage;
  }
  text = {};
  if (table.paddedRows > 0) {
    const bool one = table.paddedRows == 1;
    reporter.Warning(about + std::to_string(table.paddedRows) + (one ? " row is" : " rows are") +
                     " shorter than the longest (" + std::to_string(table.cols) + " cells) and " +
                     (one ? "is" : "are") + " padded with missing values");
  }
  // Taken before the table is handed over below. `cols` counts every column read, while the
  // request's grid holds only the kept ones, so the summary could not get this number from the
  // request.
  rows = table.rows;
  cols = table.cols;

  if (!BuildChartRequest(options, std::move(table), request, error)) {
    reporter.Error(inputName + ": " + error);
    return kExitUsage;
  }
  // Reached only once the request is built; a refused table gives its error without these
  // warnings.
  for (const std::string& warning : request.warnings) reporter.Warning(about + warning);

  return kExitWritten;
}

}  // namespace

// A result outside the listed codes still gives a message, with its number in it.
std::string DescribeResult(std::int32_t result) {
  switch (result) {
    case PLOTVANE_OK: return "written (result 0)";
    case PLOTVANE_E_ARGUMENT: return "the library refused the data or settings (result 1, invalid argument)";
    case PLOTVANE_E_IMAGE_SIZE: return "the picture is too large for a BMP file (result 2, image size)";
    case PLOTVANE_E_NO_MEMORY: return "there is not enough memory for the picture (result 3, out of memory)";
    case PLOTVANE_E_CREATE_FILE: return "the file could not be created (result 4, create file)";
    case PLOTVANE_E_WRITE_FILE: return "writing the file failed (result 5, write file)";
    case PLOTVANE_E_SCREEN_DEPTH: return "the screen's colour depth cannot be drawn (result 6, screen depth)";
    default: return "the library gave the unknown result " + std::to_string(result);
  }
}

// Help, version and usage errors return before any input is looked at; only kRun goes on to draw.
int RunCommand(std::span<const char* const> args, const Console& console) {
  const Reporter reporter(console);
  ParsedCommandLine command = ParseCommandLine(args);
  switch (command.action) {
    case Action::kUsageError: return reporter.Usage(command.error);
    case Action::kHelp: std::fputs(HelpText().c_str(), console.out); return kExitWritten;
    case Action::kVersion: std::fputs(VersionText().c_str(), console.out); return kExitWritten;
    case Action::kRun: break;
  }
  // A batch comes back to RunChart once per file, with the further inputs and the output directory
  // cleared from that file's options.
  if (IsBatch(command.options)) return RunBatch(command.options, console);
  return RunChart(command.options, console);
}

// Everything that can be refused from the options alone is checked first, then the table is read,
// and the output is opened last, so a bad table returns before the output file is touched. `run`
// may be null; a batch passes it to learn whether memory ran out.
int RunChart(const Options& given, const Console& console, ChartRun* run) {
  const Reporter reporter(console);
  // Without -o, the default picture takes the extension of --format.
  Options options = given;
  // A name that was given stays as it is, whatever the format. A batch sets outputGiven for the
  // names it makes.
  if (!options.outputGiven && options.format == PictureFormat::kPng) options.output = "chart.png";

  // Without this, a command with no file would sit waiting for typed input. An explicit "-" is not
  // empty and so passes even at a terminal.
  if (options.input.empty() && console.inputIsTerminal) {
    return reporter.Usage("no input: name a CSV file, or pipe one into standard input");
  }
  const std::string input = options.input.empty() ? "-" : options.input;
  const std::string inputName = input == "-" ? "standard input" : input;

  const bool toStandardOutput = options.output == "-";
  // An explicit format wins over the extension, and the extension over BMP: "plot.PNG" alone gives
  // a PNG, the same name with kBmp gives a BMP, and "-" without a format gives a BMP.
  PictureFormat format = PictureFormat::kBmp;
  if (options.format) {
    format = *options.format;
  } else if (EndsWithIgnoringCase(options.output, ".png")) {
    format = PictureFormat::kPng;
  }
  // Refused even when a format is given, so that no BMP or PNG ends up under another format's
  // extension.
  for (std::string_view other : {".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp", ".svg"}) {
    if (EndsWithIgnoringCase(options.output, other)) {
      return reporter.Usage("cannot write '" + options.output + "': only .bmp and .png pictures are written");
    }
  }
  if (const std::optional<std::string> refusal = RefusedOutput(input, options.output, ::fileno(console.out))) {
    return reporter.Usage(*refusal);
  }
  const std::string outputName = toStandardOutput ? "" : options.output;
  // The size tested is the one the library will really draw, after small sizes are raised, and it
  // is tested before the table is read.
  if (format == PictureFormat::kPng &&
      !FitsPng(EffectiveWidth(options.width), EffectiveHeight(options.height))) {
    return reporter.NotWritten(
        outputName, "a PNG holds at most " + std::to_string(kMaxPngSide) + " pixels a side and " +
                        std::to_string(kMaxPngPixels) + " pixels in all, not " +
                        std::to_string(EffectiveWidth(options.width)) + "x" +
                        std::to_string(EffectiveHeight(options.height)) +
                        " (a smaller --size, or a BMP, can be written)");
  }

  // Its titles point into `options`, the local copy above, which must therefore stay unchanged
  // until WritePicture has returned.
  ChartRequest request;
  std::size_t rows = 0;
  std::size_t cols = 0;
  // Starts as a failure because the handler below sets no status: after a bad_alloc the function
  // still returns here with kExitUsage.
  int inputStatus = kExitUsage;
  try {
    const std::string about = console.warningsNameInput ? inputName + ": " : "";
    inputStatus = ReadRequest(options, input, reporter, about, request, rows, cols);
  } catch (const std::bad_alloc&) {
    // Unreadable input, as a file that cannot be read is.
    reporter.Error(inputName + ": the table does not fit in memory");
    // While other workers are running, RunJob reacts to this flag by discarding the status and
    // messages and handing the chart back to be drawn again.
    if (run != nullptr) run->outOfMemory = true;
  }
  if (inputStatus != kExitWritten) return inputStatus;

  std::string error;
  OutputFile file;
  if (toStandardOutput) {
    // The picture goes straight to the descriptor, past the stream's buffer, so text still waiting
    // there must leave first or it would land after or amid the picture.
    std::fflush(console.out);
    file.OpenDescriptor(::fileno(console.out));
  } else if (!file.Open(options.output, error)) {
    return reporter.NotWritten(outputName, error);
  }
  const PictureOutcome outcome = WritePicture(request, format, file);
  // Here a lack of memory arrives as a result code, not as an exception, and is passed to the
  // batch through the same flag.
  if (run != nullptr) run->outOfMemory = outcome.result == PLOTVANE_E_NO_MEMORY;
  const int status = outcome.Written() ? kExitWritten : reporter.NotWritten(outputName, outcome.message);
  // No summary in the middle of a picture written to standard output.
  if (status == kExitWritten && !options.quiet && !toStandardOutput &&
      !IsStandardOutput(options.output, console.out)) {
    std::fprintf(console.out, "wrote %s: %dx%d %s chart of %zu %s x %zu %s\n", PrintableText(options.output).c_str(),
                 EffectiveWidth(options.width), EffectiveHeight(options.height),
                 std::string(ChartTypeName(options.type)).c_str(), rows, rows == 1 ? "row" : "rows", cols,
                 cols == 1 ? "column" : "columns");
  }
  return status;
}

}  // namespace plotvane::cli
