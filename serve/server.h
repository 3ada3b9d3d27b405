// SPDX-License-Identifier: MIT
// The HTTP server of `plotvane serve`, on libmicrohttpd: a pool of threads, each
// polling its share of the connections and drawing the charts they ask for.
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
  // A request must arrive whole, and its answer leave, within this time of the
  // connection's opening or its previous answer; a client that trickles is dropped.
  std::chrono::milliseconds timeout{10'000};
  unsigned maxConnections = 256;  // connections at once; more wait to be accepted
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

  // Stops accepting, waits (up to the request timeout) for the requests in flight to
  // be answered, then closes every connection.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plotvane::serve
