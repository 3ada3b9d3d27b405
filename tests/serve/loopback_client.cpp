// SPDX-License-Identifier: MIT
#include "loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <thread>

namespace plotvane::serve::testing_support {

RawConnection::RawConnection(std::uint16_t port, const char* from) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A small window: what the client has not read stays with the server.
  const int window = 64 << 10;
  if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  if (fd_ >= 0 && from != nullptr) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
      Close();
      return;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) Close();
}

RawConnection::~RawConnection() { Close(); }

// Resetting the descriptor makes a second call harmless, so a test may close early and the
// destructor still runs.
void RawConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
    // end the whole test process. A partial send goes round again with the rest.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string RawConnection::Receive(std::chrono::milliseconds wait, bool untilHeaders) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Checked before polling, so headers that have already come return at once. Body bytes that
    // arrived in the same recv stay in the result.
    if (untilHeaders && received.find("\r\n\r\n") != std::string::npos) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // End of stream and a reset both count as closed. Running out of time returns false above,
    // even if data kept arriving.
    if (n <= 0) return true;
  }
}

std::string RawConnection::ReadSlowly(std::size_t bytes, std::size_t perSecond, std::chrono::milliseconds wait) {
  std::string received;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + wait;
  constexpr std::size_t kStep = 16 << 10;
  // The pace is measured from the start, not from the last read, so a late read is caught up. With
  // 65536 bytes read at 32768 a second, the next read is due 2 s after the start. `perSecond`
  // divides and must not be zero.
  while (received.size() < bytes && std::chrono::steady_clock::now() < deadline) {
    // Ahead of the rate: wait until it is due.
    const auto due = start + std::chrono::microseconds(received.size() * 1'000'000 / perSecond);
    std::this_thread::sleep_until(due);
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char buffer[kStep];
    const ssize_t n = ::recv(fd_, buffer, std::min(kStep, bytes - received.size()), 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

int StatusOf(const std::string& response) {
  // In "HTTP/1.1 200 OK" the code sits at offsets 9 to 11, hence at least 12 characters.
  if (!response.starts_with("HTTP/1.") || response.size() < 12) return 0;
  return std::atoi(response.substr(9, 3).c_str());
}

}  // namespace plotvane::serve::testing_support
