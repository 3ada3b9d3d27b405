// SPDX-License-Identifier: MIT
// The server over real loopback sockets: every way in gives the command's picture,
// every error its status and message, every limit holds against hostile clients.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <cstdio>
#include <functional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "loopback_client.h"
#include "server.h"
#include "support/scratch_dir.h"

namespace plotvane::serve {
namespace {

using namespace std::chrono_literals;
using cli::testing_support::CaseName;
using cli::testing_support::ReadFile;
using cli::testing_support::RunInProcess;
using cli::testing_support::WriteFile;
using testing_support::RawConnection;
using testing_support::StatusOf;

// The limits are low so that a small request can cross them: 501 rows, a picture 1300 pixels wide,
// a title of 8300 letters. A test that needs other limits changes its own copy before Start.
ServerConfig TestConfig() {
  ServerConfig config;
  // Port 0 has the system pick a free port, so test processes running side by side do not collide.
  // The tests learn the number from Port() once the server has started.
  config.port = 0;
  config.threads = 4;
  // 64 << 10 is 65536 bytes.
  config.limits.maxBody = 64 << 10;
  config.limits.maxRows = 500;
  config.limits.maxWidth = 1200;
  config.limits.maxHeight = 1000;
  // 8 << 10 is 8192, the number that the test of the header limit looks for in the 431 answer's
  // text. Change both together.
  config.maxHeader = 8 << 10;
  // Short, so that the tests that wait for a timeout take a second or two. Tests that keep
  // connections open for longer, or queue slow charts, set longer ones.
  config.timeout = 1500ms;
  config.idleTimeout = 1500ms;
  // The total and the share of one address are equal because nearly every connection here comes
  // from 127.0.0.1. With a smaller share, the tests of the total would run into the share first.
  config.maxConnections = 16;
  config.maxClientConnections = 16;
  config.accessLog = "off";
  return config;
}

// googletest makes a new fixture for each test, so every test has its own server on its own port,
// and no connection, tag or used-up limit carries over from the test before.
class ServerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps googletest from running the test's body, so the tests can use
  // server_ and client_ without a check for null.
  void SetUp() override { StartWith(TestConfig()); }

  // Returns void because the ASSERT macros leave the function with a plain return. The caller goes
  // on after such a failure, so nothing that needs the server may follow the call unchecked.
  void StartWith(const ServerConfig& config) {
    server_ = std::make_unique<Server>();
    std::string error;
    ASSERT_TRUE(server_->Start(config, error)) << error;
    // Made after Start, since with port 0 the number is not known before.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    // Ten seconds, well above the server's 1.5 s, so that a slow build shows the server's own
    // answer and not the client giving up.
    client_->set_read_timeout(10, 0);
  }

  // The picture the command writes for `csv` and `args`.
  std::string CommandPicture(const std::string& csv, std::vector<std::string> args, const std::string& extension) {
    // No --format is passed, so the extension in the output's name is what sets a PNG run apart
    // from a BMP run.
    const std::string input = scratch_.File("table.csv");
    const std::string output = scratch_.File("chart." + extension);
    WriteFile(input, csv);
    // `args` is the function's own copy, so adding to it leaves the test case as it was. The input
    // file comes last, as the command's positional argument.
    args.insert(args.end(), {"-q", "-o", output, input});
    const cli::testing_support::Outcome outcome = RunInProcess(args);
    // EXPECT and not ASSERT: this function returns a string, and a fatal assertion compiles only
    // where a plain return does. After a failed run the comparison in the caller fails too.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return ReadFile(output);
  }

  // Members go in reverse order: first the client, then the server, and last the directory, so
  // nothing still running loses its files.
  test_support::ScratchDir scratch_{"plotvane-serve-test"};
  std::unique_ptr<Server> server_;
  std::unique_ptr<httplib::Client> client_;
};

// For failure messages: the status if an answer came, otherwise the client's reason. A Result
// without an answer must not be dereferenced, hence the test first.
std::string Status(const httplib::Result& result) {
  return result ? std::to_string(result->status) : "no answer (" + httplib::to_string(result.error()) + ")";
}

struct ChartCase {
  std::string name;
  std::string method;  // GET or POST
  std::string target;
  std::string contentType;
  std::string body;
  std::string csv;  // the same table for the command
  std::vector<std::string> args;
};

// The fixture's SetUp runs for each parameter as well, so every case meets a freshly started
// server.
class ChartTest : public ServerTest, public ::testing::WithParamInterface<ChartCase> {};

// The expected picture is not stored anywhere: the command draws it in this process from the
// case's csv and args. A change to the drawing therefore needs no new reference files, but neither
// does this test notice it.
TEST_P(ChartTest, IsTheCommandsPictureByteForByte) {
  const ChartCase& c = GetParam();
  // The body and its type are used for a POST; a GET case leaves both empty.
  const httplib::Result result = c.method == "GET" ? client_->Get(c.target)
                                                   : client_->Post(c.target, c.body, c.contentType);
  // `result &&` has to come first: without an answer there is no status to read. The body is
  // printed because an error answer explains itself there.
  ASSERT_TRUE(result && result->status == 200) << Status(result) << (result ? result->body : "");
  // Compared as a prefix, since the target goes on with the query.
  const bool png = c.target.starts_with("/chart.png");
  EXPECT_EQ(result->get_header_value("Content-Type"), png ? "image/png" : "image/bmp");
  EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(result->body.size()));
  EXPECT_EQ(result->get_header_value("Cache-Control"), "public, max-age=86400");
  EXPECT_FALSE(result->get_header_value("ETag").empty());
  // EXPECT_TRUE over ==, because EXPECT_EQ would print both pictures' raw bytes on a mismatch.
  EXPECT_TRUE(result->body == CommandPicture(c.csv, c.args, png ? "png" : "bmp")) << "the pictures differ";
}

// The pairs also pin down how a request is read. In a query, %23eeeeee is #eeeeee and A%20b%2Bc is
// "A b+c". In JSON, a null cell is an empty cell, 1e3 is 1000, and the colors ["red", null,
// "#00f"] are the command's red,,#00f. The semicolon CSV keeps 12,5 as a decimal comma, and both
// sides get the same text.
INSTANTIATE_TEST_SUITE_P(
    Serve, ChartTest,
    ::testing::Values(
        ChartCase{"GetPngWithOptions", "GET",
                  "/chart.png?data=12,9.5,3;15,11,4;9,NA,2&type=overlap&title=Sales&x-title=Month&y-title=Units"
                  "&size=640x480&marker=diamond&background=%23eeeeee&colors=red,,navy&label-base=3",
                  "", "", "12,9.5,3\n15,11,4\n9,NA,2\n",
                  {"--type", "overlap", "--title", "Sales", "--x-title", "Month", "--y-title", "Units", "--size",
                   "640x480", "--marker", "diamond", "--background", "#eeeeee", "--colors", "red,,navy",
                   "--label-base", "3"}},
        ChartCase{"GetBmpWithAxisOptions", "GET",
                  "/chart.bmp?data=1,2;3,4;5,6;7,8&type=side&grid=4&y-step=5&label-step=2&title=A%20b%2Bc",
                  "", "", "1,2\n3,4\n5,6\n7,8\n",
                  {"--type", "side", "--grid", "4", "--y-step", "5", "--label-step", "2", "--title", "A b+c"}},
        ChartCase{"GetStackedWithColumns", "GET", "/chart.png?data=x,1,2,3;y,4,5,6&type=stacked&columns=2-",
                  "", "", "x,1,2,3\ny,4,5,6\n", {"--type", "stacked", "--columns", "2-"}},
        ChartCase{"PostCsvWithHeaderAndQueryOptions", "POST", "/chart.png?title=From%20CSV&size=400x300",
                  "text/csv", "month;sales;cost\n1;12,5;3\n2;15;4\n", "month;sales;cost\n1;12,5;3\n2;15;4\n",
                  {"--title", "From CSV", "--size", "400x300"}},
        ChartCase{"PostJsonWithOptions", "POST", "/chart.png", "application/json",
                  R"({"table": [[12, 9.5, 3], [15, 11, null], [1e3, -2, 0.1]],
                      "options": {"title": "Sales", "grid": 5, "colors": ["red", null, "#00f"]}})",
                  "12,9.5,3\n15,11,\n1000,-2,0.1\n", {"--title", "Sales", "--grid", "5", "--colors", "red,,#00f"}},
        // Texts longer than a string holds in itself, read when the chart is drawn.
        ChartCase{"GetLongTexts", "GET",
                  "/chart.bmp?data=1,2;3,4&title=A%20title%20longer%20than%20a%20short%20string"
                  "&x-title=Months%20of%20the%20year%20so%20far&y-title=Units%20sold%20in%20thousands",
                  "", "", "1,2\n3,4\n",
                  {"--title", "A title longer than a short string", "--x-title", "Months of the year so far",
                   "--y-title", "Units sold in thousands"}},
        ChartCase{"PostJsonAsBmp", "POST", "/chart.bmp?type=side", "application/json; charset=utf-8",
                  R"({"table": [["a", "b"], [1, 2], [3, 4]]})", "a,b\n1,2\n3,4\n", {"--type", "side"}}),
    CaseName());

// One request that must be refused. An empty contentType means that the test adds no such header.
struct ErrorCase {
  std::string name;
  std::string method;
  std::string target;
  std::string contentType;
  std::string body;
  int status;
  std::string message;  // a part of the error
  // The number expected in the JSON's "result" member, apart from the HTTP status: a picture that
  // is too large gives 413 with 2, a table with too many rows 413 with 1.
  int result;
};

class ErrorTest : public ServerTest, public ::testing::WithParamInterface<ErrorCase> {};

// The request is built by hand rather than with Get or Post, so that one path can send whatever
// method a case names, DELETE included.
TEST_P(ErrorTest, AnswersJsonWithTheCommandsMessage) {
  const ErrorCase& c = GetParam();
  httplib::Request request;
  request.method = c.method;
  request.path = c.target;
  request.body = c.body;
  if (!c.contentType.empty()) request.set_header("Content-Type", c.contentType);
  const httplib::Result result = client_->send(request);
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->status, c.status) << result->body;
  if (c.method != "HEAD") {
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    EXPECT_NE(result->body.find("\"error\":"), std::string::npos) << result->body;
    EXPECT_NE(result->body.find(c.message), std::string::npos) << result->body;
    // The closing brace is part of the searched text: it keeps 1 from matching a number such as
    // 10, and it makes "result" the last member of the object.
    EXPECT_NE(result->body.find("\"result\":" + std::to_string(c.result) + "}"), std::string::npos) << result->body;
  }
  // An error must not be kept by a cache, whereas a chart may be for a day (max-age=86400, 24 x
  // 3600 seconds).
  EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store");
  // One bad request never stops the server.
  const httplib::Result health = client_->Get("/health");
  // Checked after each refusal, through the same client, so a case that brings the server down
  // fails here under its own name.
  ASSERT_TRUE(health) << httplib::to_string(health.error());
  EXPECT_EQ(health->body, "ok\n");
}

// Each case crosses one limit or breaks one rule, so that its message can only have one cause.
// 1300x200 is too wide for 1200 but not too high for 1000, and the column list has 11 entries over
// a table of one cell. The messages name an option as the request does, without the command's
// dashes; a value keeps its own, as '--dot' shows.
INSTANTIATE_TEST_SUITE_P(
    Serve, ErrorTest,
    ::testing::Values(
        ErrorCase{"NoTable", "GET", "/chart.png?title=x", "", "", 400, "no table", 1},
        ErrorCase{"TextInTable", "GET", "/chart.png?data=1,2;3,abc", "", "", 400,
                  "the table, line 2, column 2: 'abc' is not a number", 1},
        ErrorCase{"MistypedOption", "GET", "/chart.png?data=1&tilte=x", "", "", 400,
                  "unknown option 'tilte' (did you mean title?)", 1},
        ErrorCase{"BadOptionValue", "GET", "/chart.png?data=1&grid=101", "", "", 400,
                  "option 'grid' expects a whole number from 0 to 100, not '101'", 1},
        // The value as it was given, its dashes kept: only the option is named in the request's words.
        ErrorCase{"BadValueWithDashes", "GET", "/chart.png?data=1&marker=--dot", "", "", 400,
                  "option 'marker' expects none, triangle, square, circle, diamond or 0, 1, 2, 4, 8, not '--dot'", 1},
        ErrorCase{"NulInTitle", "GET", "/chart.png?data=1&title=a%00b", "", "", 400,
                  "option 'title' holds a NUL character", 1},
        ErrorCase{"ColumnListLongerThanAnyChart", "GET", "/chart.png?data=1&columns=1,2,3,4,5,6,7,8,9,10,11", "", "",
                  400, "option 'columns': the column list has 11 entries", 1},
        ErrorCase{"ColumnPastTheTable", "GET", "/chart.png?data=1,2&columns=3", "", "", 400,
                  "the table: no column 3 (columns): the widest row has 2 cells", 1},
        ErrorCase{"OutputFromQuery", "GET", "/chart.png?data=1&output=%2Ftmp%2Fx.bmp", "", "", 400,
                  "option 'output' is the command's own", 1},
        ErrorCase{"FormatFromQuery", "GET", "/chart.bmp?data=1&format=png", "", "", 400,
                  "option 'format' is the command's own", 1},
        // Any option of the command's but the chart's is refused before it is parsed.
        ErrorCase{"ProcessOptionFromQuery", "GET", "/chart.png?data=1&jobs=1024", "", "", 400,
                  "option 'jobs' is the command's own", 1},
        ErrorCase{"HelpFromQuery", "GET", "/chart.png?data=1&help=", "", "", 400, "option 'help' is the command's own",
                  1},
        ErrorCase{"ShortOptionName", "GET", "/chart.png?data=1&o=x", "", "", 400, "unknown option 'o'", 1},
        ErrorCase{"DashedOptionName", "GET", "/chart.png?data=1&-o=x", "", "", 400, "unknown option '-o'", 1},
        ErrorCase{"PictureBeyondTheLimit", "GET", "/chart.png?data=1&size=1300x200", "", "", 413,
                  "the picture of 1300x200 pixels is larger than this server's 1200x1000", 2},
        ErrorCase{"RowsBeyondTheLimit", "POST", "/chart.png", "text/csv",
                  [] {
                    // 501 lines of two bytes are 1002 bytes: one row over the limit of 500 but far
                    // below the body's 65536, so it is the row count that refuses the table.
                    std::string rows;
                    for (int i = 0; i < 501; ++i) rows += "1\n";
                    return rows;
                  }(),
                  413, "the table has 501 rows, more than this server's 500", 1},
        ErrorCase{"UnknownPath", "GET", "/chart.gif", "", "", 404, "no such page: /chart.gif", 1},
        ErrorCase{"DeleteChart", "DELETE", "/chart.png", "", "", 405, "method DELETE is not allowed", 1},
        ErrorCase{"PostHealth", "POST", "/health", "text/plain", "x", 405, "method POST is not allowed", 1},
        ErrorCase{"OtherBodyType", "POST", "/chart.png", "application/x-www-form-urlencoded", "data=1", 415,
                  "text/csv or application/json", 1},
        ErrorCase{"MalformedJson", "POST", "/chart.png", "application/json", "{\"table\": [[1, 2]", 400,
                  "the body is not JSON", 1},
        ErrorCase{"JsonNumberBeyondADouble", "POST", "/chart.png", "application/json", "{\"table\": [[1e400]]}",
                  400, "the body is not JSON", 1},
        ErrorCase{"JsonWithoutTable", "POST", "/chart.png", "application/json", "{\"options\": {}}", 400,
                  "no table", 1},
        ErrorCase{"JsonCellAnObject", "POST", "/chart.png", "application/json", "{\"table\": [[1, {}]]}", 400,
                  "holds a cell that is not a number, a string or null", 1},
        ErrorCase{"JsonRowNotAnArray", "POST", "/chart.png", "application/json", "{\"table\": [1, 2]}", 400,
                  "is not an array", 1},
        ErrorCase{"JsonOptionAnObject", "POST", "/chart.png", "application/json",
                  "{\"table\": [[1]], \"options\": {\"title\": {}}}", 400, "option 'title' is not a string", 1},
        ErrorCase{"JsonRefusedOption", "POST", "/chart.png", "application/json",
                  "{\"table\": [[1]], \"options\": {\"output-dir\": \"/tmp\"}}", 400,
                  "option 'output-dir' is the command's own", 1},
        ErrorCase{"PlainTextBody", "POST", "/chart.png", "text/plain", "1,2,3\n", 415,
                  "the body is text/csv or application/json, not 'text/plain'", 1},
        ErrorCase{"TableInQueryAndBody", "POST", "/chart.png?data=1,2", "text/csv", "3,4\n", 400,
                  "the table comes once: as data= or as the body, not both", 1},
        ErrorCase{"JsonTitleNotText", "POST", "/chart.png", "application/json",
                  "{\"table\": [[1]], \"options\": {\"title\": true}}", 400, "option 'title' is not a string", 1},
        ErrorCase{"JsonTitleANumber", "POST", "/chart.png", "application/json",
                  "{\"table\": [[1]], \"options\": {\"x-title\": 5}}", 400, "option 'x-title' is not a string", 1},
        ErrorCase{"JsonSwitch", "POST", "/chart.png", "application/json",
                  "{\"table\": [[1]], \"options\": {\"grid\": false}}", 400, "option 'grid' is not a string, number", 1},
        ErrorCase{"JsonOptionMessageNamesTheMember", "POST", "/chart.png", "application/json",
                  "{\"table\": [[1]], \"options\": {\"size\": \"big\"}}", 400, "option 'size' expects", 1},
        ErrorCase{"InvalidUtf8InMessage", "GET", "/chart.png?data=1,%FF%FE", "", "", 400, "is not a number", 1}),
    CaseName());

// The page's files are fetched as a browser would fetch them. The policy is compared with the
// server's own constant, and the texts are searched for addresses of other hosts.
TEST_F(ServerTest, ServesTheHealthAndThePageWithAStrictPolicy) {
  const httplib::Result health = client_->Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok\n");
  for (const char* path : {"/", "/app.js", "/style.css"}) {
    // Names the path in a failure's message, which would otherwise not tell which of the three it
    // was.
    SCOPED_TRACE(path);
    const httplib::Result page = client_->Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), kPagePolicy);
    EXPECT_EQ(page->get_header_value("Content-Length"), std::to_string(page->body.size()));
    // Nothing from elsewhere: no scripts, styles or fonts by URL.
    EXPECT_EQ(page->body.find("http://"), std::string::npos);
    EXPECT_EQ(page->body.find("https://"), std::string::npos);
    // An address that starts with // takes the page's scheme, so the two searches above would miss
    // it.
    EXPECT_EQ(page->body.find("//cdn"), std::string::npos);
  }
  EXPECT_NE(client_->Get("/")->get_header_value("Content-Type").find("text/html"), std::string::npos);
  // The loop compares the header with the constant and would pass with a weaker one. This line
  // holds the constant itself to refusing whatever it does not list.
  EXPECT_NE(std::string(kPagePolicy).find("default-src 'none'"), std::string::npos);
}

// The tag has to depend on the whole request: the same URL gives it again, while another title
// alone changes it. A tag that missed an option would leave browsers showing an old chart.
TEST_F(ServerTest, TheSameUrlHasTheSameTagAndAnUnchangedChartIsNotSentAgain) {
  const httplib::Result first = client_->Get("/chart.png?data=1,2,3&title=a");
  const httplib::Result again = client_->Get("/chart.png?data=1,2,3&title=a");
  const httplib::Result other = client_->Get("/chart.png?data=1,2,3&title=b");
  ASSERT_TRUE(first && again && other);
  const std::string tag = first->get_header_value("ETag");
  EXPECT_EQ(again->get_header_value("ETag"), tag);
  EXPECT_NE(other->get_header_value("ETag"), tag);
  // The client sends back the tag it holds. It matches, so the answer is a 304 without a picture.
  const httplib::Result unchanged = client_->Get("/chart.png?data=1,2,3&title=a", {{"If-None-Match", tag}});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->status, 304);
  EXPECT_TRUE(unchanged->body.empty());
  // The tag of title=a is sent for title=b. It does not match, so the chart is sent in full.
  const httplib::Result changed = client_->Get("/chart.png?data=1,2,3&title=b", {{"If-None-Match", tag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);

  // Only the 200 answer's own length may be sent: a 304 has none.
  RawConnection raw(server_->Port());
  // Sent over a raw socket so that the headers can be searched just as they came over the wire.
  ASSERT_TRUE(raw.Send("GET /chart.png?data=1,2,3&title=a HTTP/1.1\r\nHost: x\r\nIf-None-Match: " + tag +
                       "\r\n\r\n"));
  const std::string answer = raw.Receive(5s);
  EXPECT_EQ(StatusOf(answer), 304) << answer;
  EXPECT_EQ(answer.find("Content-Length"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("Transfer-Encoding"), std::string::npos) << answer;
  EXPECT_NE(answer.find("ETag: " + tag), std::string::npos) << answer;
}

// A request that would fail is answered with its error, whatever tag it holds.
TEST_F(ServerTest, AnyTagIsJudgedOnlyForAChartThatWouldBeDrawn) {
  // Three different reasons to fail: a cell that is not a number, a size beyond 1200x1000, and no
  // table at all.
  for (const char* target : {"/chart.png?data=1,abc", "/chart.png?data=1&size=9000x9000", "/chart.png?title=x"}) {
    SCOPED_TRACE(target);
    // In HTTP, If-None-Match: * matches whatever the resource currently holds. A server that
    // looked at the tag before the request would answer 304 even for these.
    const httplib::Result result = client_->Get(target, {{"If-None-Match", "*"}});
    ASSERT_TRUE(result);
    EXPECT_GE(result->status, 400);
  }
  // The same header on a valid request: there is a chart to match, so 304 is right.
  const httplib::Result good = client_->Get("/chart.png?data=1,2", {{"If-None-Match", "*"}});
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 304);
}

// An empty POST carries no table: the query's is drawn, as for a GET.
TEST_F(ServerTest, AnEmptyPostDrawsTheQuerysTable) {
  // A raw socket gives exact control of the headers: Content-Length: 0 and no Content-Type. An
  // empty body must not be refused for lacking a type, as a body of an unsupported type is with
  // 415.
  RawConnection raw(server_->Port());
  ASSERT_TRUE(raw.Send("POST /chart.bmp?data=1,2,3 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(StatusOf(raw.Receive(5s)), 200);
}

// `request` is sent byte for byte, since an HTTP client library would refuse to write, or would
// tidy up, most of these. `status` is that of the first answer.
struct FramingCase {
  std::string name;
  std::string request;
  int status;
};

class FramingTest : public ServerTest, public ::testing::WithParamInterface<FramingCase> {};

// Framing a proxy in front may read otherwise is refused and the connection closed:
// nothing after it is taken as a request of its own.
TEST_P(FramingTest, IsRefusedAndTheConnectionClosed) {
  RawConnection raw(server_->Port());
  ASSERT_TRUE(raw.Send(GetParam().request));
  std::string answer = raw.Receive(5s, false);
  EXPECT_EQ(StatusOf(answer), GetParam().status) << answer;
  // The first status alone is not enough: a second answer could follow in the same text. In
  // TwoLengths, the first length ends the body after "1,2\n" and makes the GET behind it a request
  // of its own; by the second length the GET is part of the body.
  EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << "a smuggled request was answered: " << answer;
  // Either sign will do: the connection seen closed, or the header that announces it.
  EXPECT_TRUE(raw.ClosedWithin(3s) || answer.find("Connection: close") != std::string::npos);
}

// Two lengths are refused even when they agree, and a length next to chunked is refused as
// ambiguous, all with 400. Chunked alone is clear framing but declares no size, hence 411. POST to
// /health without a length gets 405, not 411: there the method is judged before the missing
// length.
INSTANTIATE_TEST_SUITE_P(
    Serve, FramingTest,
    ::testing::Values(
        FramingCase{"TwoLengths",
                    "POST /chart.bmp HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nContent-Length: 4\r\n"
                    "Content-Length: 40\r\n\r\n1,2\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n",
                    400},
        FramingCase{"TheSameLengthTwice",
                    "POST /chart.bmp HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nContent-Length: 4\r\n"
                    "Content-Length: 4\r\n\r\n1,2\n",
                    400},
        FramingCase{"LengthAndChunked",
                    "POST /chart.bmp HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nContent-Length: 4\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n4\r\n1,2\n\r\n0\r\n\r\n",
                    400},
        FramingCase{"ChunkedAlone",
                    "POST /chart.bmp HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n4\r\n1,2\n\r\n0\r\n\r\n",
                    411},
        FramingCase{"ChunkedGet", "GET /health HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                    411},
        FramingCase{"SpaceBeforeTheHostsColon", "GET /health HTTP/1.1\r\nHost : x\r\n\r\n", 400},
        FramingCase{"SpaceBeforeAColon", "GET /health HTTP/1.1\r\nHost: x\r\nAccept : y\r\n\r\n", 400},
        FramingCase{"TabBeforeAColon", "GET /health HTTP/1.1\r\nHost: x\r\nAccept\t: y\r\n\r\n", 400},
        FramingCase{"NoHost", "GET /health HTTP/1.1\r\n\r\n", 400},
        FramingCase{"PostToHealthWithoutALength", "POST /health HTTP/1.1\r\nHost: x\r\n\r\n", 405}),
    CaseName());

// The first row has 4 cells and a side-by-side chart draws 2, so the command would warn. The chart
// is still drawn, and the warning must not turn the answer into an error.
TEST_F(ServerTest, TheCommandsWarningsComeAsHeaders) {
  const httplib::Result result = client_->Get("/chart.png?data=1,2,3,4;5,6&type=side");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  std::string warnings;
  // A header may come several times, once for each warning, so they are read by index and joined,
  // and the search does not depend on their order.
  for (std::size_t i = 0; i < result->get_header_value_count("X-Plotvane-Warning"); ++i) {
    warnings += result->get_header_value("X-Plotvane-Warning", i) + "\n";
  }
  EXPECT_NE(warnings.find("the table has 4 columns; a side-by-side chart draws only the first 2"), std::string::npos)
      << warnings;
}

// The core's warnings reach every way in: they name no command-line flag, which a
// URL could not set anyway.
TEST_F(ServerTest, TheCutLabelsWarningNamesNoFlag) {
  // One row and 299 more make 300: within the 500 rows allowed, but too many for the labels to be
  // drawn whole. The query stays near 600 bytes, far below the header limit.
  std::string data = "1";
  for (int i = 0; i < 299; ++i) data += ";1";
  const httplib::Result result = client_->Get("/chart.bmp?data=" + data);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  const std::string warning = result->get_header_value("X-Plotvane-Warning");
  EXPECT_NE(warning.find("the category labels are cut to their middle digits"), std::string::npos) << warning;
  // Two dashes would be the start of a flag's name.
  EXPECT_EQ(warning.find("--"), std::string::npos) << warning;
}

// HTTP lets a HEAD answer give the length that the GET's body would have, without sending the
// body. The real GET is fetched to compare with.
TEST_F(ServerTest, AHeadRequestHasTheHeadersOfItsGet) {
  const httplib::Result get = client_->Get("/chart.png?data=1,2,3");
  const httplib::Result head = client_->Head("/chart.png?data=1,2,3");
  ASSERT_TRUE(get && head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(get->body.size()));
}

// The declared 100000000 bytes are far beyond the 65536 allowed, and only 4 of them are sent. A
// server that waited for the rest would not answer before its timeout.
TEST_F(ServerTest, ABodyBeyondTheLimitIsRefusedFromItsLengthBeforeItIsSent) {
  RawConnection connection(server_->Port());
  ASSERT_TRUE(connection.connected());
  // Only the headers: the answer must come without the body.
  ASSERT_TRUE(connection.Send("POST /chart.png HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\n"
                              "Content-Length: 100000000\r\n\r\n1,2\n"));
  const std::string answer = connection.Receive(5s);
  EXPECT_EQ(StatusOf(answer), 413) << answer;
  // The connection cannot be used again: bytes of the refused body may still arrive and would be
  // read as the next request.
  EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  // The early refusal must carry the protective headers as well, though it is given before the
  // body has been read.
  EXPECT_NE(answer.find("X-Content-Type-Options: nosniff"), std::string::npos) << answer;
  EXPECT_TRUE(connection.ClosedWithin(5s));
}

// Without a length the server cannot judge the body's size before reading it, so it asks for one
// with 411.
TEST_F(ServerTest, APostWithoutALengthIsRefused) {
  RawConnection connection(server_->Port());
  ASSERT_TRUE(connection.Send("POST /chart.png HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\n\r\n"));
  EXPECT_EQ(StatusOf(connection.Receive(5s)), 411);
}

TEST_F(ServerTest, ABodyWithinTheLimitIsRead) {
  std::string csv;
  while (csv.size() < (60u << 10)) csv += "1.5,2.25,3.125\n";
  // A line is 15 bytes, so the last line end at or before position 1000 is at 989. The cut keeps
  // 990 bytes, 66 whole rows, and no half row whose last number would be short.
  csv = csv.substr(0, csv.rfind('\n', 1000) + 1);  // within the row limit
  const httplib::Result result = client_->Post("/chart.png", csv, "text/csv");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
}

// The limit is tried from both sides and at two distances: 7000 letters fit in 8192 bytes, 8300 do
// not, and 40000 are far beyond.
TEST_F(ServerTest, HeadersBeyondTheLimitAreRefusedAndWithinItAnswered) {
  const std::string within = "/chart.png?data=1&title=" + std::string(7000, 'a');
  const httplib::Result small = client_->Get(within);
  ASSERT_TRUE(small) << httplib::to_string(small.error());
  EXPECT_EQ(small->status, 200);
  // Just beyond the 8 KiB: the server's own answer.
  for (const auto& [target, headers] :
       {std::pair<std::string, httplib::Headers>{"/chart.png?data=1&title=" + std::string(8300, 'a'), {}},
        std::pair<std::string, httplib::Headers>{"/health", {{"X-Filler", std::string(8300, 'b')}}}}) {
    // The address and the header fields count against the same limit, so a long title and a long
    // X-Filler get the same answer.
    const httplib::Result beyond = client_->Get(target, headers);
    ASSERT_TRUE(beyond) << httplib::to_string(beyond.error());
    EXPECT_EQ(beyond->status, 431);
    EXPECT_NE(beyond->body.find("are longer than this server's 8192"), std::string::npos) << beyond->body;
  }

  RawConnection longUrl(server_->Port());
  // This far beyond the limit the test takes either fitting status and does not look at the text.
  // What matters is that an answer comes at all.
  ASSERT_TRUE(longUrl.Send("GET /chart.png?data=1&title=" + std::string(40000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  const int urlStatus = StatusOf(longUrl.Receive(5s));
  EXPECT_TRUE(urlStatus == 414 || urlStatus == 431) << urlStatus;

  RawConnection longHeader(server_->Port());
  ASSERT_TRUE(longHeader.Send("GET /health HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(40000, 'b') + "\r\n\r\n"));
  const int headerStatus = StatusOf(longHeader.Receive(5s));
  EXPECT_TRUE(headerStatus == 413 || headerStatus == 431) << headerStatus;
}

// The request is 246 bytes. At one byte every 50 ms it would need over 12 s, so a server that
// timed only the gaps between bytes would let it go through.
TEST_F(ServerTest, AClientThatTricklesIsDropped) {
  RawConnection slow(server_->Port());
  ASSERT_TRUE(slow.connected());
  const std::string request = "GET /health HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(200, 'p') + "\r\n\r\n";
  // A byte every 50 ms: well within the daemon's idle timeout, far beyond the
  // request's 1.5 s.
  const auto start = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  // Sending stops at the first failure, which is one way to notice that the server has closed the
  // connection; the check inside the loop is the other.
  while (sent < request.size() && slow.Send(request.substr(sent, 1))) {
    ++sent;
    // Also the pause between two bytes: it waits up to 50 ms for the close.
    if (slow.ClosedWithin(50ms)) break;
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(sent, request.size()) << "the whole request went through";
  // 100 ms less than the timeout, because the connection was opened before `start` was taken and
  // the server's clock may have begun earlier.
  EXPECT_GE(took, 1400ms);
  EXPECT_LT(took, 5s);
  // Others are served all the while.
  EXPECT_EQ(client_->Get("/health")->status, 200);
}

TEST_F(ServerTest, AnIdleConnectionIsClosedAfterTheTimeout) {
  RawConnection idle(server_->Port());
  ASSERT_TRUE(idle.connected());
  // Half a second is well inside the 1.5 s, so the connection must still be open. The next line
  // then allows 3 s more for the close.
  EXPECT_FALSE(idle.ClosedWithin(500ms));
  EXPECT_TRUE(idle.ClosedWithin(3s));
}

// One answer fetched alone is the reference. Then 12 threads ask 8 times each, and all 96 pictures
// must equal it, which would fail if drawings running side by side shared any state.
TEST_F(ServerTest, AnswersManyConnectionsAtOnce) {
  const std::string target = "/chart.png?data=3,1,4;1,5,9;2,6,5;3,5,8&title=Pi";
  const httplib::Result reference = client_->Get(target);
  ASSERT_TRUE(reference && reference->status == 200);
  // The threads only count their successes. The one check comes after the join, on the test's own
  // thread, and a missing answer shows as a lower total.
  std::atomic<int> right{0};
  std::vector<std::thread> clients;
  constexpr int kClients = 12;  // within the connection limit
  constexpr int kEach = 8;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      // A client for each thread: a single shared one would send its requests one after another
      // and nothing would overlap.
      httplib::Client client("127.0.0.1", server_->Port());
      // The eight requests of a thread go over one connection, so the reuse of connections is
      // tried as well.
      client.set_keep_alive(true);
      client.set_read_timeout(10, 0);
      for (int n = 0; n < kEach; ++n) {
        const httplib::Result result = client.Get(target);
        if (result && result->status == 200 && result->body == reference->body) ++right;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(right.load(), kClients * kEach);
}

// At the limit the server stops accepting instead of refusing. The client behind the limit sees no
// error, only a wait.
TEST_F(ServerTest, ConnectionsBeyondTheLimitWaitToBeAccepted) {
  std::vector<std::unique_ptr<RawConnection>> held;
  for (unsigned i = 0; i < TestConfig().maxConnections; ++i) {
    held.push_back(std::make_unique<RawConnection>(server_->Port()));
    ASSERT_TRUE(held.back()->connected());
  }
  std::this_thread::sleep_for(100ms);  // accepted by now
  // This connects although the server has not accepted it: the system completes the handshake and
  // keeps the connection, and the bytes sent, until the server takes it.
  RawConnection extra(server_->Port());
  ASSERT_TRUE(extra.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  // 400 ms, with the 100 ms slept before, stays below the idle timeout of 1.5 s. With a longer
  // wait the held connections would time out and the extra one would rightly be answered.
  EXPECT_EQ(extra.Receive(400ms), "") << "answered beyond the connection limit";
  // Closing the held connections makes room. The request sent before is then answered without
  // being sent again.
  held.clear();
  EXPECT_EQ(StatusOf(extra.Receive(5s)), 200);
}

// Stops while the daemon's threads take the listening socket in and out of their
// polling at the connection limit: the HTTP library once raced its own threads there
// and stopped the process ("Failed to remove listen FD from epoll set").
TEST(ServerStop, AtTheConnectionLimitEndsCleanlyEveryTime) {
  ServerConfig config = TestConfig();
  config.threads = 8;  // four threads moving bytes
  config.maxConnections = 4;
  // A race shows itself only now and then, hence many rounds, each with a server of its own.
  for (int round = 0; round < 40; ++round) {
    Server server;
    std::string error;
    ASSERT_TRUE(server.Start(config, error)) << error;
    std::vector<std::unique_ptr<RawConnection>> held;
    // Six clients for four places: two are left waiting, so the server is at its limit when the
    // stop comes.
    for (int i = 0; i < 6; ++i) held.push_back(std::make_unique<RawConnection>(server.Port()));
    // In even rounds four of the six close just before Stop, which lets the server begin to accept
    // again at that very moment. In odd rounds all six stay.
    if (round % 2 == 0) held.resize(2);  // some leave as the stop begins
    // There is nothing to compare afterwards: the test passes if Stop returns and the process is
    // still alive.
    server.Stop();
  }
}

// The length is given for the first text because it contains zero bytes, at which a plain C string
// would end.
TEST_F(ServerTest, GarbageIsAnsweredOrDroppedAndTheServerGoesOn) {
  for (const std::string& junk : {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
                                  std::string("GET\r\n\r\n"), std::string("GET / HTTP/9.9\r\n\r\n"),
                                  std::string("POST /chart.png HTTP/1.1\r\nContent-Length: -5\r\n\r\n")}) {
    RawConnection bad(server_->Port());
    ASSERT_TRUE(bad.Send(junk));
    const std::string answer = bad.Receive(3s);
    // Closing without a word is as good as an error status. What is ruled out is an answer that
    // takes the bytes for a good request.
    if (!answer.empty()) {
      EXPECT_GE(StatusOf(answer), 400) << answer;
    }
  }
  EXPECT_EQ(client_->Get("/health")->status, 200);
}

// With the address space nearly used up, a picture the limits allow cannot be had:
// the chart fails as a library call fails (result 3); the answer is a 500 and the
// server goes on.
TEST_F(ServerTest, AChartThatCannotBeDrawnIsA500AndTheServerGoesOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any limit leaves";
#endif
  // Opened and used before the memory is limited, so that only the chart's own request runs under
  // the limit and not the setting up of a connection.
  RawConnection connection(server_->Port());
  ASSERT_TRUE(connection.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(StatusOf(connection.Receive(5s)), 200);  // accepted and kept alive
  // The first number in statm is the process's whole address space in pages, the same quantity
  // that RLIMIT_AS limits. Times the page size it gives the bytes in use now.
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  ASSERT_NE(statm, nullptr);
  unsigned long pages = 0;
  const int read = std::fscanf(statm, "%lu", &pages);
  std::fclose(statm);
  ASSERT_EQ(read, 1);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
  // A copy, so the hard limit stays as it was. Only the soft limit is lowered, and a process may
  // raise that again up to the hard one without privileges.
  rlimit tight = saved;
  // Room for the request and its answer, not for the largest picture the server allows
  // (1200x1000: 3.4 MiB, twice).
  tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (2 << 20);
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
  // The result is kept and checked only after the old limit is back. An ASSERT here would leave
  // the test early, with the process still short of memory for all the tests that follow.
  const bool sent = connection.Send("GET /chart.bmp?data=1,2,3&size=1200x1000 HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string answer = connection.Receive(5s);
  // The answer can come in pieces. Up to 50 further reads of 100 ms, 5 s in all, collect it until
  // the "}" and line end that close the JSON.
  for (int i = 0; i < 50 && answer.find("}\n") == std::string::npos; ++i) answer += connection.Receive(100ms, false);
  ::setrlimit(RLIMIT_AS, &saved);
  ASSERT_TRUE(sent);
  EXPECT_EQ(StatusOf(answer), 500) << answer;
  EXPECT_NE(answer.find("(result 3, out of memory)"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"result\":3}"), std::string::npos) << answer;
  // With the limit lifted, the same server draws again: the failed chart must not have left
  // anything broken behind.
  const httplib::Result after = client_->Get("/chart.png?data=1,2,3");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

// The request is held half sent: its headers are in, its body is not. Stop is called in that
// state, and the body follows later.
TEST_F(ServerTest, StopAnswersTheRequestInFlightAndAcceptsNoMore) {
  RawConnection inFlight(server_->Port());
  const std::string body = "1,2,3\n4,5,6\n";
  ASSERT_TRUE(inFlight.Send("POST /chart.png HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n"));
  // Gives the server time to read the headers, so that the request counts as begun when the stop
  // comes.
  std::this_thread::sleep_for(100ms);
  // On a thread of its own, because Stop waits for the request in flight, whose body this thread
  // has yet to send.
  std::thread stopper([&] { server_->Stop(); });
  std::this_thread::sleep_for(200ms);
  RawConnection late(server_->Port());
  // Both outcomes are right: the connection is refused, or it is made and nothing comes back.
  EXPECT_FALSE(late.connected() && late.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n") &&
               !late.Receive(300ms).empty())
      << "a new connection was answered while stopping";
  // The body follows about 600 ms after the headers at the latest, counting the sleeps and the
  // wait above. That is inside the request's 1.5 s, so the timeout plays no part.
  ASSERT_TRUE(inFlight.Send(body));
  const std::string answer = inFlight.Receive(5s);
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  // Tells the client not to send another request on a connection that is about to go.
  EXPECT_NE(answer.find("Connection: close"), std::string::npos);
  stopper.join();
}

// The answer's timeout counts silence, not the whole: a client reading steadily, for
// longer than the timeout in all, gets every byte.
TEST_F(ServerTest, ASlowButSteadyReaderGetsTheWholeAnswer) {
  const std::string target = "/chart.bmp?data=1,2,3&size=1200x1000";
  const httplib::Result expected = client_->Get(target);
  ASSERT_TRUE(expected && expected->status == 200);
  RawConnection slow(server_->Port());
  // Connection: close makes the end of the answer the end of the connection, so the reader need
  // not work out the length.
  ASSERT_TRUE(slow.Send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  const auto start = std::chrono::steady_clock::now();
  const std::string answer = slow.ReadSlowly(SIZE_MAX, 1'200'000, 20s);
  // Makes sure that the reading did last longer than the 1.5 s timeout. A faster read would pass
  // without having tried anything.
  EXPECT_GT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(StatusOf(answer), 200);
  const std::size_t end = answer.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  // 4 is the length of the blank line, "\r\n\r\n", that ends the headers; what follows is the
  // body. The sizes are compared, so a cut answer is seen.
  EXPECT_EQ(answer.size() - end - 4, expected->body.size());
}

// Drawing never holds up /health or the page: they are answered while every worker
// draws.
TEST(ServerWorkers, HealthIsAnsweredWhileEveryWorkerDraws) {
  ServerConfig config = TestConfig();
  // With one worker, one chart is enough to occupy them all, and the three behind it keep the
  // worker busy while /health is asked.
  config.threads = 1;
  config.limits.maxWidth = 4096;
  config.limits.maxHeight = 4096;
  // The last of the queued charts may wait longer than the usual 1.5 s, and must not be dropped
  // for that.
  config.timeout = 10s;
  config.idleTimeout = 10s;
  Server server;
  std::string error;
  ASSERT_TRUE(server.Start(config, error)) << error;
  std::vector<std::unique_ptr<RawConnection>> drawing;
  for (int i = 0; i < 4; ++i) {
    drawing.push_back(std::make_unique<RawConnection>(server.Port()));
    ASSERT_TRUE(drawing.back()->Send("GET /chart.png?data=1,2,3;4,5,6&size=4096x4096&title=" + std::to_string(i) +
                                     " HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  // Time for the requests to arrive and the drawing to begin.
  std::this_thread::sleep_for(50ms);
  std::vector<std::chrono::steady_clock::duration> waits;
  for (int i = 0; i < 5; ++i) {
    // A new connection for each try, so that accepting it is tried too. It is opened before the
    // clock starts; what is measured is the request and its answer.
    RawConnection health(server.Port());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(health.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(StatusOf(health.Receive(10s)), 200);
    waits.push_back(std::chrono::steady_clock::now() - start);
  }
  std::sort(waits.begin(), waits.end());
  // The middle of the five sorted waits, index 2. Up to two slow ones, from a busy machine, do not
  // fail the test, while a /health that queued behind the drawing would slow them all.
  EXPECT_LT(waits[waits.size() / 2], 250ms) << "the median wait for /health";
  for (auto& connection : drawing) EXPECT_EQ(StatusOf(connection->Receive(30s)), 200);
}

// A stop waits for the requests in flight up to the timeout, then answers what is
// still queued at once (503) instead of drawing it all.
TEST(ServerWorkers, AStopDoesNotOutlastItsTimeoutByTheQueue) {
  ServerConfig config = TestConfig();
  config.threads = 1;
  config.limits.maxWidth = 4096;
  config.limits.maxHeight = 4096;
  config.timeout = 500ms;
  // Above the usual 16, so that all 48 connections are accepted and their charts queue at the
  // worker, not in front of the server.
  config.maxConnections = 64;
  config.maxClientConnections = 64;
  Server server;
  std::string error;
  ASSERT_TRUE(server.Start(config, error)) << error;
  // One chart's time on this build and machine (a sanitizer's is many times a plain
  // build's): the stop may finish the chart being drawn, not the 48 queued behind it.
  const auto before = std::chrono::steady_clock::now();
  {
    RawConnection one(server.Port());
    ASSERT_TRUE(one.Send("GET /chart.png?data=1,2,3;4,5,6&size=4096x4096&title=one HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(StatusOf(one.Receive(60s)), 200);
  }
  // The time of a whole request, connecting included, so it is if anything a little long, which is
  // the careful side for the bound below.
  const auto oneChart = std::chrono::steady_clock::now() - before;
  std::vector<std::unique_ptr<RawConnection>> queued;
  for (int i = 0; i < 48; ++i) {
    queued.push_back(std::make_unique<RawConnection>(server.Port()));
    ASSERT_TRUE(queued.back()->Send("GET /chart.png?data=1,2,3;4,5,6&size=4096x4096&title=" + std::to_string(i) +
                                    " HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  server.Stop();
  // If a chart takes 200 ms, the bound is 500 + 4 x 200 + 500 = 1800 ms, while drawing all 48
  // would take 9.6 s. It grows with the chart's time, so a slow build does not fail it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, config.timeout + 4 * oneChart + 500ms);
  int answered = 0;
  for (auto& connection : queued) {
    const int status = StatusOf(connection->Receive(1s));
    // 200 is a chart finished in time, 503 one given up, and 0 a connection that closed without an
    // answer.
    EXPECT_TRUE(status == 200 || status == 503 || status == 0) << status;
    answered += status != 0;
  }
  // Keeps the loop above from passing on silence alone: at least one client must have had a real
  // answer.
  EXPECT_GT(answered, 0);
}

// Charts asked for by clients that closed their connections while they waited are not
// drawn: they do not hold up the charts of those still there.
TEST(ServerWorkers, ChartsOfClientsThatLeftAreNotDrawn) {
  test_support::ScratchDir scratch{"plotvane-serve-left"};
  ServerConfig config = TestConfig();
  config.threads = 1;
  config.limits.maxWidth = 4096;
  config.limits.maxHeight = 4096;
  // The clients are gone and cannot say what became of their charts, so the log is the witness
  // here.
  config.accessLog = scratch.File("access.log");
  {
    Server server;
    std::string error;
    ASSERT_TRUE(server.Start(config, error)) << error;
    {
      // Lives in an inner block: its end closes all ten connections while most of the charts still
      // wait for the one worker.
      std::vector<std::unique_ptr<RawConnection>> leaving;
      for (int i = 0; i < 10; ++i) {
        leaving.push_back(std::make_unique<RawConnection>(server.Port()));
        ASSERT_TRUE(leaving.back()->Send("GET /chart.bmp?data=1,2,3&size=4096x4096&title=" + std::to_string(i) +
                                         " HTTP/1.1\r\nHost: x\r\n\r\n"));
      }
      // Lets the requests arrive first. A client that left before its request was read would never
      // have asked for a chart.
      std::this_thread::sleep_for(50ms);
    }
    httplib::Client client("127.0.0.1", server.Port());
    client.set_read_timeout(30, 0);
    // A PNG, whereas the abandoned charts were BMPs, so that the count over the log below does not
    // include this one.
    const httplib::Result after = client.Get("/chart.png?data=1,2,3");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    // Stopped before the log is read, so that the lines of the abandoned requests are in it.
    server.Stop();
  }
  const std::string log = ReadFile(config.accessLog);
  int drawn = 0;
  for (std::size_t at = log.find("/chart.bmp query="); at != std::string::npos;
       at = log.find("/chart.bmp query=", at + 1)) {
    // `at` stands on the path. The first space after it ends the path, the second ends query=N,
    // and the four characters behind that are the status with its space. "200 " counts as drawn,
    // and the comparison adds 1 or 0.
    drawn += log.compare(log.find(' ', log.find(' ', at) + 1) + 1, 4, "200 ") == 0;
  }
  // Two of the ten are allowed, for charts begun before their clients were gone.
  EXPECT_LE(drawn, 2) << log;
}

// Clients that do not read hold their answers, within the memory budget: beyond it a
// request waits, then gets 503, and /health is still answered.
TEST(ServerBudget, ClientsThatDoNotReadHoldNoMoreThanTheBudget) {
  ServerConfig config = TestConfig();
  config.limits.maxWidth = 2000;
  config.limits.maxHeight = 2000;
  // Two charts take 64 MiB of the 80. A third would need 96, so it has to wait for one of them to
  // be released.
  config.memoryBudget = std::size_t{80} << 20;  // two 2000x2000 charts (32 MiB each)
  config.budgetWait = 300ms;
  // Long enough that the two clients who do not read are still connected when the third one asks.
  // Otherwise the timeout would free their room and hide the limit.
  config.timeout = 10s;
  config.idleTimeout = 10s;
  Server server;
  std::string error;
  ASSERT_TRUE(server.Start(config, error)) << error;
  const std::string request = "GET /chart.bmp?data=1,2,3&size=2000x2000 HTTP/1.1\r\nHost: x\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> holders;
  for (int i = 0; i < 2; ++i) {
    holders.push_back(std::make_unique<RawConnection>(server.Port()));
    ASSERT_TRUE(holders.back()->Send(request));
  }
  std::this_thread::sleep_for(1s);  // drawn, and held unread
  RawConnection late(server.Port());
  ASSERT_TRUE(late.Send(request));
  const std::string refused = late.Receive(5s);
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  // The refusal is a passing one, and the header tells the client when to try again.
  EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos) << refused;
  httplib::Client client("127.0.0.1", server.Port());
  const httplib::Result health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  holders.clear();  // their answers go with their connections, once the server sees them closed
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int status = 0;
  // When the server notices the closed connections is not fixed, so the request is repeated for up
  // to 10 s. A 503 on the way is expected; no answer at all is a failure.
  while (status != 200 && std::chrono::steady_clock::now() < deadline) {
    const httplib::Result again = client.Get("/chart.bmp?data=1,2,3&size=2000x2000");
    ASSERT_TRUE(again);
    status = again->status;
    if (status != 200) std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(status, 200);
}

// Bodies take their room in the budget from their declared length, before they are
// read: uploads beyond it are refused at once, not held half read.
TEST(ServerBudget, UploadsBeyondTheBudgetAreRefusedFromTheirLength) {
  ServerConfig config = TestConfig();
  config.limits.maxBody = std::size_t{8} << 20;
  // Three bodies take 72 MiB of the 80, and a fourth would need 96.
  config.memoryBudget = std::size_t{80} << 20;  // three 8 MiB bodies (24 MiB each)
  config.timeout = 10s;
  config.idleTimeout = 10s;
  Server server;
  std::string error;
  ASSERT_TRUE(server.Start(config, error)) << error;
  // Declares exactly the largest body allowed, 8388608 bytes, so the size limit does not refuse
  // it, and sends 4 of them. The request stays open with its room taken.
  const std::string headers = "POST /chart.png HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nContent-Length: " +
                              std::to_string(8 << 20) + "\r\n\r\n1,2\n";
  std::vector<std::unique_ptr<RawConnection>> uploading;
  for (int i = 0; i < 3; ++i) {
    uploading.push_back(std::make_unique<RawConnection>(server.Port()));
    ASSERT_TRUE(uploading.back()->Send(headers));
    // Silence is the right sign: the server has accepted the length and is waiting for the rest.
    EXPECT_EQ(uploading.back()->Receive(300ms), "") << "an upload within the budget was answered";
  }
  RawConnection beyond(server.Port());
  ASSERT_TRUE(beyond.Send(headers));
  const std::string refused = beyond.Receive(5s);
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos) << refused;
  uploading.clear();  // their room goes with their connections, once the server sees them closed
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int status = 0;
  while (status != 200 && std::chrono::steady_clock::now() < deadline) {
    // A new connection for each round, since a refused upload's connection may have been closed.
    RawConnection after(server.Port());
    ASSERT_TRUE(after.Send("POST /chart.png HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nContent-Length: 4\r\n\r\n1,2\n"));
    status = StatusOf(after.Receive(5s));
    if (status != 200) std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(status, 200);
}

// One address cannot take every connection: beyond its share it is refused, and
// another address is served.
TEST(ServerClients, OneAddressHoldsNoMoreThanItsShare) {
  ServerConfig config = TestConfig();
  config.maxConnections = 16;
  // A quarter of the total, so that 12 places are still free when the fifth connection comes. Its
  // refusal can then only be due to the share.
  config.maxClientConnections = 4;
  // Keeps the four silent connections open for the whole test; closed ones would give their places
  // back.
  config.idleTimeout = 10s;
  Server server;
  std::string error;
  ASSERT_TRUE(server.Start(config, error)) << error;
  std::vector<std::unique_ptr<RawConnection>> held;
  for (unsigned i = 0; i < config.maxClientConnections; ++i) {
    held.push_back(std::make_unique<RawConnection>(server.Port()));
    ASSERT_TRUE(held.back()->connected());
  }
  std::this_thread::sleep_for(100ms);  // accepted by now
  RawConnection beyond(server.Port());
  // Connecting works even beyond the share, because the system completes the handshake before the
  // server sees the connection and turns it away.
  ASSERT_TRUE(beyond.connected());
  // The result is left unchecked on purpose: the server may already have closed the connection,
  // and then the sending fails.
  beyond.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(StatusOf(beyond.Receive(1s)), 200) << "answered beyond the address's share";
  RawConnection other(server.Port(), "127.0.0.2");
  ASSERT_TRUE(other.connected());
  ASSERT_TRUE(other.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(StatusOf(other.Receive(5s)), 200);
}

// A connection that sends nothing is closed after the idle timeout, well before the
// request timeout, so idle connections cannot lock others out for long.
TEST(ServerClients, IdleConnectionsAreClosedSoonAndTheNextClientServed) {
  ServerConfig config = TestConfig();
  config.maxConnections = 8;
  config.maxClientConnections = 8;
  // Far below the request's 10 s, so the time measured at the end shows which of the two timeouts
  // freed the places.
  config.idleTimeout = 500ms;
  config.timeout = 10s;
  Server server;
  std::string error;
  ASSERT_TRUE(server.Start(config, error)) << error;
  std::vector<std::unique_ptr<RawConnection>> idle;
  // Takes all eight places without sending a byte, so the next client has to wait until one of
  // them is closed.
  for (unsigned i = 0; i < config.maxConnections; ++i) idle.push_back(std::make_unique<RawConnection>(server.Port()));
  std::this_thread::sleep_for(100ms);
  RawConnection next(server.Port());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(next.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(StatusOf(next.Receive(10s)), 200);
  // Between the two timeouts: above the 500 ms that the idle connections may last, below the 10 s
  // that a wrong choice of timeout would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(ServerLog, WritesALineARequestWithoutTheQuerysValuesAndTheLibrarysErrors) {
  test_support::ScratchDir scratch{"plotvane-serve-log"};
  ServerConfig config = TestConfig();
  config.accessLog = scratch.File("access.log");
  {
    Server server;
    std::string error;
    ASSERT_TRUE(server.Start(config, error)) << error;
    httplib::Client client("127.0.0.1", server.Port());
    // Only an answer is asked for here, not its status; the log is what the test looks at.
    ASSERT_TRUE(client.Get("/chart.png?data=1,2,3&title=secret"));
    ASSERT_TRUE(client.Get("/nope"));
    // HTTP/1.1 requires a Host header. Leaving it out draws a complaint from the HTTP library,
    // which must end up in the same log.
    RawConnection noHost(server.Port());
    ASSERT_TRUE(noHost.Send("GET /health HTTP/1.1\r\n\r\n"));
    noHost.Receive(5s);
    server.Stop();
  }
  const std::string log = ReadFile(config.accessLog);
  // The title must not appear: the line says query= and a number in place of the query's text.
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  // The whole line, field by field: the UTC time to the millisecond, the client's address, method,
  // path, query, status, a number, and the time taken with one decimal. The (^|\n) in front makes
  // it start a line of the log.
  const std::regex chart(R"((^|\n)\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 GET /chart\.png query=\d+ 200 \d+ \d+\.\dms\n)");
  EXPECT_TRUE(std::regex_search(log, chart)) << log;
  EXPECT_NE(log.find(" GET /nope query=0 404 "), std::string::npos) << log;
  EXPECT_NE(log.find("Z http: "), std::string::npos) << "no message of the HTTP library\n" << log;
  // Each of its messages in the log, none about the server's own setup.
  EXPECT_EQ(log.find("MHD_OPTION"), std::string::npos) << log;

  // A log that cannot be opened makes Start fail, with the reason in `error`, rather than leaving
  // a server that runs without its log.
  ServerConfig nowhere = TestConfig();
  nowhere.accessLog = scratch.File("no/such/dir/access.log");
  Server server;
  std::string error;
  EXPECT_FALSE(server.Start(nowhere, error));
  EXPECT_NE(error.find("cannot open the access log"), std::string::npos) << error;
}

// The work a request asks for is bounded before anything is drawn: a column list
// repeating one column costs rows x list length, and is refused at once.
class ServerWorkBound : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerConfig config = TestConfig();
    // 128 KiB, so that a URL of 60000 bytes gets past the header limit and it is the column list
    // that is judged. The limits on body and rows are raised for the same reason.
    config.maxHeader = 128 << 10;
    config.limits.maxBody = 8 << 20;
    config.limits.maxRows = 1'000'000;
    config.timeout = 60s;
    ASSERT_TRUE(server_.Start(config, error_)) << error_;
  }

  // The status of `request`, and the CPU time the process spent on it.
  std::pair<int, std::chrono::microseconds> Timed(const std::function<httplib::Result(httplib::Client&)>& request) {
    httplib::Client client("127.0.0.1", server_.Port());
    client.set_read_timeout(60, 0);
    // The client runs in this process too, so its work is part of the figure. Time spent waiting
    // is not, so a busy machine disturbs this less than a clock on the wall would.
    const auto before = Cpu();
    const httplib::Result result = request(client);
    // A status of 0 means that no answer came.
    return {result ? result->status : 0, Cpu() - before};
  }

  // The user and system time of all the process's threads, the server's workers included. Seconds
  // and microseconds are added up separately and then joined.
  static std::chrono::microseconds Cpu() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  }

  // The separator goes between the items and not after the last: "1", ';' and 3 give 1;1;1, and a
  // count of 0 gives an empty text.
  static std::string Repeated(const std::string& item, char separator, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i == 0 ? "" : std::string(1, separator)) + item;
    return text;
  }

  Server server_;
  std::string error_;
};

// 15000 rows times 15000 listed columns would be 225 million cells, asked for by a URL of about
// 60000 bytes.
TEST_F(ServerWorkBound, A60KGetRepeatingAColumnIsRefusedAtOnce) {
  const std::string target = "/chart.png?type=stacked&data=" + Repeated("1", ';', 15000) + "&columns=" +
                             Repeated("1", ',', 15000);
  // Guards the test itself: a shorter target would no longer show how much a small request can ask
  // for.
  ASSERT_GT(target.size(), 59'000u);
  const auto [status, cpu] = Timed([&](httplib::Client& client) { return client.Get(target); });
  EXPECT_EQ(status, 400);
  EXPECT_LT(cpu, 1s);
}

// The same through a body: 100000 rows times 10000 entries would be a thousand million cells, from
// 200000 bytes of table and 20000 of URL. The rows are within the raised limit, so it is the list
// that must be refused.
TEST_F(ServerWorkBound, A100kRowBodyWithALongColumnListIsRefusedAtOnce) {
  const std::string body = Repeated("1", '\n', 100'000) + "\n";
  const std::string target = "/chart.png?columns=" + Repeated("1", ',', 10'000);
  const auto [status, cpu] =
      Timed([&](httplib::Client& client) { return client.Post(target, body, "text/csv"); });
  EXPECT_EQ(status, 400);
  EXPECT_LT(cpu, 1s);
}

TEST(Server, ListensOnIpv6LoopbackAndRefusesABusyPort) {
  ServerConfig config = TestConfig();
  // The server's setting takes the IPv6 address in brackets, while the client below takes it bare.
  config.host = "[::1]";
  Server six;
  std::string error;
  // A machine without IPv6 is no failure of the server, so the test is skipped there and shows the
  // reason.
  if (!six.Start(config, error)) GTEST_SKIP() << "no IPv6 loopback here: " << error;
  httplib::Client client("::1", six.Port());
  const httplib::Result health = client.Get("/health");
  ASSERT_TRUE(health) << httplib::to_string(health.error());
  EXPECT_EQ(health->body, "ok\n");

  ServerConfig busy = config;
  // The port that `six` still holds, on the same address, since `busy` is a copy of the first
  // configuration.
  busy.port = six.Port();
  Server second;
  // Start has to report this as a failure with its reason, not end the process or pick another
  // port.
  EXPECT_FALSE(second.Start(busy, error));
  EXPECT_NE(error.find("cannot listen on [::1]:"), std::string::npos) << error;
}

}  // namespace
}  // namespace plotvane::serve
