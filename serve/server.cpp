// SPDX-License-Identifier: MIT
#include "server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <microhttpd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

#include "plotvane/plotvane.h"

namespace plotvane::serve {
namespace {

using Clock = std::chrono::steady_clock;

// A request while it arrives.
struct Exchange {
  HttpRequest request;
  bool answered = false;
};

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

void Quiet(void*, const char*, va_list) {}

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

}  // namespace

struct Server::Impl {
  ServerConfig config;
  MHD_Daemon* daemon = nullptr;
  Socket listener;  // ours again once the daemon is quiesced
  std::uint16_t port = 0;

  std::mutex mutex;
  std::condition_variable changed;  // a request was answered
  std::condition_variable wake;     // the watchdog's
  // Each connection and when its current request began to be awaited.
  struct Connection {
    int fd = -1;
    Clock::time_point since;
    bool dropped = false;
  };
  std::unordered_map<MHD_Connection*, Connection> connections;
  std::size_t inFlight = 0;
  bool stopping = false;  // answers then close their connections
  bool watching = false;
  std::thread watchdog;

  // Drops every connection whose request has taken longer than the timeout. The
  // socket is shut down, not closed: the daemon notices and closes it, and a
  // connection leaves the table (under the lock) before its socket is closed.
  void Watch() {
    std::unique_lock lock(mutex);
    const auto period = std::max(config.timeout / 8, std::chrono::milliseconds(20));
    while (watching) {
      wake.wait_for(lock, period);
      const Clock::time_point now = Clock::now();
      for (auto& [handle, connection] : connections) {
        if (!connection.dropped && connection.fd >= 0 && now - connection.since > config.timeout) {
          ::shutdown(connection.fd, SHUT_RDWR);
          connection.dropped = true;
        }
      }
    }
  }

  static void OnConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Impl*>(cls);
    std::lock_guard lock(self->mutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      try {
        self->connections[connection] = Connection{info != nullptr ? info->connect_fd : -1, Clock::now()};
      } catch (const std::bad_alloc&) {
        // Not watched: the daemon's idle timeout still drops it.
      }
    } else {
      self->connections.erase(connection);
    }
  }

  static void OnCompleted(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
    auto* self = static_cast<Impl*>(cls);
    // Counted in flight from the moment its exchange was made.
    if (*context == nullptr) return;
    delete static_cast<Exchange*>(*context);
    *context = nullptr;
    std::lock_guard lock(self->mutex);
    --self->inFlight;
    const auto found = self->connections.find(connection);
    if (found != self->connections.end()) found->second.since = Clock::now();
    self->changed.notify_all();
  }

  static MHD_Result Queue(MHD_Connection* connection, HttpResponse&& answer, bool closing) {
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

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                              const char*, const char* upload, size_t* uploadSize, void** context) {
    auto* self = static_cast<Impl*>(cls);
    const Limits& limits = self->config.limits;
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange == nullptr) {
      exchange = new (std::nothrow) Exchange;
      if (exchange == nullptr) return MHD_NO;
      *context = exchange;
      {
        std::lock_guard lock(self->mutex);
        ++self->inFlight;
      }
      try {
        HttpRequest& request = exchange->request;
        request.method = method;
        request.path = url;
        MHD_get_connection_values_n(
            connection, MHD_GET_ARGUMENT_KIND,
            [](void* into, MHD_ValueKind, const char* key, size_t keySize, const char* value, size_t valueSize) {
              static_cast<HttpRequest*>(into)->query.emplace_back(
                  std::string(key, keySize), value != nullptr ? std::string(value, valueSize) : std::string());
              return MHD_YES;
            },
            &request);
        // The request line and headers as they came, near enough: the daemon's own
        // bound on them is its memory pool, which is larger.
        std::size_t headerBytes = request.path.size() + std::strlen(method) + 12;
        for (const auto& [name, value] : request.query) headerBytes += name.size() + value.size() + 2;
        MHD_get_connection_values_n(
            connection, MHD_HEADER_KIND,
            [](void* into, MHD_ValueKind, const char*, size_t keySize, const char*, size_t valueSize) {
              *static_cast<std::size_t*>(into) += keySize + valueSize + 4;
              return MHD_YES;
            },
            &headerBytes);
        if (headerBytes > self->config.maxHeader) {
          return Queue(connection,
                       ErrorResponse(431, "the request line and headers of about " + std::to_string(headerBytes) +
                                              " bytes are longer than this server's " +
                                              std::to_string(self->config.maxHeader),
                                     PLOTVANE_E_ARGUMENT),
                       true);
        }
        if (const char* fault = FramingFault(connection)) {
          return Queue(connection, ErrorResponse(400, fault, PLOTVANE_E_ARGUMENT), true);
        }
        if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr) {
          return Queue(connection,
                       ErrorResponse(411, "a body needs a Content-Length; chunked bodies are not taken",
                                     PLOTVANE_E_ARGUMENT),
                       true);
        }
        const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
        if (type != nullptr) request.contentType = type;
        const char* tag = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
        if (tag != nullptr) request.ifNoneMatch = tag;
        const bool chart = request.path == "/chart.png" || request.path == "/chart.bmp";
        if (!chart && request.method != "GET" && request.method != "HEAD") {
          // Answered at once (404 or 405), whatever body follows left unread.
          return Queue(connection, Respond(request, limits), true);
        }
        if (request.method == "POST") {
          // The body is refused from its declared length, before any of it is read.
          const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                           MHD_HTTP_HEADER_CONTENT_LENGTH);
          if (length == nullptr) {
            return Queue(connection, ErrorResponse(411, "a POST body needs a Content-Length", PLOTVANE_E_ARGUMENT),
                         true);
          }
          const unsigned long long declared = std::strtoull(length, nullptr, 10);
          if (declared > limits.maxBody) {
            return Queue(connection,
                         ErrorResponse(413, "the body of " + std::to_string(declared) +
                                                " bytes is larger than this server's " +
                                                std::to_string(limits.maxBody),
                                       PLOTVANE_E_ARGUMENT),
                         true);
          }
          request.body.reserve(static_cast<std::size_t>(declared));
        }
      } catch (const std::exception&) {
        return MHD_NO;
      }
      // Answered on the next call, once the body (if any) is in: an answer queued
      // before then would close the connection.
      return MHD_YES;
    }
    if (*uploadSize != 0) {
      if (exchange->request.body.size() + *uploadSize > limits.maxBody) return MHD_NO;
      try {
        exchange->request.body.append(upload, *uploadSize);
      } catch (const std::exception&) {
        return MHD_NO;
      }
      *uploadSize = 0;
      return MHD_YES;
    }
    if (exchange->answered) return MHD_YES;
    bool closing = false;
    {
      std::lock_guard lock(self->mutex);
      closing = self->stopping;
    }
    exchange->answered = true;
    return Queue(connection, Respond(exchange->request, limits), closing);
  }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server() { Stop(); }

bool Server::Start(const ServerConfig& config, std::string& error) {
  Impl& impl = *impl_;
  impl.config = config;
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

  // The daemon's own timeout is whole seconds of silence; the watchdog keeps the
  // finer deadline of a whole request.
  const auto idleSeconds = static_cast<unsigned>((config.timeout.count() + 999) / 1000);
  MHD_OptionItem options[] = {
      {MHD_OPTION_LISTEN_SOCKET, listener.Get(), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(config.maxConnections), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(idleSeconds), nullptr},
      // The request line and headers live in the connection's memory pool beside the
      // buffer the body is read through: room for twice the limit, so that the limit
      // is this server's to answer (431 as JSON) and the pool's only far beyond it.
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(2 * config.maxHeader + (16u << 10)), nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::OnCompleted), &impl},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::OnConnection), &impl},
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&Quiet), nullptr},
      // HTTP/1.1 without Host, and spaces in the request line, refused.
      {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
      {config.threads > 1 ? MHD_OPTION_THREAD_POOL_SIZE : MHD_OPTION_END, static_cast<intptr_t>(config.threads),
       nullptr},
      {MHD_OPTION_END, 0, nullptr},
  };
  impl.stopping = false;
  impl.watching = true;
  impl.watchdog = std::thread([&impl] { impl.Watch(); });
  impl.daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG,
                                 0, nullptr, nullptr, &Impl::OnRequest, &impl, MHD_OPTION_ARRAY, options,
                                 MHD_OPTION_END);
  if (impl.daemon == nullptr) {
    {
      std::lock_guard lock(impl.mutex);
      impl.watching = false;
    }
    impl.wake.notify_all();
    impl.watchdog.join();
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
  // A daemon that cannot give its socket back closes it itself. Closed at once: new
  // connections are refused while the requests in flight are answered, so that a
  // proxy in front turns to another instance rather than wait in the queue.
  if (MHD_quiesce_daemon(impl.daemon) == MHD_INVALID_SOCKET) impl.listener.Release();
  impl.listener.Close();
  {
    std::unique_lock lock(impl.mutex);
    impl.stopping = true;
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
