// SPDX-License-Identifier: MIT
#include "batch.h"

#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "csv_reader.h"
#include "messages.h"
#include "picture_target.h"
#include "signal_cleanup.h"

namespace plotvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A batch shows its progress only once it has run this long.
constexpr auto kProgressDelay = std::chrono::seconds(1);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct Job {
  Options options;  // the batch's options with this file's input and output
  std::string messages;
  int status = kExitWritten;
  bool outOfMemory = false;  // not even its messages could be kept
  bool done = false;
};

// A stream into memory, for one chart's messages, so that the charts drawn at once
// do not mix their lines.
class MemoryStream {
 public:
  MemoryStream() : file_(::open_memstream(&buffer_, &size_)) {}
  ~MemoryStream() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(buffer_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  std::FILE* file() const { return file_; }
  std::string Take() {
    if (file_ == nullptr || std::fflush(file_) != 0) return {};
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// Whether an exception says that no more threads can be made, for lack of memory or
// under a limit of processes.
bool OutOfThreads(const std::system_error& e) { return e.code() == std::errc::resource_unavailable_try_again; }

// Draws one chart. With `mayGiveUp`, a chart that finds no thread or not enough memory
// (the charts drawn at once share the process's address space, which a limit may
// make small) is left undone (false) for another worker to draw once this one has
// ended; without it, that is the chart's failure.
bool RunJob(Job& job, bool mayGiveUp) {
  MemoryStream stream;
  if (stream.file() == nullptr) {
    if (mayGiveUp) return false;
    job.status = kExitNotWritten;
    job.messages = MessageLine("error", job.options.input + ": out of memory");
    return true;
  }
  const Console console{.out = stream.file(), .err = stream.file(), .warningsNameInput = true};
  try {
    ChartRun run;
    const int status = RunChart(job.options, console, &run);
    if (mayGiveUp && run.outOfMemory) return false;
    job.status = status;
    job.messages = stream.Take();
  } catch (const std::system_error& e) {
    if (mayGiveUp && OutOfThreads(e)) return false;
    job.status = kExitNotWritten;
    job.messages = stream.Take() + MessageLine("error", job.options.input + ": " + e.what());
  } catch (const std::bad_alloc&) {
    if (mayGiveUp) return false;
    job.status = kExitNotWritten;
    job.messages = stream.Take() + MessageLine("error", job.options.input + ": out of memory");
  } catch (const std::exception& e) {
    job.status = kExitNotWritten;
    job.messages = stream.Take() + MessageLine("error", job.options.input + ": " + e.what());
  }
  return true;
}

int UsageError(const Console& console, const std::string& text) {
  PrintUsageError(console.err, text);
  return kExitUsage;
}

// Each chart drawn at once holds one temporary file registered for removal.
static_assert(kMaxJobs <= kMaxCleanupFiles);

// Under a limit of the address space, what each worker reserves must leave room for
// the pictures: a heap arena of its own reserves 64 MiB of address space (the
// workers then share arenas, a quarter of the limit's worth, one at least) and a
// thread's stack 8 MiB (here 1 MiB: a chart needs some tens of kilobytes).
void FitWorkersToTheAddressSpace() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  constexpr rlim_t kArenaReservation = rlim_t{64} << 20;
  ::mallopt(M_ARENA_MAX, static_cast<int>(std::clamp<rlim_t>(limit.rlim_cur / 4 / kArenaReservation, 1, 64)));
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;
  if (::pthread_attr_setstacksize(&attributes, std::size_t{1} << 20) == 0) ::pthread_setattr_default_np(&attributes);
  ::pthread_attr_destroy(&attributes);
}

unsigned DefaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(processors, 1u, kMaxJobs);
}

// Runs the jobs on `threads` threads while this one prints, in the order of the files,
// each chart's messages as soon as it and those before it are done, and the progress.
class Runner {
 public:
  Runner(std::vector<Job>& jobs, const Console& console) : jobs_(jobs), console_(console) {}

  void Run(unsigned threads) {
    std::vector<std::thread> workers;
    // A chart handed back must find room without allocating.
    returned_.reserve(jobs_.size());
    try {
      workers.reserve(threads);
      for (unsigned i = 0; i < threads; ++i) {
        {
          const std::lock_guard lock(mutex_);
          ++working_;
        }
        try {
          workers.emplace_back([this] { Work(); });
        } catch (...) {
          const std::lock_guard lock(mutex_);
          --working_;
          throw;
        }
      }
    } catch (const std::exception&) {
      // Fewer threads than asked for; with none at all, this one draws.
      if (workers.empty()) {
        ++working_;
        Work();
      }
    }
    Report();
    for (std::thread& worker : workers) worker.join();
  }

 private:
  // Takes charts until none is left. Where a chart finds no memory (the workers'
  // pictures and stacks fill a limited address space) or no thread (a limit of
  // processes), its worker hands it back and ends, releasing what it held, so that the
  // batch goes on with as many workers as can draw. The last one never gives up.
  void Work() {
    for (;;) {
      std::size_t i = 0;
      bool mayGiveUp = false;
      {
        const std::lock_guard lock(mutex_);
        if (!returned_.empty()) {
          i = returned_.back();
          returned_.pop_back();
        } else {
          i = next_++;
        }
        if (i >= jobs_.size()) {
          --working_;
          return;
        }
        mayGiveUp = working_ > 1;
      }
      bool drawn = true;
      try {
        drawn = RunJob(jobs_[i], mayGiveUp);
      } catch (const std::bad_alloc&) {
        // Memory ran out while the chart's failure was being told.
        jobs_[i].status = kExitNotWritten;
        jobs_[i].outOfMemory = true;
      }
      const std::lock_guard lock(mutex_);
      if (!drawn) {
        if (working_ > 1) {
          returned_.push_back(i);
          --working_;
          return;
        }
        // The others ended meanwhile: this worker draws it after all.
        returned_.push_back(i);
        continue;
      }
      jobs_[i].done = true;
      ++done_;
      changed_.notify_one();
    }
  }

  // A chart's messages are its own until it is marked done, and left alone after, so
  // they are printed without holding the lock.
  void Report() {
    const Clock::time_point start = Clock::now();
    std::size_t printed = 0;
    bool progressShown = false;
    std::unique_lock lock(mutex_);
    for (;;) {
      std::size_t ready = printed;
      while (ready < jobs_.size() && jobs_[ready].done) ++ready;
      const std::size_t done = done_;
      lock.unlock();
      for (; printed < ready; ++printed) {
        const Job& job = jobs_[printed];
        if (job.messages.empty() && !job.outOfMemory) continue;
        if (progressShown) std::fputs("\r\033[K", console_.err);
        progressShown = false;
        std::fputs(job.messages.c_str(), console_.err);
        if (job.outOfMemory) PrintMessage(console_.err, "error", job.options.input + ": out of memory");
      }
      if (printed == jobs_.size()) break;
      const Clock::duration elapsed = Clock::now() - start;
      if (console_.errorIsTerminal && elapsed >= kProgressDelay) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        std::fprintf(console_.err, "\r\033[Kplotvane: %zu / %zu charts, %.0f charts a second", done, jobs_.size(),
                     static_cast<double>(done) / seconds);
        std::fflush(console_.err);
        progressShown = true;
      }
      lock.lock();
      changed_.wait_for(lock, kProgressInterval, [&] { return jobs_[printed].done; });
    }
    if (progressShown) std::fputs("\r\033[K", console_.err);
  }

  std::vector<Job>& jobs_;
  const Console& console_;
  std::mutex mutex_;
  std::size_t next_ = 0;               // the next chart not yet taken
  std::vector<std::size_t> returned_;  // charts handed back, taken before the next
  unsigned working_ = 0;               // workers that may still take charts
  std::condition_variable changed_;
  std::size_t done_ = 0;
};

}  // namespace

bool IsBatch(const Options& options) { return !options.moreInputs.empty() || options.outputDir.has_value(); }

std::string BatchStem(const std::string& input) {
  const std::filesystem::path name = std::filesystem::path(input).filename();
  if (name.empty() || name == "." || name == "..") return "";
  return name.stem().string();
}

int RunBatch(const Options& options, const Console& console) {
  std::vector<std::string> inputs;
  // The first file is named whenever others follow it, even as an empty argument.
  if (!options.input.empty() || !options.moreInputs.empty()) inputs.push_back(options.input);
  inputs.insert(inputs.end(), options.moreInputs.begin(), options.moreInputs.end());
  if (inputs.empty()) return UsageError(console, "a batch needs the files to draw");

  const std::string directory = options.outputDir.value_or(".");
  const std::string shownDirectory = directory.ends_with('/') ? directory : directory + "/";
  const PictureFormat format = options.format.value_or(PictureFormat::kBmp);
  const std::string extension = format == PictureFormat::kPng ? ".png" : ".bmp";

  std::vector<Job> jobs(inputs.size());
  std::map<std::string, const std::string*> stems;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& input = inputs[i];
    if (input == "-") return UsageError(console, "standard input cannot be part of a batch; name the files");
    const std::string stem = BatchStem(input);
    if (stem.empty()) return UsageError(console, "'" + input + "' does not name a file");
    const std::string output = shownDirectory + stem + extension;
    const auto [seen, fresh] = stems.emplace(stem, &input);
    if (!fresh) {
      return UsageError(console, "'" + *seen->second + "' and '" + input + "' would both be drawn into '" + output + "'");
    }
    Job& job = jobs[i];
    job.options = options;
    job.options.input = input;
    job.options.moreInputs.clear();
    job.options.outputDir.reset();
    job.options.output = output;
    job.options.outputGiven = true;
    job.options.format = format;
    job.options.quiet = true;
  }

  // A chart that would be written over one of the tables (the same name, or a link to
  // it) would destroy that table, and perhaps while another thread reads it.
  TableFiles tables;
  for (const std::string& input : inputs) tables.Add(input);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (const std::string* table = tables.Find(jobs[i].options.output)) {
      return UsageError(console, "the chart of '" + inputs[i] + "' would be written over the table '" + *table +
                                     "' ('" + jobs[i].options.output + "')");
    }
  }

  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (std::error_code ignored; !std::filesystem::is_directory(directory, ignored)) {
    PrintMessage(console.err, "error",
                 "cannot create the directory '" + directory +
                     "': " + (error ? error.message() : std::string("a file of that name is in the way")));
    return kExitNotWritten;
  }

  FitWorkersToTheAddressSpace();
  const Clock::time_point start = Clock::now();
  const unsigned threads = static_cast<unsigned>(
      std::min<std::size_t>(options.jobs.value_or(DefaultJobs()), jobs.size()));
  Runner(jobs, console).Run(threads);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  int status = kExitWritten;
  std::size_t written = 0;
  for (const Job& job : jobs) {
    status = std::max(status, job.status);
    if (job.status == kExitWritten) ++written;
  }
  if (!options.quiet) {
    const std::size_t total = jobs.size();
    const std::string count = written == total ? std::to_string(total)
                                               : std::to_string(written) + " of " + std::to_string(total);
    std::fprintf(console.out, "wrote %s %s to %s in %.2f s", count.c_str(), total == 1 ? "chart" : "charts",
                 PrintableText(shownDirectory).c_str(), seconds);
    if (written != total) std::fprintf(console.out, "; %zu failed", total - written);
    std::fputc('\n', console.out);
  }
  return status;
}

}  // namespace plotvane::cli
