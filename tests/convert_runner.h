// bmp16-convert run as a user runs it, for the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/png_reader.h"
#include "tests/render_runner.h"

namespace bmp16::testing {

struct Converted {
  int exit_status = -1;
  std::string stderr_text;
  std::string stdout_text;
};

// Runs bmp16-convert with `args`; its standard error and output are kept
// in files in `scratch`.
inline Converted run_convert(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  std::vector<std::string> all = {BMP16_CONVERT};
  all.insert(all.end(), args.begin(), args.end());
  Converted c;
  c.exit_status = run_process(all, (scratch / "convert-stderr.txt").string(), (scratch / "convert-stdout.txt").string());
  c.stderr_text = slurp(scratch / "convert-stderr.txt");
  c.stdout_text = slurp(scratch / "convert-stdout.txt");
  return c;
}

inline IndexedPng read_png(const std::filesystem::path& path) {
  IndexedPng png;
  std::string error;
  EXPECT_TRUE(read_indexed_png(path.string(), png, error)) << path << ": " << error;
  return png;
}

}  // namespace bmp16::testing
