/*
 * Builds the benchmarks' input pictures, writes them as BMP files into a fresh temporary
 * directory, and opens programs on them. One object owns each directory: its constructor writes
 * the files and its destructor removes them. Function-local statics hold these objects, so the
 * writing happens on the first request and the removal at normal exit. A program is opened on the
 * uncrowded directory, and its options are set once the file is open.
 */
#include "bench/bench_pictures.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "bitmap/open_bitmap.h"
#include "tests/bmp_builder.h"
#include "tools/sample_pictures.h"

namespace bmp16::bench {
namespace {

namespace fx = bmp16::testing;

fx::BmpLayout rings8() {
  fx::BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  for (int i = 0; i < 256; ++i) {
    bmp.color_table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 37) & 0xFF),
                                static_cast<std::uint8_t>(255 - i)});
  }
  bmp.pixels = fx::rows_8bit(480, [](int x, int row) {
    const double d = std::hypot(x - 320.0, row - 240.0);
    // The index wraps past 255: at x = 0, row = 0 the distance is 400, which gives 520 and so
    // index 8.
    return static_cast<std::uint8_t>((static_cast<int>(d * 1.3) + x / 5) & 0xFF);
  });
  return bmp;
}

// 8 x 8 x 4 levels spread over the colour cube: neighbours lie at least
// 36^2 apart, so with equal counts no weighted distance comes below 64.
fx::BmpLayout worst8() {
  fx::BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  for (int i = 0; i < 256; ++i) {
    bmp.color_table.push_back({static_cast<std::uint8_t>((i % 8) * 255 / 7), static_cast<std::uint8_t>((i / 8 % 8) * 255 / 7),
                                static_cast<std::uint8_t>((i / 64) * 255 / 3)});
  }
  // x + row * 640 numbers the pixels in order, so the 307,200 of them use each of the 256 indices
  // exactly 1200 times.
  bmp.pixels = fx::rows_8bit(480, [](int x, int row) { return static_cast<std::uint8_t>((x + row * 640) % 256); });
  return bmp;
}

class TempPictures {
 public:
  explicit TempPictures(int crowd) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bmp16-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so path_ can be taken from pattern
    // only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
    const auto scene = samples::sunset_scene(480);
    fx::write_file(path_ / "photo24.bmp", fx::build_bmp(samples::photo(24, scene, 480)));
    fx::write_file(path_ / "photo32.bmp", fx::build_bmp(samples::photo(32, scene, 480)));
    fx::write_file(path_ / "rings8.bmp", fx::build_bmp(rings8()));
    fx::write_file(path_ / "worst8.bmp", fx::build_bmp(worst8()));
    fx::write_file(path_ / "poster4.bmp", fx::build_bmp(samples::poster4()));
    for (int i = 0; i < crowd; ++i) fx::write_file(path_ / ("other" + std::to_string(i) + ".bmp"), {});
  }
  ~TempPictures() {
    std::error_code ec;
    // With an error_code, a failed removal is reported in ec instead of being thrown out of the
    // destructor.
    std::filesystem::remove_all(path_, ec);
  }
  TempPictures(const TempPictures&) = delete;
  TempPictures& operator=(const TempPictures&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& picture_dir() {
  static const TempPictures dir(0);
  return dir.path();
}

const std::filesystem::path& crowded_picture_dir() {
  static const TempPictures dir(200);
  return dir.path();
}

OpenedPicture::OpenedPicture(const std::string& name, RenderOptions options, std::int16_t reduced_bleeding)
    : program_(std::make_unique<Program>(screen_, picture_dir())) {
  program_->console.set_screen_mode();
  open_bitmap(program_->bitmap, program_->console, picture_dir(), name);
  // The header tells whether the opening worked; throwing here keeps a benchmark from timing a
  // program without a picture.
  if (!bitmap_is_open(program_->bitmap.header)) throw std::runtime_error("cannot open " + name);
  program_->options = options;
  program_->bitmap.header.Options = options;
  program_->ReducedBleeding = reduced_bleeding;
}

}  // namespace bmp16::bench
