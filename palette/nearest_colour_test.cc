/*
 * Holds the fast forms of the nearest-colour search to the answers of find_nearest_colour, ties
 * included. The tests build palettes and targets from seeded draws, coarse grids or 16-bit
 * extremes and pass them to one helper, which runs the dispatched, baseline and two-at-once
 * searches and, where built, the direct SSE2 and AVX2 calls. A few literal indices pin the tie
 * rule without the plain scan.
 */
#include "palette/nearest_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "palette/standard_palette.h"

namespace bmp16 {
namespace {

// A fixed-seed generator: every run checks the same inputs.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  int in(int lo, int hi) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform. The
    // lowest bits of such a generator repeat soonest, so the draw drops eight; the 24 left fit an
    // int. in(-700, 1000) takes them modulo 1701 and moves 0..1700 to -700..1000.
    state_ = state_ * 1664525u + 1013904223u;
    return lo + static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
  }
  // `values` must not be empty: in(0, -1) would take a remainder by zero.
  std::int16_t pick(const std::vector<int>& values) {
    return static_cast<std::int16_t>(values[static_cast<std::size_t>(in(0, static_cast<int>(values.size()) - 1))]);
  }

 private:
  std::uint32_t state_;
};

// Every form of the fast search against the plain scan, for one palette.
void expect_same_as_plain_scan(const ScreenColours& palette, const std::vector<Colour>& targets) {
#if defined(BMP16_SIMD_SSE2)
  const NearestColourSearch search(palette);
#endif
  std::vector<std::int16_t> dispatched;
  std::vector<std::int16_t> baseline;
  with_nearest_colour_search(palette, SearchForm::kFastest, [&](auto nearest) {
    for (const Colour& t : targets) dispatched.push_back(nearest(t.red, t.green, t.blue));
  });
  with_nearest_colour_search(palette, SearchForm::kBaseline, [&](auto nearest) {
    for (const Colour& t : targets) baseline.push_back(nearest(t.red, t.green, t.blue));
  });
  // The two-at-once form, each target paired with its neighbours on both
  // sides, so that every target is searched in both halves.
  std::vector<std::int16_t> first(targets.size()), second(targets.size());
  with_nearest_colour_search(palette, SearchForm::kFastest, [&](auto nearest) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const std::size_t j = (i + 1) % targets.size();
      const auto both = nearest.two(targets[i], targets[j]);
      first[i] = both[0];
      second[j] = both[1];
    }
  });
  // A failed ASSERT leaves this helper only; the calling test goes on to its next palette.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Colour& t = targets[i];
    const std::int16_t plain = find_nearest_colour(palette, t.red, t.green, t.blue);
#if defined(BMP16_SIMD_SSE2)
    ASSERT_EQ(search.find(t.red, t.green, t.blue), plain) << t.red << "," << t.green << "," << t.blue;
#endif
    ASSERT_EQ(baseline[i], plain) << t.red << "," << t.green << "," << t.blue;
    ASSERT_EQ(dispatched[i], plain) << t.red << "," << t.green << "," << t.blue;
    ASSERT_EQ(first[i], plain) << t.red << "," << t.green << "," << t.blue;
    ASSERT_EQ(second[i], plain) << t.red << "," << t.green << "," << t.blue;
#if defined(BMP16_SIMD_AVX2)
    // find_avx2 has no fallback: a palette that is not fast leaves the tables zero, so every key
    // would be 0 and so would the index.
    if (cpu_has_avx2() && search.fast()) {
      ASSERT_EQ(search.find_avx2(t.red, t.green, t.blue), plain) << t.red << "," << t.green << "," << t.blue;
    }
#endif
  }
}

std::vector<Colour> random_targets(Lcg& lcg, int lo, int hi, int count) {
  std::vector<Colour> out;
  for (int i = 0; i < count; ++i) {
    // Braces evaluate left to right, so red, green and blue take successive draws in that order
    // with any compiler.
    out.push_back({static_cast<std::int16_t>(lcg.in(lo, hi)), static_cast<std::int16_t>(lcg.in(lo, hi)),
                   static_cast<std::int16_t>(lcg.in(lo, hi))});
  }
  return out;
}

TEST(NearestColourSearch, MatchesThePlainScanOnRandomPalettesAndTargets) {
  Lcg lcg(20261223);
  // ScreenColours{} has sixteen equal entries, so every target ties and index 0 must win.
  std::vector<ScreenColours> palettes = {StandardPalette, ScreenColours{}};
  for (int n = 0; n < 40; ++n) {
    ScreenColours p;
    for (Colour& c : p) {
      c = {static_cast<std::int16_t>(lcg.in(0, 255)), static_cast<std::int16_t>(lcg.in(0, 255)),
           static_cast<std::int16_t>(lcg.in(0, 255))};
    }
    palettes.push_back(p);
  }
  for (const ScreenColours& p : palettes) {
    // Picture colours, targets pushed out by diffusion, and the whole 16 bits.
    for (const auto& [lo, hi] : {std::pair{0, 255}, std::pair{-700, 1000}, std::pair{-32768, 32767}}) {
      expect_same_as_plain_scan(p, random_targets(lcg, lo, hi, 3000));
    }
  }
}

TEST(NearestColourSearch, TiesGoToTheLowestIndex) {
  // Palettes and targets on a coarse grid put many entries at equal
  // distances; repeated entries tie exactly.
  Lcg lcg(7);
  const std::vector<int> grid = {0, 64, 128, 192, 255};
  // 32, 96 and 160 lie midway between grid values: 32 is equally far from 0 and 64.
  const std::vector<int> target_grid = {-32768, -32512, -1, 0, 32, 64, 96, 128, 160, 192, 224, 255, 256, 32767};
  for (int n = 0; n < 200; ++n) {
    ScreenColours p;
    for (Colour& c : p) c = {lcg.pick(grid), lcg.pick(grid), lcg.pick(grid)};
    std::vector<Colour> targets;
    for (int i = 0; i < 200; ++i) targets.push_back({lcg.pick(target_grid), lcg.pick(target_grid), lcg.pick(target_grid)});
    expect_same_as_plain_scan(p, targets);
  }
  // The standard palette's own ties: 7 and 8, 0 to 6 and 8, 0 and 1.
  expect_same_as_plain_scan(StandardPalette, {{160, 160, 160}, {64, 64, 64}, {0, 0, 64}});
  ScreenColours same{};
  same.fill({10, 20, 30});
  // Entries 1 to 15 now tie at distance 0. Their keys are 16 * (1400 - 2800) + index, so -22399
  // for entry 1 and -22398 for entry 2; the low four bits of the negative key still read 1.
  same[0] = {200, 200, 200};
  expect_same_as_plain_scan(same, {{10, 20, 30}});
#if defined(BMP16_SIMD_SSE2)
  const NearestColourSearch standard(StandardPalette);
  EXPECT_EQ(standard.find(160, 160, 160), 7);
  EXPECT_EQ(standard.find(64, 64, 64), 0);
  EXPECT_EQ(standard.find(0, 0, 64), 0);
  EXPECT_EQ(NearestColourSearch(same).find(10, 20, 30), 1);
#endif
}

TEST(NearestColourSearch, ExtremeTargetsAndPalettesOutsideTheByteRange) {
  // The largest products and sums the keys can hold.
  std::vector<Colour> extremes;
  for (int r : {-32768, 32767, 0, 255})
    for (int g : {-32768, 32767, 0, 255})
      for (int b : {-32768, 32767, 0, 255})
        extremes.push_back({static_cast<std::int16_t>(r), static_cast<std::int16_t>(g), static_cast<std::int16_t>(b)});
  ScreenColours corners{};
  for (std::size_t i = 0; i < 16; ++i) {
    // Bit 3 of the index is unused, so entries i and i + 8 are equal: 5 and 13 are both (255, 0,
    // 255), and 5 must win.
    corners[i] = {static_cast<std::int16_t>(i & 1 ? 255 : 0), static_cast<std::int16_t>(i & 2 ? 255 : 0),
                  static_cast<std::int16_t>(i & 4 ? 255 : 0)};
  }
  expect_same_as_plain_scan(StandardPalette, extremes);
  expect_same_as_plain_scan(corners, extremes);

  // A palette the viewer never makes (components beyond 0..255) still gets
  // the plain scan's answers.
  Lcg lcg(99);
  ScreenColours wide;
  for (Colour& c : wide) {
    // A red of 2000 times -32 is -64000, too large for a 16-bit table lane, hence the fallback.
    c = {static_cast<std::int16_t>(lcg.in(-32768, 32767)), static_cast<std::int16_t>(lcg.in(-300, 300)),
         static_cast<std::int16_t>(lcg.in(0, 4000))};
  }
  expect_same_as_plain_scan(wide, random_targets(lcg, -32768, 32767, 3000));
  expect_same_as_plain_scan(wide, extremes);
}

}  // namespace
}  // namespace bmp16
