// SPDX-License-Identifier: MIT
// A client over a raw loopback socket, for what a well-behaved HTTP client never
// does: trickle, stop half way, send too much, or hold a connection idle.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plotvane::serve::testing_support {

class RawConnection {
 public:
  // To 127.0.0.1, from `from` (another loopback address is another client).
  explicit RawConnection(std::uint16_t port, const char* from = nullptr);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // False when the server has closed the connection.
  bool Send(std::string_view bytes);
  // What arrives within `wait`, up to the server closing the connection or, when
  // `untilHeaders`, the end of the headers.
  std::string Receive(std::chrono::milliseconds wait, bool untilHeaders = true);
  // Whether the server closed the connection within `wait` (anything it sends first
  // is read and dropped).
  bool ClosedWithin(std::chrono::milliseconds wait);
  void Close();
  // Reads `bytes` (or to the end) at about `perSecond` bytes a second; what came.
  std::string ReadSlowly(std::size_t bytes, std::size_t perSecond, std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
};

// The status of an HTTP response, 0 when `response` does not begin with one.
int StatusOf(const std::string& response);

}  // namespace plotvane::serve::testing_support
