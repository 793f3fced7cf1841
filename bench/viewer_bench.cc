// Whole runs of the viewer in-process: listing, dialogue, palette phase and
// drawing of a 640 x 480 picture, on the in-memory screen with a key script.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_pictures.h"
#include "driver/program.h"
#include "driver/viewer.h"
#include "screen/memory_screen.h"

namespace {

constexpr std::int64_t kPixels = 640 * 480;

// `keys`: the name, Enter and the option letters. Nothing may be left over
// for a 24-bit picture: a pending key ends its drawing at once.
void run_viewer(benchmark::State& state, const std::string& keys,
                const std::filesystem::path& dir = bmp16::bench::picture_dir()) {
  for (auto _ : state) {
    bmp16::MemoryScreen screen(keys);
    auto program = std::make_unique<bmp16::Program>(screen, dir);
    const bmp16::RunEnd end = bmp16::run_viewer(*program);
    // The file is closed, and its signature blanked, only after the whole
    // picture was drawn: a run cut short (a missing or refused file, a key
    // pending at a 24-bit row) ends with the signature still there.
    const bool drawn = program->bitmap.header.Signature == std::array<char, 2>{' ', ' '};
    if (end.ending != bmp16::Ending::kProgramEnd || end.exit_status != 0 || screen.keys_left() != 0 || !drawn) {
      state.SkipWithError("the run did not draw the whole picture and end normally");
      break;
    }
    benchmark::DoNotOptimize(program->console.display().pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(kPixels), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Viewer4Bit(benchmark::State& state) { run_viewer(state, "poster4\r"); }
void BM_Viewer8BitStandard(benchmark::State& state) { run_viewer(state, "rings8\rSN"); }
void BM_Viewer8BitOptimized(benchmark::State& state) { run_viewer(state, "rings8\rON"); }
void BM_Viewer8BitOptimizedDiffusion(benchmark::State& state) { run_viewer(state, "rings8\rODN"); }
void BM_Viewer8BitWorstCaseOptimized(benchmark::State& state) { run_viewer(state, "worst8\rON"); }
void BM_Viewer24BitStandard(benchmark::State& state) { run_viewer(state, "photo24\rSN"); }
void BM_Viewer24BitStandardDiffusion(benchmark::State& state) { run_viewer(state, "photo24\rSDN"); }
void BM_Viewer24BitOptimized(benchmark::State& state) { run_viewer(state, "photo24\rON"); }
void BM_Viewer24BitOptimizedDiffusion(benchmark::State& state) { run_viewer(state, "photo24\rODN"); }
void BM_Viewer32BitDiffusion(benchmark::State& state) { run_viewer(state, "photo32\rSDN"); }
void BM_Viewer32BitDiffusionReduced(benchmark::State& state) { run_viewer(state, "photo32\rSDR"); }
// The listing fills the screen: every progress line of the optimizers
// scrolls it.
void BM_Viewer24BitOptimizedDiffusionCrowded(benchmark::State& state) {
  run_viewer(state, "photo24\rODN", bmp16::bench::crowded_picture_dir());
}
void BM_Viewer8BitWorstCaseCrowded(benchmark::State& state) {
  run_viewer(state, "worst8\rON", bmp16::bench::crowded_picture_dir());
}

BENCHMARK(BM_Viewer4Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer8BitStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer8BitOptimized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer8BitOptimizedDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer8BitWorstCaseOptimized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer24BitStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer24BitStandardDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer24BitOptimized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer24BitOptimizedDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer32BitDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer32BitDiffusionReduced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer24BitOptimizedDiffusionCrowded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Viewer8BitWorstCaseCrowded)->Unit(benchmark::kMillisecond);

}  // namespace
