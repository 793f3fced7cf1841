// find_nearest_colour on colours as the renderers meet them: a photograph's
// pixels, random picture colours within 0..255, and the far targets that
// runaway diffusion errors produce. "Plain" is the reference scan, "Search"
// the search in its baseline form (SSE2 on x86-64), "Dispatched" the form this processor
// gets (AVX2 where it has it), as the renderers use it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "palette/colour.h"
#include "palette/nearest_colour.h"
#include "palette/nearest_search.h"
#include "palette/standard_palette.h"
#include "tools/sample_pictures.h"

namespace {

// A fixed-seed generator, so that every run measures the same inputs.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  // Uniform in lo..hi.
  std::int16_t in(int lo, int hi) {
    return static_cast<std::int16_t>(lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)));
  }

 private:
  std::uint32_t state_;
};

constexpr std::size_t kColours = 4096;

std::vector<bmp16::Colour> colours_in(int lo, int hi, std::uint32_t seed) {
  Lcg lcg(seed);
  std::vector<bmp16::Colour> out(kColours);
  for (bmp16::Colour& c : out) c = {lcg.in(lo, hi), lcg.in(lo, hi), lcg.in(lo, hi)};
  return out;
}

// A palette like the optimizers make: sixteen unevenly spread colours.
bmp16::ScreenColours uneven_palette() {
  Lcg lcg(0xBADA55u);
  bmp16::ScreenColours p{};
  for (bmp16::Colour& c : p) c = {lcg.in(0, 255), lcg.in(0, 255), lcg.in(0, 255)};
  return p;
}

void run(benchmark::State& state, const bmp16::ScreenColours& palette, const std::vector<bmp16::Colour>& colours) {
  for (auto _ : state) {
    for (const bmp16::Colour& c : colours) {
      benchmark::DoNotOptimize(bmp16::find_nearest_colour(palette, c.red, c.green, c.blue));
    }
  }
  state.counters["colours"] = benchmark::Counter(static_cast<double>(colours.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// The baseline form: the SSE2 search, or the plain scan in a build without SIMD.
void run_search(benchmark::State& state, const bmp16::ScreenColours& palette, const std::vector<bmp16::Colour>& colours) {
  bmp16::with_nearest_colour_search(palette, bmp16::SearchForm::kBaseline, [&](auto search) {
    for (auto _ : state) {
      for (const bmp16::Colour& c : colours) benchmark::DoNotOptimize(search(c.red, c.green, c.blue));
    }
  });
  state.counters["colours"] = benchmark::Counter(static_cast<double>(colours.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void run_dispatched(benchmark::State& state, const bmp16::ScreenColours& palette,
                    const std::vector<bmp16::Colour>& colours) {
  for (auto _ : state) {
    bmp16::with_nearest_colour_search(palette, bmp16::SearchForm::kFastest, [&](auto nearest) {
      for (const bmp16::Colour& c : colours) benchmark::DoNotOptimize(nearest(c.red, c.green, c.blue));
    });
  }
  state.counters["colours"] = benchmark::Counter(static_cast<double>(colours.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// The dispatched form two pixels at a time (nearest.two), as the 24-bit
// optimizer's counting pass calls it: the indices stored in a row of bytes,
// the row kept after each pass. The figure is still per pixel searched.
void run_dispatched_in_twos(benchmark::State& state, const bmp16::ScreenColours& palette,
                            const std::vector<bmp16::Colour>& colours) {
  std::vector<std::uint8_t> indices(colours.size());
  for (auto _ : state) {
    bmp16::with_nearest_colour_search(palette, bmp16::SearchForm::kFastest, [&](auto nearest) {
      const std::size_t n = colours.size();
      const bmp16::Colour* c = colours.data();
      std::uint8_t* out = indices.data();
      std::size_t i = 0;
      for (; i + 2 <= n; i += 2) {
        const auto both = nearest.two(c[i], c[i + 1]);
        out[i] = static_cast<std::uint8_t>(both[0]);
        out[i + 1] = static_cast<std::uint8_t>(both[1]);
      }
      if (i < n) out[i] = static_cast<std::uint8_t>(nearest(c[i].red, c[i].green, c[i].blue));
    });
    benchmark::DoNotOptimize(indices.data());
    benchmark::ClobberMemory();
  }
  state.counters["colours"] = benchmark::Counter(static_cast<double>(colours.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// The 307,200 pixels of the sample sunset.
const std::vector<bmp16::Colour>& photo_pixels() {
  static const std::vector<bmp16::Colour> pixels = [] {
    std::vector<bmp16::Colour> out;
    for (const bmp16::testing::Rgb& p : bmp16::samples::sunset_scene(480)) out.push_back({p.red, p.green, p.blue});
    return out;
  }();
  return pixels;
}

void BM_PlainStandardPhoto(benchmark::State& state) { run(state, bmp16::StandardPalette, photo_pixels()); }
void BM_SearchStandardPhoto(benchmark::State& state) { run_search(state, bmp16::StandardPalette, photo_pixels()); }
void BM_DispatchedStandardPhoto(benchmark::State& state) { run_dispatched(state, bmp16::StandardPalette, photo_pixels()); }
BENCHMARK(BM_PlainStandardPhoto);
BENCHMARK(BM_SearchStandardPhoto);
void BM_DispatchedInTwosStandardPhoto(benchmark::State& state) {
  run_dispatched_in_twos(state, bmp16::StandardPalette, photo_pixels());
}
BENCHMARK(BM_DispatchedStandardPhoto);
BENCHMARK(BM_DispatchedInTwosStandardPhoto);

void BM_SearchStandardInRange(benchmark::State& state) {
  static const auto colours = colours_in(0, 255, 1);
  run_search(state, bmp16::StandardPalette, colours);
}
void BM_DispatchedStandardInRange(benchmark::State& state) {
  static const auto colours = colours_in(0, 255, 1);
  run_dispatched(state, bmp16::StandardPalette, colours);
}
void BM_DispatchedStandardFarOutOfRange(benchmark::State& state) {
  static const auto colours = colours_in(-32768, 32767, 3);
  run_dispatched(state, bmp16::StandardPalette, colours);
}
BENCHMARK(BM_SearchStandardInRange);
BENCHMARK(BM_DispatchedStandardInRange);
BENCHMARK(BM_DispatchedStandardFarOutOfRange);

void BM_NearestStandardInRange(benchmark::State& state) {
  static const auto colours = colours_in(0, 255, 1);
  run(state, bmp16::StandardPalette, colours);
}
BENCHMARK(BM_NearestStandardInRange);

// Targets a diffusion error has pushed well past 0..255, as in a picture
// whose colours no palette entry comes near.
void BM_NearestStandardNearOutOfRange(benchmark::State& state) {
  static const auto colours = colours_in(-600, 900, 2);
  run(state, bmp16::StandardPalette, colours);
}
BENCHMARK(BM_NearestStandardNearOutOfRange);

// The extremes: saturated error rows give components anywhere in 16 bits.
void BM_NearestStandardFarOutOfRange(benchmark::State& state) {
  static const auto colours = colours_in(-32768, 32767, 3);
  run(state, bmp16::StandardPalette, colours);
}
BENCHMARK(BM_NearestStandardFarOutOfRange);

void BM_NearestUnevenInRange(benchmark::State& state) {
  static const auto palette = uneven_palette();
  static const auto colours = colours_in(0, 255, 4);
  run(state, palette, colours);
}
BENCHMARK(BM_NearestUnevenInRange);

}  // namespace
