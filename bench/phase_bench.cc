// The palette phase and the renderer on their own, on 640 x 480 pictures
// already open: each optimizer and each branch of render_picture.
#include <benchmark/benchmark.h>

#include "bench/bench_pictures.h"
#include "driver/phases.h"

namespace {

using bmp16::bench::OpenedPicture;

// The pixels of one iteration, not of a whole run; the counter scales them by the iteration count.
constexpr double kPixels = 640.0 * 480.0;

// Reports pixels per second: the flag multiplies the value by the iterations and divides by the
// time. The pictures must therefore be 640 x 480, or the rate is wrong.
void count_pixels(benchmark::State& state) {
  state.counters["pixels"] = benchmark::Counter(kPixels, benchmark::Counter::kIsIterationInvariantRate);
}

// The palette phase, optimizer included, run again and again: it fills
// FilePalette from the colour table each time before it merges.
void palette_phase(benchmark::State& state, const char* name) {
  // Opened before the timed loop, so reading the file is not measured.
  OpenedPicture p(name, bmp16::kOptimizedPalette);
  for (auto _ : state) {
    bmp16::palette_phase(*p);
    benchmark::DoNotOptimize(p->palette.ScreenPalette.data());
  }
  count_pixels(state);
}

void BM_Optimize8BitWorstCase(benchmark::State& state) { palette_phase(state, "worst8.bmp"); }
void BM_Optimize8BitRings(benchmark::State& state) { palette_phase(state, "rings8.bmp"); }
void BM_Optimize24BitPhoto(benchmark::State& state) { palette_phase(state, "photo24.bmp"); }
BENCHMARK(BM_Optimize8BitWorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Optimize8BitRings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Optimize24BitPhoto)->Unit(benchmark::kMillisecond);

// render_picture alone, after one palette phase.
void render(benchmark::State& state, const char* name, bmp16::RenderOptions options, std::int16_t reduced = 0) {
  OpenedPicture p(name, options, reduced);
  // The palette is settled once, outside the timing, and each render below uses it. An optimizer's
  // cost thus stays out of these figures, even where the options ask for one.
  bmp16::palette_phase(*p);
  for (auto _ : state) {
    bmp16::render_phase(*p);
    // Marks the drawn pixels as used, so that the compiler cannot drop the work that produced
    // them.
    benchmark::DoNotOptimize(p->console.display().pixels.data());
  }
  count_pixels(state);
}

constexpr bmp16::RenderOptions kDiffused = bmp16::kDiffusionDither;
// The options are bit flags joined with |; passing 0 sets neither, as the direct benchmarks do.
constexpr bmp16::RenderOptions kOptimizedDiffused = bmp16::kDiffusionDither | bmp16::kOptimizedPalette;

void BM_Render4Bit(benchmark::State& state) { render(state, "poster4.bmp", 0); }
void BM_RenderDirect8Bit(benchmark::State& state) { render(state, "rings8.bmp", 0); }
void BM_RenderDirect24Bit(benchmark::State& state) { render(state, "photo24.bmp", 0); }
void BM_RenderDirect32Bit(benchmark::State& state) { render(state, "photo32.bmp", 0); }
// Unlike the plain 24-bit and 32-bit diffused runs, this one also asks for the optimized palette,
// so its figure differs from theirs by more than pixel depth.
void BM_RenderDiffused8Bit(benchmark::State& state) { render(state, "rings8.bmp", kOptimizedDiffused); }
void BM_RenderDiffused24Bit(benchmark::State& state) { render(state, "photo24.bmp", kDiffused); }
// Same picture and dither as the run above; only the palette option differs, so the two can be
// compared directly.
void BM_RenderDiffused24BitOptimized(benchmark::State& state) { render(state, "photo24.bmp", kOptimizedDiffused); }
// The -1 ends up in the program's ReducedBleeding; the other benchmarks leave it at the default 0.
void BM_RenderDiffused24BitReduced(benchmark::State& state) { render(state, "photo24.bmp", kDiffused, -1); }
void BM_RenderDiffused32Bit(benchmark::State& state) { render(state, "photo32.bmp", kDiffused); }
BENCHMARK(BM_Render4Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDirect8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDirect24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDirect32Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDiffused8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDiffused24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDiffused24BitOptimized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDiffused24BitReduced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDiffused32Bit)->Unit(benchmark::kMillisecond);

}  // namespace
