// SPDX-License-Identifier: MIT
#include "server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <microhttpd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "csv_reader.h"
#include "plotvane/plotvane.h"

namespace plotvane::serve {
namespace {

using Clock = std::chrono::steady_clock;

// A descriptor closed on every path.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { Close(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Bytes the requests hold together, never more than the limit.
class Budget {
 public:
  void SetLimit(std::size_t limit) { limit_ = limit; }
  std::size_t Limit() const { return limit_; }
  // Takes `bytes` when they fit within `wait`; false when they did not.
  bool Take(std::size_t bytes, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait, [&] { return bytes <= limit_ - used_; })) return false;
    used_ += bytes;
    return true;
  }
  void Give(std::size_t bytes) {
    if (bytes == 0) return;
    {
      std::lock_guard lock(mutex_);
      used_ -= std::min(bytes, used_);
    }
    freed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t limit_ = 0;
  std::size_t used_ = 0;
};

// The access log and the HTTP library's messages: whole lines, one write each.
class Log {
 public:
  bool Open(const std::string& where, std::string& error) {
    if (where == "off") return true;
    if (where == "stderr") {
      fd_ = STDERR_FILENO;
      return true;
    }
    owned_.Reset(::open(where.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0640));
    if (owned_.Get() < 0) {
      error = "cannot open the access log '" + where + "': " + std::strerror(errno);
      return false;
    }
    fd_ = owned_.Get();
    return true;
  }
  bool On() const { return fd_ >= 0; }
  void Write(std::string line) const {
    if (fd_ < 0) return;
    line += '\n';
    // O_APPEND (or a pipe to journald) keeps each line whole; a full disk loses it.
    std::string_view left = line;
    while (!left.empty()) {
      const ssize_t written = ::write(fd_, left.data(), left.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      left.remove_prefix(static_cast<std::size_t>(written));
    }
  }

 private:
  Socket owned_;
  int fd_ = -1;
};

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
  return text;
}

std::string ClientOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "-";
  char host[NI_MAXHOST];
  const socklen_t size = info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (::getnameinfo(info->client_addr, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "-";
  return host;
}

// What makes a request's framing ambiguous to a proxy in front, which may read it
// otherwise: two lengths, a length beside a transfer coding, a name with a space
// before its colon. Null when there is none.
const char* FramingFault(MHD_Connection* connection) {
  struct Seen {
    int lengths = 0;
    bool coded = false;
    bool spaced = false;
  } seen;
  MHD_get_connection_values_n(
      connection, MHD_HEADER_KIND,
      [](void* into, MHD_ValueKind, const char* key, size_t keySize, const char*, size_t) {
        auto& found = *static_cast<Seen*>(into);
        const std::string_view name(key, keySize);
        found.lengths += ::strncasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH, keySize) == 0 &&
                         keySize == std::strlen(MHD_HTTP_HEADER_CONTENT_LENGTH);
        found.coded = found.coded || (::strncasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING, keySize) == 0 &&
                                      keySize == std::strlen(MHD_HTTP_HEADER_TRANSFER_ENCODING));
        found.spaced = found.spaced || name.find_first_of(" \t") != std::string_view::npos;
        return MHD_YES;
      },
      &seen);
  if (seen.lengths > 1) return "the request has more than one Content-Length";
  if (seen.lengths == 1 && seen.coded) return "the request has both a Content-Length and a Transfer-Encoding";
  if (seen.spaced) return "a header line has white space before its colon";
  return nullptr;
}

// Whether the client at `fd` has closed its connection (or half of it).
bool ClientGone(int fd) {
  if (fd < 0) return false;
  char byte = 0;
  const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

HttpResponse Busy(const std::string& message) {
  HttpResponse busy = ErrorResponse(503, message, PLOTVANE_E_NO_MEMORY);
  busy.headers.emplace_back("Retry-After", "1");
  return busy;
}

// A request from its headers to its answer's end.
struct Exchange {
  HttpRequest request;
  Clock::time_point start = Clock::now();
  std::string client;
  std::size_t queryBytes = 0;
  std::size_t reserved = 0;  // of the budget, given back when the answer is gone
  bool dispatched = false;   // handed to the workers, the connection suspended
  bool queued = false;       // its answer handed to the library
  std::optional<HttpResponse> answer;  // made by a worker
  int status = 0;
  std::size_t bytes = 0;
};

}  // namespace

struct Server::Impl {
  ServerConfig config;
  MHD_Daemon* daemon = nullptr;
  Socket listener;  // ours again once the daemon is quiesced
  std::uint16_t port = 0;
  Budget budget;
  Log log;

  std::mutex mutex;
  std::condition_variable changed;  // a request was answered
  std::condition_variable wake;     // the watchdog's
  // Where each connection is, and since when: a connection waiting for a request's
  // headers is held to the idle timeout, one receiving a body to the request timeout;
  // one being drawn for or answered is not timed here (the library drops an answer
  // nobody reads after the request timeout of silence).
  enum class Phase { kWaiting, kReceiving, kBusy };
  struct Connection {
    int fd = -1;
    Clock::time_point since;
    Phase phase = Phase::kWaiting;
    bool dropped = false;
  };
  std::unordered_map<MHD_Connection*, Connection> connections;
  std::size_t inFlight = 0;
  bool stopping = false;  // answers then close their connections
  bool watching = false;
  std::thread watchdog;

  // The drawing workers and their queue.
  struct Job {
    MHD_Connection* connection;
    Exchange* exchange;
    int fd;
  };
  std::mutex jobsMutex;
  std::condition_variable jobsReady;
  std::deque<Job> jobs;
  bool working = false;
  std::vector<std::thread> workers;

  void SetPhase(MHD_Connection* connection, Phase phase) {
    std::lock_guard lock(mutex);
    const auto found = connections.find(connection);
    if (found == connections.end()) return;
    found->second.phase = phase;
    found->second.since = Clock::now();
  }

  // The socket is shut down, not closed: the daemon notices and closes it, and a
  // connection leaves the table (under the lock) before its socket is closed.
  void Watch() {
    std::unique_lock lock(mutex);
    const auto period = std::clamp(std::min(config.idleTimeout, config.timeout) / 8, std::chrono::milliseconds(20),
                                   std::chrono::milliseconds(500));
    while (watching) {
      wake.wait_for(lock, period);
      const Clock::time_point now = Clock::now();
      for (auto& [handle, connection] : connections) {
        const auto allowed = connection.phase == Phase::kWaiting ? config.idleTimeout : config.timeout;
        if (!connection.dropped && connection.fd >= 0 && connection.phase != Phase::kBusy &&
            now - connection.since > allowed) {
          ::shutdown(connection.fd, SHUT_RDWR);
          connection.dropped = true;
        }
      }
    }
  }

  void Work() {
    std::unique_lock lock(jobsMutex);
    for (;;) {
      jobsReady.wait(lock, [&] { return !jobs.empty() || !working; });
      if (jobs.empty()) return;
      const Job job = jobs.front();
      jobs.pop_front();
      // Past the drain's wait, what is left is answered at once, so that a stop
      // never outlasts it by the queue's drawing.
      const bool late = !working;
      lock.unlock();
      Exchange& exchange = *job.exchange;
      if (late || ClientGone(job.fd)) {
        // Closed while it waited: nothing drawn for nobody. (The library, too, takes
        // the end of a client's sending for the end of its connection.)
        exchange.answer = Busy(late ? "the server is stopping" : "the client closed its connection");
        MHD_resume_connection(job.connection);
        lock.lock();
        continue;
      }
      Prepared prepared = Prepare(exchange.request, config.limits);
      exchange.request.body = std::string();  // its table is parsed
      if (!prepared.plan) {
        exchange.answer = std::move(prepared.answer);
      } else if (prepared.cost > budget.Limit()) {
        exchange.answer = ErrorResponse(413, "the chart would hold about " + std::to_string(prepared.cost >> 20) +
                                                 " MiB, more than this server's memory budget of " +
                                                 std::to_string(budget.Limit() >> 20) + " MiB",
                                         PLOTVANE_E_IMAGE_SIZE);
      } else if (!budget.Take(prepared.cost, config.budgetWait)) {
        exchange.answer = Busy("the server's memory budget is taken by other requests; try again");
      } else {
        exchange.reserved += prepared.cost;
        exchange.answer = Draw(*prepared.plan);
      }
      prepared.plan.reset();
      MHD_resume_connection(job.connection);
      lock.lock();
    }
  }

  static void Logger(void* cls, const char* format, va_list args) {
    auto* self = static_cast<Impl*>(cls);
    if (!self->log.On()) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line = UtcNow() + " http: " + cli::Printable(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    self->log.Write(std::move(line));
  }

  static void OnConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Impl*>(cls);
    std::lock_guard lock(self->mutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      try {
        self->connections[connection] = Connection{info != nullptr ? info->connect_fd : -1, Clock::now()};
      } catch (const std::bad_alloc&) {
        // Not watched: the daemon's own timeout still drops it.
      }
    } else {
      self->connections.erase(connection);
    }
  }

  static void OnCompleted(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode code) {
    auto* self = static_cast<Impl*>(cls);
    // Counted in flight from the moment its exchange was made.
    if (*context == nullptr) return;
    auto* exchange = static_cast<Exchange*>(*context);
    *context = nullptr;
    self->budget.Give(exchange->reserved);
    if (self->log.On()) {
      try {
        // No query values: their length only.
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - exchange->start);
        char timing[32];
        std::snprintf(timing, sizeof timing, "%.1fms", static_cast<double>(took.count()) / 1000.0);
        self->log.Write(UtcNow() + " " + exchange->client + " " + cli::Printable(exchange->request.method) + " " +
                        cli::Printable(exchange->request.path) + " query=" + std::to_string(exchange->queryBytes) +
                        " " + (exchange->status != 0 ? std::to_string(exchange->status) : std::string("-")) + " " +
                        std::to_string(exchange->bytes) + " " + timing +
                        (code == MHD_REQUEST_TERMINATED_COMPLETED_OK ? "" : " incomplete"));
      } catch (const std::exception&) {
        // A line lost for want of memory.
      }
    }
    delete exchange;
    std::lock_guard lock(self->mutex);
    --self->inFlight;
    const auto found = self->connections.find(connection);
    if (found != self->connections.end()) {
      found->second.since = Clock::now();
      found->second.phase = Phase::kWaiting;
    }
    self->changed.notify_all();
  }

  MHD_Result Queue(MHD_Connection* connection, Exchange& exchange, HttpResponse&& answer, bool closing) {
    exchange.queued = true;
    exchange.status = answer.status;
    exchange.bytes = exchange.request.method == "HEAD" ? 0 : answer.body.size();
    {
      std::lock_guard lock(mutex);
      closing = closing || stopping;
    }
    SetPhase(connection, Phase::kBusy);
    MHD_Response* response = nullptr;
    if (answer.status == 304) {
      // Of unknown length and not chunked, so that no Content-Length is sent (only the
      // 200 answer's own may be): the library then ends it by closing the connection.
      response = MHD_create_response_from_callback(
          MHD_SIZE_UNKNOWN, 1, [](void*, uint64_t, char*, size_t) -> ssize_t { return MHD_CONTENT_READER_END_OF_STREAM; },
          nullptr, nullptr);
      if (response == nullptr) return MHD_NO;
      MHD_set_response_options(response, MHD_RF_HTTP_1_0_COMPATIBLE_STRICT, MHD_RO_END);
    } else {
      auto* body = new (std::nothrow) std::string(std::move(answer.body));
      if (body == nullptr) return MHD_NO;
      response = MHD_create_response_from_buffer_with_free_callback_cls(
          body->size(), body->data(), [](void* owned) { delete static_cast<std::string*>(owned); }, body);
      if (response == nullptr) {
        delete body;
        return MHD_NO;
      }
    }
    bool sniffing = true;
    for (const auto& [name, value] : answer.headers) {
      MHD_add_response_header(response, name.c_str(), value.c_str());
      sniffing = sniffing && name != "X-Content-Type-Options";
    }
    // The answers made here, before a request is whole, as those Respond makes.
    if (sniffing) MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    if (closing) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued;
  }

  // The checks on a request's headers; an answer when they refuse it.
  std::optional<HttpResponse> Admit(MHD_Connection* connection, Exchange& exchange, const char* method) {
    HttpRequest& request = exchange.request;
    const Limits& limits = config.limits;
    // The request line and headers as they came, near enough: the daemon's own
    // bound on them is its memory pool, which is larger.
    std::size_t headerBytes = request.path.size() + std::strlen(method) + 12 + exchange.queryBytes;
    MHD_get_connection_values_n(
        connection, MHD_HEADER_KIND,
        [](void* into, MHD_ValueKind, const char*, size_t keySize, const char*, size_t valueSize) {
          *static_cast<std::size_t*>(into) += keySize + valueSize + 4;
          return MHD_YES;
        },
        &headerBytes);
    if (headerBytes > config.maxHeader) {
      return ErrorResponse(431, "the request line and headers of about " + std::to_string(headerBytes) +
                                    " bytes are longer than this server's " + std::to_string(config.maxHeader),
                           PLOTVANE_E_ARGUMENT);
    }
    if (const char* fault = FramingFault(connection)) return ErrorResponse(400, fault, PLOTVANE_E_ARGUMENT);
    if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr) {
      return ErrorResponse(411, "a body needs a Content-Length; chunked bodies are not taken", PLOTVANE_E_ARGUMENT);
    }
    const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    if (type != nullptr) request.contentType = type;
    const char* tag = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
    if (tag != nullptr) request.ifNoneMatch = tag;
    if (!IsChartPath(request.path) && request.method != "GET" && request.method != "HEAD") {
      return Respond(request, limits);  // 404 or 405, whatever body follows left unread
    }
    if (request.method != "POST") return std::nullopt;
    // The body is refused from its declared length, before any of it is read, and
    // its room in the budget (the text and the table read from it) taken first.
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length == nullptr) return ErrorResponse(411, "a POST body needs a Content-Length", PLOTVANE_E_ARGUMENT);
    const unsigned long long declared = std::strtoull(length, nullptr, 10);
    if (declared > limits.maxBody) {
      return ErrorResponse(413, "the body of " + std::to_string(declared) + " bytes is larger than this server's " +
                                    std::to_string(limits.maxBody),
                           PLOTVANE_E_ARGUMENT);
    }
    const std::size_t room = 3 * static_cast<std::size_t>(declared);
    if (room > budget.Limit()) {
      return ErrorResponse(413, "the body of " + std::to_string(declared) +
                                    " bytes is larger than this server's memory budget allows",
                           PLOTVANE_E_ARGUMENT);
    }
    if (!budget.Take(room, std::chrono::milliseconds(0))) {
      return Busy("the server's memory budget is taken by other requests; try again");
    }
    exchange.reserved += room;
    request.body.reserve(static_cast<std::size_t>(declared));
    return std::nullopt;
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                              const char*, const char* upload, size_t* uploadSize, void** context) {
    auto* self = static_cast<Impl*>(cls);
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange == nullptr) {
      exchange = new (std::nothrow) Exchange;
      if (exchange == nullptr) return MHD_NO;
      *context = exchange;
      {
        std::lock_guard lock(self->mutex);
        ++self->inFlight;
      }
      self->SetPhase(connection, Phase::kReceiving);
      try {
        exchange->client = ClientOf(connection);
        HttpRequest& request = exchange->request;
        request.method = method;
        request.path = url;
        MHD_get_connection_values_n(
            connection, MHD_GET_ARGUMENT_KIND,
            [](void* into, MHD_ValueKind, const char* key, size_t keySize, const char* value, size_t valueSize) {
              auto& e = *static_cast<Exchange*>(into);
              e.request.query.emplace_back(std::string(key, keySize),
                                           value != nullptr ? std::string(value, valueSize) : std::string());
              e.queryBytes += keySize + valueSize + 2;
              return MHD_YES;
            },
            exchange);
        if (std::optional<HttpResponse> refused = self->Admit(connection, *exchange, method)) {
          return self->Queue(connection, *exchange, std::move(*refused), true);
        }
      } catch (const std::exception&) {
        return MHD_NO;
      }
      // Answered on a later call, once the body (if any) is in: an answer queued
      // before then would close the connection.
      return MHD_YES;
    }
    if (*uploadSize != 0) {
      if (exchange->request.body.size() + *uploadSize > self->config.limits.maxBody) return MHD_NO;
      try {
        exchange->request.body.append(upload, *uploadSize);
      } catch (const std::exception&) {
        return MHD_NO;
      }
      *uploadSize = 0;
      return MHD_YES;
    }
    if (exchange->queued) return MHD_YES;
    if (exchange->answer) return self->Queue(connection, *exchange, std::move(*exchange->answer), false);
    if (exchange->dispatched) return MHD_YES;
    if (!IsChartPath(exchange->request.path)) {
      return self->Queue(connection, *exchange, Respond(exchange->request, self->config.limits), false);
    }
    // Drawn by a worker; the connection sleeps until its answer is made. Suspended
    // before the worker can see it, so that its resumption never comes first; and
    // never once the workers are gone, which the daemon's stop requires.
    {
      std::unique_lock lock(self->jobsMutex);
      if (!self->working) {
        lock.unlock();
        return self->Queue(connection, *exchange, Busy("the server is stopping"), true);
      }
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      try {
        self->jobs.push_back(Job{connection, exchange, info != nullptr ? info->connect_fd : -1});
      } catch (const std::exception&) {
        return MHD_NO;
      }
      exchange->dispatched = true;
      self->SetPhase(connection, Phase::kBusy);
      MHD_suspend_connection(connection);
    }
    self->jobsReady.notify_one();
    return MHD_YES;
  }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server() { Stop(); }

bool Server::Start(const ServerConfig& config, std::string& error) {
  Impl& impl = *impl_;
  impl.config = config;
  impl.budget.SetLimit(config.memoryBudget);
  if (!impl.log.Open(config.accessLog, error)) return false;
  std::string host = config.host;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(config.port);
  if (const int failed = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); failed != 0) {
    error = "cannot listen on '" + config.host + "': " + ::gai_strerror(failed);
    return false;
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
  Socket listener(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int yes = 1;
  if (listener.Get() < 0 || ::setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      ::bind(listener.Get(), found->ai_addr, found->ai_addrlen) != 0 || ::listen(listener.Get(), 1024) != 0) {
    error = "cannot listen on " + config.host + ":" + service + ": " + std::strerror(errno);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t boundSize = sizeof bound;
  ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&bound), &boundSize);
  impl.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

  // The daemon's own timeout is whole seconds of silence: an answer is dropped only
  // when its client has read none of it for that long. The watchdog keeps the finer
  // deadlines of a request's arrival.
  const auto silentSeconds = static_cast<unsigned>((config.timeout.count() + 999) / 1000);
  // The threads that move bytes: a few, never drawing.
  const unsigned movers = std::clamp(config.threads / 2, 1u, 4u);
  MHD_OptionItem options[] = {
      // First, so that the library's messages about the options below come here too.
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&Impl::Logger), &impl},
      {MHD_OPTION_LISTEN_SOCKET, listener.Get(), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(config.maxConnections), nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(config.maxClientConnections), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(silentSeconds), nullptr},
      // The request line and headers live in the connection's memory pool beside the
      // buffer the body is read through: room for twice the limit, so that the limit
      // is this server's to answer (431 as JSON) and the pool's only far beyond it.
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(2 * config.maxHeader + (16u << 10)), nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::OnCompleted), &impl},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::OnConnection), &impl},
      // HTTP/1.1 without Host, and spaces in the request line, refused.
      {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
      {movers > 1 ? MHD_OPTION_THREAD_POOL_SIZE : MHD_OPTION_END, static_cast<intptr_t>(movers), nullptr},
      {MHD_OPTION_END, 0, nullptr},
  };
  impl.stopping = false;
  impl.watching = true;
  impl.working = true;
  impl.watchdog = std::thread([&impl] { impl.Watch(); });
  for (unsigned i = 0; i < std::max(config.threads, 1u); ++i) impl.workers.emplace_back([&impl] { impl.Work(); });
  // poll(), not epoll: this library's quiescence races its own threads over a thread
  // pool's epoll sets (each may take the listening socket out of its set just as the
  // quiescing thread does, and the one that finds it gone stops the process), while
  // with poll() a thread only leaves the socket out of its next call.
  impl.daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC | MHD_USE_ERROR_LOG |
                                     MHD_ALLOW_SUSPEND_RESUME,
                                 0, nullptr, nullptr, &Impl::OnRequest, &impl, MHD_OPTION_ARRAY, options,
                                 MHD_OPTION_END);
  if (impl.daemon == nullptr) {
    {
      std::lock_guard lock(impl.mutex);
      impl.watching = false;
    }
    impl.wake.notify_all();
    impl.watchdog.join();
    {
      std::lock_guard lock(impl.jobsMutex);
      impl.working = false;
    }
    impl.jobsReady.notify_all();
    for (std::thread& worker : impl.workers) worker.join();
    impl.workers.clear();
    error = "the HTTP server could not be started";
    return false;
  }
  impl.listener.Reset(listener.Release());
  return true;
}

std::uint16_t Server::Port() const { return impl_->port; }

void Server::Stop() {
  Impl& impl = *impl_;
  if (impl.daemon == nullptr) return;
  // A daemon that cannot give its socket back closes it itself. Shut at once: new
  // connections are refused while the requests in flight are answered, so that a
  // proxy in front turns to another instance rather than wait in the queue. Shut, not
  // closed, until the daemon has stopped: its threads may still be taking the socket
  // out of their polling sets, and its number must not be reused under them.
  if (MHD_quiesce_daemon(impl.daemon) == MHD_INVALID_SOCKET) {
    impl.listener.Release();
  } else {
    // A quiesced daemon accepts nothing more, even where a thread's poll() still holds
    // the socket and sees it shut.
    ::shutdown(impl.listener.Get(), SHUT_RDWR);
  }
  {
    std::unique_lock lock(impl.mutex);
    impl.stopping = true;
    impl.changed.wait_for(lock, impl.config.timeout, [&] { return impl.inFlight == 0; });
  }
  // Every suspended connection is resumed by its worker before the daemon stops.
  {
    std::lock_guard lock(impl.jobsMutex);
    impl.working = false;
  }
  impl.jobsReady.notify_all();
  for (std::thread& worker : impl.workers) worker.join();
  impl.workers.clear();
  // The last answers the workers gave (a chart finished, "stopping" for those still
  // queued) go out before the daemon closes their connections, within the time any
  // answer has to be read.
  {
    std::unique_lock lock(impl.mutex);
    impl.changed.wait_for(lock, impl.config.timeout, [&] { return impl.inFlight == 0; });
  }
  MHD_stop_daemon(impl.daemon);
  impl.daemon = nullptr;
  impl.listener.Close();
  {
    std::lock_guard lock(impl.mutex);
    impl.watching = false;
  }
  impl.wake.notify_all();
  impl.watchdog.join();
}

}  // namespace plotvane::serve
