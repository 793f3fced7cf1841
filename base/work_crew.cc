#include "base/work_crew.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace bmp16 {

WorkCrew::WorkCrew(int threads) {
  // A thread the system will not start (a limit on processes, no memory
  // for its stack) means a smaller crew, down to the caller alone.
  try {
    helpers_.reserve(static_cast<std::size_t>(threads > 1 ? threads - 1 : 0));
    for (int i = 1; i < threads; ++i) helpers_.emplace_back([this] { help(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

WorkCrew::~WorkCrew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  job_posted_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void WorkCrew::take_tasks(const std::function<void(int)>& task, int tasks) {
  try {
    for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < tasks;) task(i);
  } catch (...) {
    next_.store(tasks, std::memory_order_relaxed);  // no new task starts
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

void WorkCrew::run(int tasks, const std::function<void(int)>& task) {
  if (helpers_.empty() || tasks <= 1) {
    for (int i = 0; i < tasks; ++i) task(i);
    return;
  }
  // Only as many helpers as the job has tasks for besides the caller's:
  // waking the whole crew for a job of three tasks costs more than the job.
  const int wanted = std::min(static_cast<int>(helpers_.size()), tasks - 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    tasks_ = tasks;
    next_.store(0, std::memory_order_relaxed);
    places_ = wanted;
    helping_ = wanted;
  }
  if (wanted == static_cast<int>(helpers_.size())) {
    job_posted_.notify_all();
  } else {
    for (int i = 0; i < wanted; ++i) job_posted_.notify_one();
  }
  take_tasks(task, tasks);
  std::unique_lock<std::mutex> lock(mutex_);
  job_done_.wait(lock, [this] { return helping_ == 0; });
  task_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

// A helper takes one of the job's places. A wake-up that finds none left
// sleeps again; one that came while the helper was still busy is not
// needed, as the helper looks for a place before it sleeps.
void WorkCrew::help() {
  for (;;) {
    const std::function<void(int)>* task;
    int tasks;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      job_posted_.wait(lock, [&] { return closing_ || places_ > 0; });
      if (closing_) return;
      --places_;
      task = task_;
      tasks = tasks_;
    }
    take_tasks(*task, tasks);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--helping_ == 0) job_done_.notify_one();
  }
}

}  // namespace bmp16
