// Whole runs of the viewer in-process: listing, dialogue, palette phase and
// drawing of a 640 x 480 picture, on the in-memory screen with a key script.
// The pictures are generated once into a temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "driver/program.h"
#include "driver/viewer.h"
#include "screen/memory_screen.h"
#include "tests/bmp_builder.h"

namespace {

namespace fx = bmp16::testing;

constexpr int kHeight = 480;
constexpr std::int64_t kPixels = std::int64_t{fx::kRowPixels} * kHeight;

std::uint8_t clamp_byte(double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))); }

// A smooth photo-like field with fine grain: many distinct colours, slow
// changes, so that every palette entry and the diffusion errors get used.
fx::Rgb photo_pixel(int x, int row) {
  const double u = x / 640.0, v = row / 480.0;
  const double grain = static_cast<double>((x * 7919 + row * 104729) % 17) - 8.0;
  return {clamp_byte(255 * u + 30 * std::sin(v * 9.0) + grain),
          clamp_byte(255 * v + 40 * std::sin(u * 13.0 + v * 4.0) + grain),
          clamp_byte(128 + 120 * std::sin((u + v) * 6.0) + grain)};
}

fx::BmpLayout true_colour_picture(std::uint16_t bits) {
  fx::BmpLayout bmp;
  bmp.height = kHeight;
  bmp.bits_per_pixel = bits;
  bmp.pixels = bits == 24 ? fx::rows_24bit(kHeight, photo_pixel) : fx::rows_32bit(kHeight, photo_pixel);
  return bmp;
}

fx::BmpLayout picture_8bit() {
  fx::BmpLayout bmp;
  bmp.height = kHeight;
  bmp.bits_per_pixel = 8;
  for (int i = 0; i < 256; ++i) {
    bmp.color_table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 37) & 0xFF),
                                static_cast<std::uint8_t>(255 - i)});
  }
  // Every entry in use, in rings and bands.
  bmp.pixels = fx::rows_8bit(kHeight, [](int x, int row) {
    const double d = std::hypot(x - 320.0, row - 240.0);
    return static_cast<std::uint8_t>((static_cast<int>(d * 1.3) + x / 5) & 0xFF);
  });
  return bmp;
}

fx::BmpLayout picture_4bit() {
  fx::BmpLayout bmp;
  bmp.height = kHeight;
  bmp.bits_per_pixel = 4;
  for (int i = 0; i < 16; ++i) {
    bmp.color_table.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16),
                                static_cast<std::uint8_t>(i * 8)});
  }
  bmp.pixels = fx::rows_4bit(kHeight, [](int x, int row) { return static_cast<std::uint8_t>(((x / 40) + row / 30) % 16); });
  return bmp;
}

// The directory with the pictures, made on first use and removed at exit.
class PictureDir {
 public:
  PictureDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bmp16-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
    fx::write_file(path_ / "pic4.bmp", fx::build_bmp(picture_4bit()));
    fx::write_file(path_ / "pic8.bmp", fx::build_bmp(picture_8bit()));
    fx::write_file(path_ / "pic24.bmp", fx::build_bmp(true_colour_picture(24)));
    fx::write_file(path_ / "pic32.bmp", fx::build_bmp(true_colour_picture(32)));
  }
  ~PictureDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  PictureDir(const PictureDir&) = delete;
  PictureDir& operator=(const PictureDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& picture_dir() {
  static const PictureDir dir;
  return dir.path();
}

// `keys`: the name, Enter and the option letters. Nothing may be left over
// for a 24-bit picture: a pending key ends its drawing at once.
void run_viewer(benchmark::State& state, const std::string& keys) {
  const std::filesystem::path& dir = picture_dir();
  for (auto _ : state) {
    bmp16::MemoryScreen screen(keys);
    auto program = std::make_unique<bmp16::Program>(screen, dir);
    const bmp16::RunEnd end = bmp16::run_viewer(*program);
    // The file is closed, and its signature blanked, only after the whole
    // picture was drawn: a run cut short (a missing or refused file, a key
    // pending at a 24-bit row) ends with the signature still there.
    const bool drawn = program->header.Signature == std::array<char, 2>{' ', ' '};
    if (end.ending != bmp16::Ending::kProgramEnd || end.exit_status != 0 || screen.keys_left() != 0 || !drawn) {
      state.SkipWithError("the run did not draw the whole picture and end normally");
      break;
    }
    benchmark::DoNotOptimize(program->console.display().pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(kPixels), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Viewer4Bit(benchmark::State& state) { run_viewer(state, "pic4\r"); }
void BM_Viewer8BitStandard(benchmark::State& state) { run_viewer(state, "pic8\rSN"); }
void BM_Viewer8BitOptimized(benchmark::State& state) { run_viewer(state, "pic8\rON"); }
void BM_Viewer8BitOptimizedDiffusion(benchmark::State& state) { run_viewer(state, "pic8\rODN"); }
void BM_Viewer24BitStandard(benchmark::State& state) { run_viewer(state, "pic24\rSN"); }
void BM_Viewer24BitOptimized(benchmark::State& state) { run_viewer(state, "pic24\rON"); }
void BM_Viewer24BitOptimizedDiffusion(benchmark::State& state) { run_viewer(state, "pic24\rODN"); }
void BM_Viewer32BitDiffusion(benchmark::State& state) { run_viewer(state, "pic32\rSDN"); }
void BM_Viewer32BitDiffusionReduced(benchmark::State& state) { run_viewer(state, "pic32\rSDR"); }

BENCHMARK(BM_Viewer4Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer8BitStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer8BitOptimized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer8BitOptimizedDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer24BitStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer24BitOptimized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer24BitOptimizedDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer32BitDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer32BitDiffusionReduced)->Unit(benchmark::kMillisecond);

}  // namespace
