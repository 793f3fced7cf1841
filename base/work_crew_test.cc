#include "base/work_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace bmp16 {
namespace {

// Every task of every job runs exactly once, and a job is over when run()
// returns (its results can be read at once), however many threads share it.
TEST(WorkCrew, RunsEveryTaskOnceAndFinishesEachJobBeforeTheNext) {
  for (int threads : {1, 2, 5}) {
    WorkCrew crew(threads);
    EXPECT_EQ(crew.threads(), threads);
    for (int tasks : {0, 1, 3, 64, 1000}) {
      for (int job = 0; job < 20; ++job) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
        crew.run(tasks, [&](int i) { runs[i].fetch_add(job + 1); });
        for (int i = 0; i < tasks; ++i) ASSERT_EQ(runs[i].load(), job + 1) << threads << " threads, task " << i;
      }
    }
  }
}

// A task's exception reaches the caller of run(), after the other threads
// are done, and the crew takes the next job as before.
TEST(WorkCrew, HandsATasksExceptionToTheCaller) {
  for (int threads : {1, 4}) {
    WorkCrew crew(threads);
    std::atomic<int> ran{0};
    EXPECT_THROW(crew.run(100, [&](int i) {
      ran.fetch_add(1);
      if (i == 10) throw std::runtime_error("task 10");
    }), std::runtime_error) << threads << " threads";
    EXPECT_LE(ran.load(), 100);
    std::atomic<int> again{0};
    crew.run(50, [&](int) { again.fetch_add(1); });
    EXPECT_EQ(again.load(), 50) << threads << " threads";
  }
}

}  // namespace
}  // namespace bmp16
