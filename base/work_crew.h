// A few threads that share one job at a time: run(n, task) calls task(i)
// for every i below n, spread over the crew and the calling thread, and
// returns when all are done. The threads wait between jobs, so a job costs a
// wake-up, not a thread start (a picture's search is several dozen jobs).
//
// A crew of one thread makes no thread and runs every task in order on the
// caller's; the page, which has no threads, uses only that.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bmp16 {

class WorkCrew {
 public:
  // Up to `threads` threads, the caller's included: fewer when the system
  // cannot start them all.
  explicit WorkCrew(int threads);
  ~WorkCrew();
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  int threads() const { return static_cast<int>(helpers_.size()) + 1; }
  // A task that throws stops the job's remaining tasks from starting; run()
  // then throws the first exception once every thread is done.
  void run(int tasks, const std::function<void(int)>& task);

 private:
  void help();
  void take_tasks(const std::function<void(int)>& task, int tasks);

  std::mutex mutex_;
  std::condition_variable job_posted_, job_done_;
  const std::function<void(int)>* task_ = nullptr;  // under the mutex
  int tasks_ = 0;                                    // under the mutex
  int places_ = 0;                                   // under the mutex: helpers the job still takes
  int helping_ = 0;                                  // under the mutex: helpers still on the job
  bool closing_ = false;                             // under the mutex
  std::atomic<int> next_{0};                         // the next task to take
  std::exception_ptr failure_;                       // under the mutex: the job's first exception
  std::vector<std::thread> helpers_;
};

}  // namespace bmp16
