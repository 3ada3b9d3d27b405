// SPDX-License-Identifier: MIT
// The server's answer to one request, apart from the network: what the HTTP library
// has parsed goes in, the status, headers and body to send come out. The way from a
// request to a picture is the command's: its option parser, CSV reader and request
// builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plotvane::serve {

// What a request may ask for. Beyond a limit the answer is 413.
struct Limits {
  std::size_t maxBody = std::size_t{8} << 20;   // bytes of a POST body
  std::int32_t maxWidth = 4096;                 // pixels of the picture, after the
  std::int32_t maxHeight = 4096;                //   library has raised small sizes
  std::size_t maxRows = 1'000'000;              // rows of the table
};

struct HttpRequest {
  std::string method;  // GET, HEAD, POST, ...
  std::string path;    // without the query
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  std::string contentType;  // of the body
  std::string body;
  std::string ifNoneMatch;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A chart checked and ready to draw: its options read, its table parsed.
struct ChartPlan;
struct ChartPlanDeleter {
  void operator()(ChartPlan* plan) const;
};

// A request made ready: either its answer already (a page, an error, a 304), or a
// chart to draw and the bytes its picture and answer will hold.
struct Prepared {
  HttpResponse answer;
  std::unique_ptr<ChartPlan, ChartPlanDeleter> plan;
  std::size_t cost = 0;
};

// Never throws: a failure of memory is a 500 answer.
Prepared Prepare(const HttpRequest& request, const Limits& limits);
HttpResponse Draw(ChartPlan& plan);

// The answer to `request`: Prepare, then Draw. Never throws.
HttpResponse Respond(const HttpRequest& request, const Limits& limits);

// Whether a request on `path` is a chart (drawn by the workers) rather than a page.
bool IsChartPath(std::string_view path);

// A JSON error answer: {"error": message, "result": result}.
HttpResponse ErrorResponse(int status, const std::string& message, std::int32_t result);

// The Content-Security-Policy of the page: its own scripts, styles and charts only
// (a chart it fetched is shown, and may be read again, from a blob: URL).
inline constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; connect-src 'self' blob:; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace plotvane::serve
