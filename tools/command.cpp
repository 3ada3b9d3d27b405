/*
 * Turns the command's arguments into a picture file, messages and an exit status. RunCommand
 * answers help, version and usage errors itself and passes a run on to RunBatch or RunChart.
 * RunChart settles the picture format before it reads any input, then takes the text through
 * ParseCsv and BuildChartRequest to one of two writers. A BMP goes from the library straight to
 * the output path, while a PNG is rendered into memory, decoded and written through ReplaceFile.
 * Errors and warnings go to console.err by way of Reporter, and the closing summary goes to
 * console.out.
 */
#include "command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "batch.h"
#include "chart_request.h"
#include "csv_reader.h"
#include "file_io.h"
#include "image_file.h"
#include "options.h"
#include "plotvane/plotvane.h"

namespace plotvane::cli {
namespace {

// The suffix must be given in lower case, because only `s` is folded. Folding covers ASCII letters
// alone, so the locale has no effect: "chart.PNG" matches ".png" through its last four characters.
bool EndsWithIgnoringCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s.remove_prefix(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

// Holds a reference, so the Console must outlive it. Usage and NotWritten print and also return
// the matching exit status, which lets a caller report and leave in one statement.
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

// Returns the library's result code, not an exit status; the callers translate it.
std::int32_t Render(const ChartRequest& request, const std::string& path) {
  const OutputArgs output{path.c_str(), request.width, request.height};
  return ChartToBmp(request.data.data(), request.colors.data(), &output, &request.grid, &request.chart);
}

int WriteBmpOutput(const ChartRequest& request, const std::string& output, const Reporter& reporter) {
  const std::int32_t result = Render(request, output);
  if (result == PLOTVANE_OK) return kExitWritten;
  std::string why = DescribeResult(result);
  // The result code alone does not tell why creation failed, so the file system is asked
  // afterwards. An empty reason leaves the library's wording as it is.
  if (result == PLOTVANE_E_CREATE_FILE) {
    std::string reason = CreateFailureReason(output);
    if (!reason.empty()) why += ": " + reason;
  }
  return reporter.NotWritten(output, why);
}

// A pipe's two descriptors, closed when it goes.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    // O_CLOEXEC is set as the pipe is made, so a program started from another thread cannot
    // inherit an end and hold it open. On failure both members stay -1 and ok() is false.
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read_ = fds[0];
      write_ = fds[1];
    }
  }
  ~Pipe() {
    CloseWriteEnd();
    if (read_ >= 0) ::close(read_);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return read_ >= 0; }
  int readEnd() const { return read_; }
  int writeEnd() const { return write_; }
  // May be called more than once: the -1 keeps the destructor from closing a number that the
  // system may have given to another file since.
  void CloseWriteEnd() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

// The library writes BMP files only. For a PNG it writes into a pipe (a target that is
// not a regular file is written directly, with nothing to sync), which a second thread
// drains into memory. Where the pipe cannot be named as a path, a temporary BMP beside
// the output takes its place and is removed afterwards.
std::int32_t RenderToMemory(const ChartRequest& request, const std::string& output, std::vector<std::uint8_t>& bytes,
                            std::string& error) {
  bytes.clear();
  // The size of a 24-bit picture, reserved up front when it is of a reasonable size.
  const std::size_t expected = 54 + (static_cast<std::size_t>(EffectiveWidth(request.width)) * 3 + 3) / 4 * 4 *
                                        static_cast<std::size_t>(EffectiveHeight(request.height));
  // Rows are padded to four bytes, so a 2x2 picture takes 54 + 8 * 2 = 70 bytes. The limit is 256
  // MiB: 10000x10000 needs 300000054 bytes and is left to grow as it is read.
  if (expected <= (std::size_t{1} << 28)) bytes.reserve(expected);
  Pipe pipe;
  if (pipe.ok()) {
    // Named before the reader starts, so that nothing can throw while it runs.
    const std::string path = "/dev/fd/" + std::to_string(pipe.writeEnd());
    bool drained = true;
    // Has to run while Render writes. A pipe holds a limited amount, so the writer of a larger
    // picture would block for good if reading began only after Render returned.
    std::thread reader([&] {
      try {
        std::uint8_t chunk[1 << 16];
        for (;;) {
          const ssize_t n = ::read(pipe.readEnd(), chunk, sizeof chunk);
          // Zero is end of file, which comes only once no descriptor for the write end is open any
          // more.
          if (n == 0) break;
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            drained = false;
            break;
          }
          bytes.insert(bytes.end(), chunk, chunk + n);
        }
      } catch (const std::bad_alloc&) {
        drained = false;
      }
    });
    const std::int32_t result = Render(request, path);
    // Must come before the join: while this end is open the reader sees no end of file, and join
    // would wait forever.
    pipe.CloseWriteEnd();
    reader.join();
    // Only a failure to open the path leads on to the temporary file. Any other result is final,
    // and where `error` stays empty the caller words it with DescribeResult.
    if (result != PLOTVANE_E_CREATE_FILE) {
      if (result == PLOTVANE_OK && !drained) {
        error = "the rendered picture could not be read back";
        return PLOTVANE_E_NO_MEMORY;
      }
      return result;
    }
  }
  TempFile bmp;
  if (!bmp.Create(output, ".bmp", error)) return PLOTVANE_E_CREATE_FILE;
  // The library opens the file by its path, so the descriptor is not needed. The file itself stays
  // until `bmp` is destroyed, after it has been read back.
  bmp.CloseDescriptor();
  const std::int32_t result = Render(request, bmp.path());
  if (result == PLOTVANE_OK && !ReadFileBytes(bmp.path(), bytes, error)) return PLOTVANE_E_WRITE_FILE;
  return result;
}

int WritePngOutput(const ChartRequest& request, const std::string& output, const Reporter& reporter) {
  std::string error;
  std::vector<std::uint8_t> bytes;
  const std::int32_t result = RenderToMemory(request, output, bytes, error);
  // Tested before the result because it is more exact: a failed read of the temporary BMP returns
  // PLOTVANE_E_WRITE_FILE, but `error` names the file and the cause.
  if (!error.empty()) return reporter.NotWritten(output, error);
  if (result != PLOTVANE_OK) return reporter.NotWritten(output, DescribeResult(result));
  RgbImage image;
  if (!DecodeBmp(bytes, image, error)) {
    return reporter.NotWritten(output, "the rendered picture cannot be read back: " + error);
  }
  bytes = {};
  const auto writePng = [&image](std::FILE* file, std::string& why) { return WritePng(image, file, why); };
  if (!ReplaceFile(output, writePng, error)) return reporter.NotWritten(output, error);
  return kExitWritten;
}

// Whether `path` is the file standard output goes to, as with -o /dev/stdout.
bool IsStandardOutput(const std::string& path, std::FILE* out) {
  struct stat file {};
  struct stat stream {};
  // Device and inode together identify a file whatever path leads to it. If either call fails the
  // answer is no, and the summary is printed.
  return ::stat(path.c_str(), &file) == 0 && ::fstat(::fileno(out), &stream) == 0 && file.st_dev == stream.st_dev &&
         file.st_ino == stream.st_ino;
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
  if (IsBatch(command.options)) return RunBatch(command.options, console);
  return RunChart(command.options, console);
}

int RunChart(const Options& given, const Console& console) {
  const Reporter reporter(console);
  // Without -o, the default picture takes the extension of --format.
  Options options = given;
  // Done before the format is chosen and the output is named in messages, so that everything below
  // sees the final path.
  if (!options.outputGiven && options.format == ImageFormat::kPng) options.output = "chart.png";

  // Only a missing input name is refused here; an explicit "-" still reads from the terminal.
  if (options.input.empty() && console.inputIsTerminal) {
    return reporter.Usage("no input: name a CSV file, or pipe one into standard input");
  }
  const std::string input = options.input.empty() ? "-" : options.input;
  const std::string inputName = input == "-" ? "standard input" : input;

  ImageFormat format = ImageFormat::kBmp;
  // An explicit format wins over the extension, and the list of refused extensions is then not
  // consulted. Without one, an unlisted extension such as ".out" gives a BMP.
  if (options.format) {
    format = *options.format;
  } else if (EndsWithIgnoringCase(options.output, ".png")) {
    format = ImageFormat::kPng;
  } else {
    for (std::string_view other : {".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp", ".svg"}) {
      if (EndsWithIgnoringCase(options.output, other)) {
        return reporter.Usage("cannot write '" + options.output + "': only .bmp and .png pictures are written");
      }
    }
  }

  std::string error;
  std::string text;
  // Input that cannot be read or charted ends with the same status as a usage error;
  // kExitNotWritten is kept for failures to write the picture.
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
  const std::string about = console.warningsNameInput ? inputName + ": " : "";
  if (table.paddedRows > 0) {
    const bool one = table.paddedRows == 1;
    reporter.Warning(about + std::to_string(table.paddedRows) + (one ? " row is" : " rows are") +
                     " shorter than the longest (" + std::to_string(table.cols) + " cells) and " +
                     (one ? "is" : "are") + " padded with missing values");
  }
  // Copied now because the table is moved into the request below, and the summary still needs its
  // size.
  const std::size_t rows = table.rows;
  const std::size_t cols = table.cols;

  ChartRequest request;
  if (!BuildChartRequest(options, std::move(table), request, error)) {
    reporter.Error(inputName + ": " + error);
    return kExitUsage;
  }
  // Printed before rendering, so they appear even when the picture cannot be written.
  for (const std::string& warning : request.warnings) reporter.Warning(about + warning);

  const int status = format == ImageFormat::kPng ? WritePngOutput(request, options.output, reporter)
                                                 : WriteBmpOutput(request, options.output, reporter);
  // No summary in the middle of a picture written to standard output.
  if (status == kExitWritten && !options.quiet && !IsStandardOutput(options.output, console.out)) {
    std::fprintf(console.out, "wrote %s: %dx%d %s chart of %zu %s x %zu %s\n", options.output.c_str(),
                 EffectiveWidth(options.width), EffectiveHeight(options.height),
                 std::string(ChartTypeName(options.type)).c_str(), rows, rows == 1 ? "row" : "rows", cols,
                 cols == 1 ? "column" : "columns");
  }
  return status;
}

}  // namespace plotvane::cli
