// Runs the tasks of a bmp16-convert batch on several threads.
#pragma once

#include "apps/convert_file.h"

namespace bmp16 {

// Converts every task, `jobs` at a time (each on its own thread, from a
// fresh program), and writes each file's messages to standard error in the
// order of the tasks, whatever order they finish in. With `progress`, a bar
// on standard error shows how many are done. Returns how many failed.
std::size_t run_batch(const std::vector<ConvertTask>& tasks, const ConvertOptions& options, int jobs, bool progress);

}  // namespace bmp16
