#include "base/work_crew.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace bmp16
