#include "picture_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "plotvane/plotvane.h"

namespace plotvane::cli {
namespace {

constexpr int kPipeSize = 1 << 20;
constexpr std::size_t kChunkSize = std::size_t{1} << 18;

// A pipe's two descriptors, closed when it goes.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read_ = fds[0];
      write_ = fds[1];
      // A larger pipe (where the system allows) lets a picture pass in fewer turns
      // between the library's thread and the reader.
      ::fcntl(write_, F_SETPIPE_SZ, kPipeSize);
    } else {
      error_ = errno;
    }
  }
  ~Pipe() {
    CloseWriteEnd();
    CloseReadEnd();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int error() const { return error_; }
  int readEnd() const { return read_; }
  int writeEnd() const { return write_; }
  void CloseWriteEnd() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  void CloseReadEnd() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
  }

 private:
  int read_ = -1;
  int write_ = -1;
  int error_ = 0;
};

}  // namespace

DrainResult DrainPipe(int fd, const PictureSink& sink) {
  DrainResult drained;
  // Allocated before anything is read: draining needs no memory once it has begun.
  // Where even this fails, a small buffer on the stack drains the pipe in more turns:
  // the library's write must never be left waiting.
  std::vector<std::uint8_t> allocated;
  try {
    allocated.resize(kChunkSize);
  } catch (const std::bad_alloc&) {
  }
  std::array<std::uint8_t, 4096> small;
  const std::span<std::uint8_t> chunk = allocated.empty() ? std::span<std::uint8_t>(small) : allocated;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      drained.readError = errno;
      break;
    }
    if (!drained.taken) continue;
    try {
      drained.taken = sink(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
    } catch (const std::exception&) {
      drained.taken = false;
    }
  }
  return drained;
}

RenderResult RenderThroughPipe(const ChartRequest& request, const PictureSink& sink) {
  RenderResult rendered;
  Pipe pipe;
  if (pipe.error() != 0) {
    rendered.pipeError = pipe.error();
    return rendered;
  }
  // Named before the reader starts, so that nothing can throw while it runs.
  const std::string path = "/dev/fd/" + std::to_string(pipe.writeEnd());
  const OutputArgs output{path.c_str(), request.width, request.height};
  std::thread reader([&] {
    rendered.drained = DrainPipe(pipe.readEnd(), sink);
    // A pipe that cannot be read any more is closed, so that the library's write fails
    // rather than waits for ever.
    if (rendered.drained.readError != 0) pipe.CloseReadEnd();
  });
  rendered.result = ChartToBmp(request.data.data(), request.colors.data(), &output, &request.grid, &request.chart);
  pipe.CloseWriteEnd();
  reader.join();
  return rendered;
}

}  // namespace plotvane::cli
