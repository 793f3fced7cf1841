#include "apps/convert_batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <latch>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace bmp16 {
namespace {

// The bar, drawn over itself on one line of a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(std::size_t total) : total_(total) {}

  void show(std::size_t done) {
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(done * kWidth / total_);
    std::string line = "\r\033[Kbmp16-convert [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " + std::to_string(done) +
                       "/" + std::to_string(total_);
    std::fputs(line.c_str(), stderr);
    shown_ = true;
  }
  // Clears the bar's line, so that a message can take it.
  void clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  std::size_t total_;
  bool shown_ = false;
};

// A conversion that runs out of memory (or meets any other failure that
// throws) is that file's failure; the others go on.
FileReport convert_file_or_report(const ConvertTask& task, const ConvertOptions& options, int threads) {
  try {
    return convert_file(task, options, threads);
  } catch (const std::bad_alloc&) {
    return failure_report(task, "out of memory");
  } catch (const std::exception& e) {
    return failure_report(task, e.what());
  }
}

}  // namespace

std::size_t run_batch(const std::vector<ConvertTask>& tasks, const ConvertOptions& options, int jobs, bool progress) {
  std::vector<std::optional<FileReport>> reports(tasks.size());
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;  // under the mutex

  // Jobs left over when there are fewer files than jobs go to each file's
  // best-palette search (the other conversions take one thread each).
  const int threads_per_file =
      tasks.empty() ? 1 : std::max(1, jobs / static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), tasks.size())));
  auto work = [&] {
    for (std::size_t i; (i = next++) < tasks.size();) {
      FileReport r = convert_file_or_report(tasks[i], options, threads_per_file);
      std::lock_guard<std::mutex> lock(mutex);
      reports[i] = std::move(r);
      ++done;
      finished.notify_one();
    }
  };
  // The threads start converting only once all of them exist: a thread
  // that starts at once competes for the processors with this one, which
  // then waits a time slice for each thread it still has to make. The latch
  // outlives the threads: one may still be leaving its wait when the last
  // is made.
  std::latch all_made(1);
  std::vector<std::thread> threads;
  const std::size_t helpers = std::min<std::size_t>(static_cast<std::size_t>(jobs), tasks.size());
  if (helpers > 1) {
    // A thread the system will not start (a limit on processes, no memory
    // for its stack) means fewer jobs, down to this thread alone.
    try {
      threads.reserve(helpers);
      for (std::size_t t = 0; t < helpers; ++t) {
        threads.emplace_back([&] {
          all_made.wait();
          work();
        });
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    all_made.count_down();
  }
  if (threads.empty()) work();  // one job: here, and the loop below finds every report ready

  ProgressBar bar(tasks.size());
  std::size_t printed = 0, failed = 0;
  auto last_bar = std::chrono::steady_clock::time_point();
  std::unique_lock<std::mutex> lock(mutex);
  while (printed < tasks.size()) {
    // In task order: a message waits for the ones before it.
    while (printed < tasks.size() && reports[printed]) {
      const FileReport& r = *reports[printed];
      if (!r.messages.empty()) {
        bar.clear();
        std::fputs(r.messages.c_str(), stderr);
      }
      if (!r.converted) ++failed;
      reports[printed].reset();
      ++printed;
    }
    const auto now = std::chrono::steady_clock::now();
    if (progress && (now - last_bar > std::chrono::milliseconds(40) || done == tasks.size())) {
      bar.show(done);
      last_bar = now;
    }
    if (printed < tasks.size()) finished.wait_for(lock, std::chrono::milliseconds(40));
  }
  lock.unlock();
  bar.clear();
  for (std::thread& t : threads) t.join();
  return failed;
}

}  // namespace bmp16
