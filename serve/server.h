// SPDX-License-Identifier: MIT
// The HTTP server, on libmicrohttpd: a few threads move the bytes of every
// connection; the charts are drawn by a pool of workers of their own, within a
// memory budget, so that a busy pool never holds up /health or the page.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "http_request.h"

namespace plotvane::serve {

struct ServerConfig {
  std::string host = "127.0.0.1";  // a numeric address or a name; [::1] for IPv6
  std::uint16_t port = 8080;       // 0: any free port
  unsigned threads = 1;            // charts drawn at once
  Limits limits;
  std::size_t maxHeader = std::size_t{64} << 10;  // bytes of the request line and headers
  // A request's line and headers must arrive within this time of the connection's
  // opening or its previous answer: a connection that sends nothing is closed soon.
  std::chrono::milliseconds idleTimeout{5'000};
  // A request's body must arrive within this time of its headers; an answer being
  // sent is dropped only after this long without the client reading any of it.
  std::chrono::milliseconds timeout{10'000};
  unsigned maxConnections = 1024;       // connections at once; more wait to be accepted
  unsigned maxClientConnections = 64;   // connections at once from one address
  // Bytes all requests together may hold: bodies, tables, pictures and answers not
  // yet read. A request beyond it waits up to `budgetWait`, then is answered 503.
  std::size_t memoryBudget = std::size_t{512} << 20;
  std::chrono::milliseconds budgetWait{2'000};
  std::string accessLog = "stderr";  // "off", "stderr" or a file appended to
};

class Server {
 public:
  Server();
  ~Server();  // stops as Stop() does
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Starts listening. False with `error` set when it cannot.
  bool Start(const ServerConfig& config, std::string& error);
  std::uint16_t Port() const;  // the port it listens on

  // Closes the listening socket, waits (up to the request timeout) for the requests
  // in flight to be answered, then closes every connection.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plotvane::serve
