// SPDX-License-Identifier: MIT
// Fuzz target: the server's answer to a request, from what the HTTP library hands
// over (method, path, decoded query pairs, Content-Type, If-None-Match, body).
//
// Input, in order:
//   route    1 byte   the low 3 bits pick the path, the next 2 the method
//   fields   the rest, split at zero bytes: the query string (split at '&' and the
//            first '=' of each pair, as decoded), the Content-Type, the body, and
//            If-None-Match; missing fields are empty
//
// Checks: every answer has a status the server uses and, unless 304, a body; every
// error is the JSON {"error": "...", "result": N} of its status; a chart is a PNG or
// BMP of the path's format, carries its tag and a cache lifetime, and the same
// request gives the same bytes again.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "http_request.h"

namespace plotvane::fuzz {
namespace {

using serve::HttpRequest;
using serve::HttpResponse;

constexpr std::array<std::string_view, 8> kPaths = {"/chart.png", "/chart.bmp", "/",         "/health",
                                                     "/app.js",    "/nope",      "/chart.png", "/chart.bmp"};
constexpr std::array<std::string_view, 4> kMethods = {"GET", "POST", "HEAD", "PUT"};

std::string Header(const HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return {};
}

void CheckAnswer(const HttpRequest& request, const HttpResponse& response) {
  const int status = response.status;
  Require(status == 200 || status == 304 || status == 400 || status == 404 || status == 405 || status == 413 ||
              status == 415 || status == 500,
          "an answer has a status the server uses", std::to_string(status));
  Require(Header(response, "X-Content-Type-Options") == "nosniff", "every answer forbids sniffing");
  if (status >= 400) {
    Require(Header(response, "Content-Type") == "application/json", "an error is JSON");
    Require(response.body.starts_with("{\"error\":\"") && response.body.find("\",\"result\":") != std::string::npos &&
                response.body.ends_with("}\n"),
            "an error is {\"error\": ..., \"result\": N}", response.body);
    return;
  }
  if (status == 304) {
    Require(response.body.empty() && !Header(response, "ETag").empty(), "an unchanged chart has a tag, no body");
    return;
  }
  Require(!response.body.empty(), "an answer has a body");
  if (request.path.starts_with("/chart.")) {
    const bool png = request.path == "/chart.png";
    Require(Header(response, "Content-Type") == (png ? "image/png" : "image/bmp"), "a chart has its path's type");
    Require(png ? response.body.starts_with("\x89PNG\r\n\x1a\n") : response.body.starts_with("BM"),
            "a chart is a picture of its path's format");
    Require(!Header(response, "ETag").empty() && !Header(response, "Cache-Control").empty(),
            "a chart has a tag and a cache lifetime");
  }
}

}  // namespace
}  // namespace plotvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plotvane::fuzz;
  FuzzInput input(data, size);
  const std::uint8_t route = input.Byte();
  std::vector<std::string> fields(1);
  for (const std::uint8_t b : input.Rest()) {
    if (b == 0 && fields.size() < 4) {
      fields.emplace_back();
    } else {
      fields.back() += static_cast<char>(b);
    }
  }
  fields.resize(4);

  plotvane::serve::HttpRequest request;
  request.path = kPaths[route & 7u];
  request.method = kMethods[(route >> 3) & 3u];
  std::string_view query = fields[0];
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(pair.size() < query.size() ? pair.size() + 1 : pair.size());
    const std::size_t equals = pair.find('=');
    request.query.emplace_back(std::string(pair.substr(0, equals)),
                               equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1)));
  }
  request.contentType = fields[1];
  request.body = fields[2];
  request.ifNoneMatch = fields[3];

  // Small pictures and tables keep each run fast.
  plotvane::serve::Limits limits;
  limits.maxBody = 1 << 16;
  limits.maxWidth = 700;
  limits.maxHeight = 500;
  limits.maxRows = 2000;
  const plotvane::serve::HttpResponse response = plotvane::serve::Respond(request, limits);
  CheckAnswer(request, response);
  if (response.status == 200 && request.path.starts_with("/chart.")) {
    const plotvane::serve::HttpResponse again = plotvane::serve::Respond(request, limits);
    Require(again.body == response.body, "the same request gives the same picture");
  }
  return 0;
}
