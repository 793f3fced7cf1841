// A run's program with a generated bitmap already open, for tests of the
// phases that follow open_bitmap.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "bitmap/open_bitmap.h"
#include "driver/program.h"
#include "screen/memory_screen.h"
#include "tests/bmp_builder.h"
#include "tests/console_text.h"
#include "tests/temp_dir.h"

namespace bmp16 {
inline void PrintTo(const Colour& c, std::ostream* os) { *os << "(" << c.red << ", " << c.green << ", " << c.blue << ")"; }
inline void PrintTo(const Rgb6& c, std::ostream* os) { *os << "(" << +c.red << ", " << +c.green << ", " << +c.blue << ")"; }
}  // namespace bmp16

namespace bmp16::testing {

class OpenedProgram {
 public:
  // Writes `bmp` as "t.bmp", sets up the display and opens the file; the
  // header lines are on the console. `keys` is the key script (raw keys).
  explicit OpenedProgram(const BmpLayout& bmp, RenderOptions options = 0, std::string keys = "")
      : screen_(std::move(keys)) {
    write_file(dir_ / "t.bmp", build_bmp(bmp));
    program_ = std::make_unique<Program>(screen_, dir_.path());
    program_->console.set_screen_mode();
    open_bitmap(*program_, "t.bmp");
    program_->options = options;
    program_->header.Options = options;
  }

  Program& operator*() { return *program_; }
  Program* operator->() { return program_.get(); }
  MemoryScreen& screen() { return screen_; }

  // Console row `row` (1..30) without trailing blanks.
  std::string row(int r) const { return row_text(program_->console, r); }

 private:
  TempDir dir_;
  MemoryScreen screen_;
  std::unique_ptr<Program> program_;
};

}  // namespace bmp16::testing
