// SPDX-License-Identifier: MIT
#include "http_request.h"

#include <array>
#include <charconv>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "chart_request.h"
#include "command.h"
#include "csv_reader.h"
#include "image_file.h"
#include "options.h"
#include "page.h"
#include "picture.h"
#include "plotvane/plotvane.h"
#include "plotvane_version.h"

namespace plotvane::serve {
namespace {

using cli::PictureFormat;

// A refused request, before anything was drawn: the library's "invalid argument".
constexpr std::int32_t kRefused = PLOTVANE_E_ARGUMENT;

// How the helpers below report a refusal: the HTTP status, the text, and the library's result code
// for the JSON answer. They return an empty optional when all went well.
struct Failure {
  int status;
  std::string message;
  std::int32_t result = kRefused;
};

// Changes ASCII letters alone and ignores the locale; all other bytes stay as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The cells of a JSON table as CSV text for the command's reader: numbers written
// exactly, null as an empty cell, strings quoted and judged by the reader.
std::optional<Failure> TableFromJson(const nlohmann::json& table, std::string& csv) {
  if (!table.is_array()) return Failure{400, "\"table\" is not an array of rows"};
  std::size_t rowNumber = 0;
  for (const nlohmann::json& row : table) {
    ++rowNumber;
    if (!row.is_array()) return Failure{400, "row " + std::to_string(rowNumber) + " of \"table\" is not an array"};
    bool first = true;
    for (const nlohmann::json& cell : row) {
      if (!first) csv += ',';
      first = false;
      if (cell.is_number()) {
        std::array<char, 32> digits{};
        // The shortest digits that read back as the same double, with no locale involved; 32
        // characters are enough for any of them. Integers pass through a double as well, so one
        // beyond 2^53 may be rounded.
        const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), cell.get<double>());
        csv.append(digits.data(), written.ptr);
      } else if (cell.is_string()) {
        csv += '"';
        for (char c : cell.get_ref<const std::string&>()) {
          // A quote inside a quoted CSV cell is doubled: the text a"b is written as "a""b". Commas
          // and line breaks need nothing more than the surrounding quotes.
          if (c == '"') csv += '"';
          csv += c;
        }
        csv += '"';
      } else if (!cell.is_null()) {
        return Failure{400, "row " + std::to_string(rowNumber) + " of \"table\" holds a cell that is not a "
                                                                  "number, a string or null"};
      }
    }
    // An empty row still gives its line, so the line count of the CSV keeps up with the rows of
    // the JSON table as long as no string holds a line break.
    csv += '\n';
  }
  return std::nullopt;
}

// A JSON option value as the text the command line would give: numbers and strings
// as they are, an array as its items joined by commas (colors, columns). No true or
// false: no chart option is a switch, and a title is text, not "true".
std::optional<std::string> OptionText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.dump();
  if (!value.is_array()) return std::nullopt;
  std::string text;
  bool first = true;
  for (const nlohmann::json& item : value) {
    if (!first) text += ',';
    first = false;
    if (item.is_null()) continue;  // an empty entry: the default colour
    // Lists are one level deep: [3, 1] becomes "3,1" and [null, "navy"] becomes ",navy", but a
    // nested list has no form on the command line. A true or false inside the list is refused by
    // the recursive call.
    if (item.is_array() || item.is_object()) return std::nullopt;
    std::optional<std::string> part = OptionText(item);
    if (!part) return std::nullopt;
    text += *part;
  }
  return text;
}

// Splits the JSON body into the option pairs, appended after those already in `pairs`, and the
// table as CSV text appended to `csv`. On a failure both may hold a part of the input, so the
// caller must drop them.
std::optional<Failure> ReadJsonBody(const std::string& body, std::string& csv,
                                   std::vector<std::pair<std::string, std::string>>& pairs) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number beyond a double
    std::string what = e.what();
    // The library's messages start with a tag in brackets such as
    // "[json.exception.parse_error.101] "; the text after it is what a client can use.
    const std::size_t bracket = what.find("] ");
    return Failure{400, "the body is not JSON: " + (bracket == std::string::npos ? what : what.substr(bracket + 2))};
  }
  if (!document.is_object()) return Failure{400, "the body is not a JSON object with \"table\" and \"options\""};
  for (const auto& [key, value] : document.items()) {
    if (key != "table" && key != "options") {
      return Failure{400, "unknown member \"" + cli::Printable(key) + "\" (the body holds \"table\" and \"options\")"};
    }
  }
  if (!document.contains("table")) return Failure{400, "no table: the body has no \"table\""};
  if (document.contains("options")) {
    const nlohmann::json& options = document["options"];
    if (!options.is_object()) return Failure{400, "\"options\" is not an object"};
    for (const auto& [name, value] : options.items()) {
      // These three are free text, so a bare number is refused here; OptionText alone would let
      // 2019 through as the title "2019".
      const bool text = name == "title" || name == "x-title" || name == "y-title";
      if (text && !value.is_string()) return Failure{400, "option '" + cli::Printable(name) + "' is not a string"};
      std::optional<std::string> given = OptionText(value);
      if (!given) return Failure{400, "option '" + cli::Printable(name) + "' is not a string, number or list"};
      pairs.emplace_back(name, std::move(*given));
    }
  }
  return TableFromJson(document["table"], csv);
}

// FNV-1a: a chart depends only on what is hashed here.
class Hash {
 public:
  void Add(std::string_view text) {
    // The cast keeps a byte above 0x7F from being sign-extended where char is signed, which would
    // change the high bits and make the tag depend on the platform.
    for (char c : text) value_ = (value_ ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    // Without an end mark the fields "ab", "c" and "a", "bc" would hash alike.
    value_ = (value_ ^ 0xFFu) * 0x100000001B3u;  // ends the field
  }
  // A 64-bit value has at most 16 hex digits, so the array holds it. The quotes are part of an
  // entity tag's syntax, and TagMatches relies on them.
  std::string Tag() const {
    std::array<char, 17> hex{};
    const auto written = std::to_chars(hex.data(), hex.data() + hex.size(), value_, 16);
    return "\"" + std::string(hex.data(), written.ptr) + "\"";
  }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325u;
};

// The tag is computed from the request, not from the picture, so a repeat can be answered without
// drawing. The version is included so that another version gives other tags. HEAD counts as GET
// and shares its tag. The query is hashed in its given order: the same options in another order
// get another tag, which costs a redraw but never a wrong match.
std::string ChartTag(const HttpRequest& request) {
  Hash hash;
  hash.Add(cli::kVersion);
  hash.Add(request.method == "POST" ? "POST" : "GET");
  hash.Add(request.path);
  for (const auto& [name, value] : request.query) {
    hash.Add(name);
    hash.Add(value);
  }
  if (request.method == "POST") {
    hash.Add(request.contentType);
    hash.Add(request.body);
  }
  return hash.Tag();
}

// A plain search covers a list of tags and weak ones: "2a" with its quotes is found in "1f",
// W/"2a". The quotes also keep a tag from matching the tail of a longer one, as "a" is not found
// in "2a".
bool TagMatches(std::string_view ifNoneMatch, const std::string& tag) {
  return ifNoneMatch == "*" || ifNoneMatch.find(tag) != std::string_view::npos;
}

// The request's (name, value) pairs set on the core's options one by one, each
// message naming the HTTP parameter (`'size'`, not `'--size'`).
std::optional<Failure> ChartOptions(const std::vector<std::pair<std::string, std::string>>& pairs,
                                    cli::Options& options) {
  for (const auto& [name, value] : pairs) {
    // A leading dash would let the command line's own spelling, such as --size, through as a
    // parameter name. Once this check has passed, the name is plain ASCII and goes into the
    // messages below without Printable.
    bool wellFormed = !name.empty() && name.front() != '-';
    for (char c : name) wellFormed = wellFormed && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    if (!wellFormed) return Failure{400, "unknown option '" + cli::Printable(name) + "'"};
    const cli::OptionSpec* known = cli::FindOption(name);
    if (known == nullptr) {
      // The refusal of an unknown name, with the option it may have meant.
      cli::Options scratch;
      // SetOption is called for its message alone, so it works on a scratch object and leaves the
      // request's options untouched.
      return Failure{400, cli::SetOption(scratch, name, value, name).value_or("unknown option '" + name + "'")};
    }
    // The format comes with the path; files and the process are the command's.
    if (!known->UrlMaySet()) {
      return Failure{400, "option '" + name +
                              "' is the command's own: a request gives the chart's options only, and the "
                              "format by its path (/chart.png or /chart.bmp)"};
    }
    if (std::optional<std::string> refused = cli::SetOption(options, name, value, name)) {
      return Failure{400, std::move(*refused)};
    }
  }
  // Runs once all pairs are set, since it judges the options as a whole and not one value at a
  // time.
  if (std::optional<std::string> refused = cli::CheckOptions(options, "columns")) {
    return Failure{400, std::move(*refused)};
  }
  return std::nullopt;
}

std::string SizeText(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// Made on the heap and never moved: the chart's texts point into its options.
struct ChartPlan {
  cli::Options options;
  cli::ChartRequest chart;
  PictureFormat format = PictureFormat::kPng;
  std::string tag;
};

// The header declares ChartPlan without its members, so deletion has to happen here, where the
// type is complete. Callers can then hold and drop a Prepared without knowing the plan.
void ChartPlanDeleter::operator()(ChartPlan* plan) const { delete plan; }

namespace {

// One day, in seconds. A drawn chart and its 304 carry the same value.
constexpr const char* kChartCacheControl = "public, max-age=86400";

// The bytes a chart holds while it is drawn and sent: the picture (32 bits a pixel
// at most), its file, and the table.
std::size_t ChartCost(std::int32_t width, std::int32_t height, std::size_t tableBytes) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  return 2 * 4 * pixels + 2 * tableBytes + (std::size_t{64} << 10);
}

// Wraps a finished response: `plan` stays null, which tells the caller that there is nothing to
// draw, and the cost stays 0.
Prepared Answer(HttpResponse&& response) {
  Prepared prepared;
  prepared.answer = std::move(response);
  return prepared;
}

// Checks a chart request in full without drawing it. Query and body are brought to one form,
// option pairs and CSV text; then come the options, the picture's size, the table and last the
// client's cached tag. Each step returns its own error answer, and the size limits are applied
// before the table is parsed, so an oversized picture is turned down early.
Prepared Chart(const HttpRequest& request, PictureFormat format, const Limits& limits) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::optional<std::string> csv;
  for (const auto& [name, value] : request.query) {
    if (name == "data") {
      // Rows split by ';' and cells by ',': the same text with its rows on lines.
      std::string rows = value;
      for (char& c : rows) {
        if (c == ';') c = '\n';
      }
      // A repeated data= replaces the one before it. An empty data= still counts as a table given,
      // and is judged by the CSV reader.
      csv = std::move(rows);
    } else {
      pairs.emplace_back(name, value);
    }
  }
  // An empty POST has no body: its table is the query's, as a GET's.
  if (request.method == "POST" && (!request.body.empty() || !request.contentType.empty())) {
    if (csv) {
      return Answer(ErrorResponse(400, "the table comes once: as data= or as the body, not both", kRefused));
    }
    // Parameters and case do not matter: "Text/CSV ; charset=utf-8" is cut at the ';', lowered,
    // and trimmed to "text/csv". A header that is empty or blank gives an empty type, since npos +
    // 1 is 0, and ends in the 415 below.
    const std::string type = Lower(request.contentType.substr(0, request.contentType.find(';')));
    const std::string_view mediaType = std::string_view(type).substr(0, type.find_last_not_of(' ') + 1);
    if (mediaType == "text/csv") {
      csv = request.body;
    } else if (mediaType == "application/json") {
      // ReadJsonBody appends to the string inside the optional, so there must be one before it is
      // dereferenced.
      csv.emplace();
      if (auto failure = ReadJsonBody(request.body, *csv, pairs)) {
        return Answer(ErrorResponse(failure->status, failure->message, failure->result));
      }
    } else {
      return Answer(ErrorResponse(415, "the body is text/csv or application/json, not '" +
                                    cli::Printable(request.contentType) + "'",
                           kRefused));
    }
  }
  if (!csv) return Answer(ErrorResponse(400, "no table: give it as data=12,9.5,3;15,11,4 or POST a CSV or JSON body", kRefused));

  // Allocated before the options are read, so that they are filled in at their final address; the
  // chart built further down points into them.
  std::unique_ptr<ChartPlan, ChartPlanDeleter> plan(new ChartPlan);
  cli::Options& options = plan->options;
  if (auto failure = ChartOptions(pairs, options)) {
    return Answer(ErrorResponse(failure->status, failure->message, failure->result));
  }

  // The sides after the library's own minimum, so the limits and the cost apply to the picture
  // really drawn and not to the numbers asked for.
  const std::int32_t width = cli::EffectiveWidth(options.width);
  const std::int32_t height = cli::EffectiveHeight(options.height);
  if (width > limits.maxWidth || height > limits.maxHeight) {
    return Answer(ErrorResponse(413, "the picture of " + SizeText(width, height) + " pixels is larger than this server's " +
                                  SizeText(limits.maxWidth, limits.maxHeight),
                         PLOTVANE_E_IMAGE_SIZE));
  }
  // A limit of the PNG format on top of the server's own; a BMP of the same size passes this step.
  if (format == PictureFormat::kPng && !cli::FitsPng(width, height)) {
    return Answer(ErrorResponse(413, "a PNG holds at most " + std::to_string(cli::kMaxPngSide) + " pixels a side and " +
                                  std::to_string(cli::kMaxPngPixels) + " pixels in all, not " +
                                  SizeText(width, height),
                         PLOTVANE_E_IMAGE_SIZE));
  }

  cli::Table table;
  cli::CsvError csvError;
  if (!cli::ParseCsv(*csv, options.columns, table, csvError, cli::kMaxTableValues, "columns")) {
    std::string where = "the table";
    if (csvError.line != 0) {
      where += ", line " + std::to_string(csvError.line) + ", column " + std::to_string(csvError.column);
    }
    return Answer(ErrorResponse(400, where + ": " + csvError.message, kRefused));
  }
  // The length is noted for the cost before the text is freed; from here on the parsed table is
  // the one copy needed.
  const std::size_t tableBytes = csv->size();
  csv.reset();
  // The number of rows is known only after parsing, so this limit cannot be checked together with
  // the picture's size.
  if (table.rows > limits.maxRows) {
    return Answer(ErrorResponse(413, "the table has " + std::to_string(table.rows) + " rows, more than this server's " +
                                  std::to_string(limits.maxRows),
                         kRefused));
  }
  std::string error;
  cli::ChartRequest& chart = plan->chart;
  // The table is moved into the chart and must not be read after this call. `options` has to stay
  // in the plan, unchanged, for as long as the chart is used.
  if (!cli::BuildChartRequest(options, std::move(table), chart, error)) {
    return Answer(ErrorResponse(400, "the table: " + error, kRefused));
  }
  // Judged only for a chart that would be drawn: a request in error is answered so.
  const std::string tag = ChartTag(request);
  if (!request.ifNoneMatch.empty() && TagMatches(request.ifNoneMatch, tag)) {
    // A 304 has no body but repeats the tag and the cache time, so the client can renew its stored
    // copy.
    HttpResponse unchanged;
    unchanged.status = 304;
    unchanged.headers = {{"ETag", tag}, {"Cache-Control", kChartCacheControl}};
    return Answer(std::move(unchanged));
  }
  Prepared prepared;
  prepared.cost = ChartCost(width, height, tableBytes);
  plan->format = format;
  plan->tag = tag;
  // Moved last: `options` and `chart` are references into the plan and stay valid, because the
  // object itself does not change its address.
  prepared.plan = std::move(plan);
  return prepared;
}

// Renders a plan made by Chart and turns the outcome into a response. The picture is made in a
// vector and then copied into the body, so for a moment both are in memory.
HttpResponse DrawChart(ChartPlan& plan) {
  std::vector<std::uint8_t> picture;
  const cli::PictureOutcome outcome = cli::RenderPicture(plan.chart, plan.format, picture);
  if (!outcome.Written()) {
    // Too large for a BMP file's sizes is a picture beyond a limit; the rest are failures.
    return ErrorResponse(outcome.result == PLOTVANE_E_IMAGE_SIZE ? 413 : 500, outcome.message, outcome.result);
  }
  HttpResponse response;
  response.headers = {{"Content-Type", plan.format == PictureFormat::kPng ? "image/png" : "image/bmp"},
                      {"Cache-Control", kChartCacheControl},
                      {"ETag", plan.tag}};
  // One header per warning, all under the same name, so a chart with two warnings sends two such
  // headers.
  for (const std::string& warning : plan.chart.warnings) response.headers.emplace_back("X-Plotvane-Warning", warning);
  response.body.assign(picture.begin(), picture.end());
  return response;
}

// "no-cache" allows a browser to store the page but makes it ask again before each use, so a new
// server's page shows up at once.
HttpResponse StaticFile(const unsigned char* bytes, std::size_t size, const char* contentType) {
  HttpResponse response;
  response.headers = {{"Content-Type", contentType},
                      {"Cache-Control", "no-cache"},
                      {"Content-Security-Policy", kPagePolicy},
                      {"Referrer-Policy", "no-referrer"}};
  response.body.assign(reinterpret_cast<const char*>(bytes), size);
  return response;
}

// Picks the answer by path first and method second: an unknown path is a 404 whatever the method,
// and a known one with a wrong method is a 405 with the Allow header HTTP requires. HEAD is
// handled as GET, body included.
Prepared Route(const HttpRequest& request, const Limits& limits) {
  const bool read = request.method == "GET" || request.method == "HEAD";
  std::optional<PictureFormat> format;
  if (request.path == "/chart.png") format = PictureFormat::kPng;
  if (request.path == "/chart.bmp") format = PictureFormat::kBmp;
  if (format) {
    if (!read && request.method != "POST") {
      HttpResponse refused = ErrorResponse(405, "method " + cli::Printable(request.method) + " is not allowed", kRefused);
      refused.headers.emplace_back("Allow", "GET, HEAD, POST");
      return Answer(std::move(refused));
    }
    return Chart(request, *format, limits);
  }
  // The size is kept as a pointer to the page's size constant and is read when the page is served.
  struct Page {
    std::string_view path;
    const unsigned char* bytes;
    const std::size_t* size;
    const char* type;
  };
  const std::array<Page, 4> pages = {{
      {"/", kServePageHtml, &kServePageHtml_size, "text/html; charset=utf-8"},
      {"/index.html", kServePageHtml, &kServePageHtml_size, "text/html; charset=utf-8"},
      {"/app.js", kServePageScript, &kServePageScript_size, "text/javascript; charset=utf-8"},
      {"/style.css", kServePageStyle, &kServePageStyle_size, "text/css; charset=utf-8"},
  }};
  const bool health = request.path == "/health";
  const Page* page = nullptr;
  for (const Page& p : pages) {
    // Points into the local array, which is fine because the page is copied into the response
    // before the function returns.
    if (p.path == request.path) page = &p;
  }
  if (page == nullptr && !health) {
    return Answer(ErrorResponse(404, "no such page: " + cli::Printable(request.path), kRefused));
  }
  if (!read) {
    HttpResponse refused = ErrorResponse(405, "method " + cli::Printable(request.method) + " is not allowed", kRefused);
    refused.headers.emplace_back("Allow", "GET, HEAD");
    return Answer(std::move(refused));
  }
  if (health) {
    HttpResponse ok;
    ok.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
    ok.body = "ok\n";
    return Answer(std::move(ok));
  }
  return Answer(StaticFile(page->bytes, *page->size, page->type));
}

}  // namespace

HttpResponse ErrorResponse(int status, const std::string& message, std::int32_t result) {
  HttpResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
  const nlohmann::json body = {{"error", message}, {"result", result}};
  // The message may carry bytes from the request that are not valid UTF-8. By default dump would
  // throw on them; with `replace` they become the replacement character and the error answer still
  // goes out.
  response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return response;
}

namespace {

// Lack of memory gets its own result code; any other exception gives its own text. Building the
// answer allocates and may throw in turn, so the callers wrap this call in a second try.
HttpResponse Failed(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    return ErrorResponse(500, cli::DescribeResult(PLOTVANE_E_NO_MEMORY), PLOTVANE_E_NO_MEMORY);
  }
  return ErrorResponse(500, e.what(), PLOTVANE_E_ARGUMENT);
}

}  // namespace

Prepared Prepare(const HttpRequest& request, const Limits& limits) {
  Prepared prepared;
  try {
    prepared = Route(request, limits);
  } catch (const std::exception& e) {
    // Starts again from an empty result, so nothing of the failed attempt is sent.
    prepared = Prepared{};
    try {
      prepared.answer = Failed(e);
    } catch (const std::exception&) {
      // The last resort when even the error answer cannot be built: a bare status, without body or
      // content type.
      prepared.answer.status = 500;
    }
  }
  // With a plan, `answer` is not what gets sent; Draw adds this header to the drawn response
  // instead, so it appears once either way. It tells browsers to keep to the declared content
  // type.
  if (!prepared.plan) prepared.answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return prepared;
}

// `plan` must come from Prepare, which has checked the size and built the chart. An exception
// while drawing becomes a 500 in the same two stages as there.
HttpResponse Draw(ChartPlan& plan) {
  HttpResponse response;
  try {
    response = DrawChart(plan);
  } catch (const std::exception& e) {
    try {
      response = Failed(e);
    } catch (const std::exception&) {
      response = HttpResponse{};
      response.status = 500;
    }
  }
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return response;
}

HttpResponse Respond(const HttpRequest& request, const Limits& limits) {
  Prepared prepared = Prepare(request, limits);
  // `prepared` keeps the plan alive until the drawing is done; without a plan, the finished answer
  // is moved out.
  return prepared.plan ? Draw(*prepared.plan) : std::move(prepared.answer);
}

// These are the two paths Route treats as charts; the lists must stay alike, or a chart would be
// taken for a page.
bool IsChartPath(std::string_view path) { return path == "/chart.png" || path == "/chart.bmp"; }

}  // namespace plotvane::serve
