// bmp16-convert: BMP pictures to 16 colours, exactly as the viewer shows
// them, as 4-bit PNG or BMP files; many files at once.
#include <sched.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <thread>

#include "apps/convert_batch.h"
#include "apps/convert_file.h"
#include "apps/convert_options.h"
#include "apps/outputs_in_flight.h"
#include "apps/picture_decoder.h"
#include "apps/standard_descriptors.h"
#include "apps/terminal_text.h"
#include "base/version.h"

namespace {

constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

int processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace

// Each conversion allocates and frees the same few large buffers (the
// screen, the packed rows, the file). Kept in the heap rather than mapped
// and unmapped each time, and the heap not given back between files, they
// reuse memory that is already there: a fresh page costs a fault, which on
// some machines takes longer than the work done in it. Peak memory is what
// one conversion (one per job) needs either way.
static void keep_freed_memory() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

int main(int argc, char** argv) {
  bmp16::open_closed_standard_descriptors();
  keep_freed_memory();
  const bmp16::CommandLine cl = bmp16::parse_command_line(argc, argv);
  switch (cl.action) {
    case bmp16::CommandLine::Action::kHelp:
      std::fputs(bmp16::kConvertUsage, stdout);
      std::fputs(bmp16::kConvertHelp, stdout);
      return 0;
    case bmp16::CommandLine::Action::kVersion:
      std::printf("bmp16-convert %s\n", bmp16::kVersion);
      return 0;
    case bmp16::CommandLine::Action::kUsageError:
      // It may quote an argument, and a glob can pass on any file name.
      std::fprintf(stderr, "bmp16-convert: %s\n%sTry 'bmp16-convert --help' for more.\n",
                   bmp16::terminal_safe(cl.error).c_str(), bmp16::kConvertUsage);
      return kUsageError;
    case bmp16::CommandLine::Action::kConvert: break;
  }
  const bmp16::ConvertOptions& options = cl.options;

  bmp16::ConvertPlan plan;
  std::string usage_error;
  if (!bmp16::plan_conversion(options, plan, usage_error)) {
    std::fprintf(stderr, "bmp16-convert: %s\n", bmp16::terminal_safe(usage_error).c_str());
    return kUsageError;
  }
  bmp16::remove_outputs_in_flight_on_signals();
  const int jobs = options.jobs > 0 ? options.jobs : processors();
  // libvips's own threads for each picture: the jobs left over when there
  // are fewer files than jobs, so that the two never fight for processors.
  const std::size_t at_once = std::min<std::size_t>(static_cast<std::size_t>(jobs), std::max<std::size_t>(plan.tasks.size(), 1));
  bmp16::set_picture_decoder_threads(std::max(1, jobs / static_cast<int>(at_once)));
  const bool progress = !options.quiet && plan.tasks.size() > 1 && ::isatty(STDERR_FILENO);
  const std::size_t failed = bmp16::run_batch(plan.tasks, options, jobs, progress);
  return failed == 0 ? 0 : kSomeFailed;
}
