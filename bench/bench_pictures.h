// The pictures the benchmarks run on, written once into a temporary
// directory that is removed at exit, and programs opened on them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "driver/program.h"
#include "screen/memory_screen.h"

namespace bmp16::bench {

// The directory, made on first use. It holds
//   photo24.bmp, photo32.bmp  the sample sunset, 640 x 480
//   rings8.bmp                8-bit, all 256 colours in rings and bands
//   worst8.bmp                8-bit, 256 evenly spread colours, equally
//                             often: no pair comes near, every merge scans
//                             all pairs
//   poster4.bmp               the 4-bit sample
const std::filesystem::path& picture_dir();

// The same pictures in a directory crowded with 200 other bitmaps, so that
// the listing fills the screen and every later line scrolls it.
const std::filesystem::path& crowded_picture_dir();

// A program with `name` from picture_dir() open and the header lines shown,
// as the driver leaves it before the palette phase.
class OpenedPicture {
 public:
  OpenedPicture(const std::string& name, RenderOptions options, std::int16_t reduced_bleeding = 0);
  Program& operator*() { return *program_; }
  Program* operator->() { return program_.get(); }

 private:
  MemoryScreen screen_;
  std::unique_ptr<Program> program_;
};

}  // namespace bmp16::bench
