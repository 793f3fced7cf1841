/*
 * Checks the division-free pair search against a plain one that divides for every pair, on random
 * states and on hand-made exact halves. Both searches get the same colours, counts, marks and
 * largest count, and must agree on the pair, its order and its weighted distance. The last test
 * covers the stored distances the fast search reads, which have to be refreshed after a colour
 * changes.
 */
#include "palette/pair_search.h"

#include <gtest/gtest.h>

#include <vector>

#include "palette/optimize_palette_8bit.h"

namespace bmp16 {
namespace {

// The pair search in its plain form: every pair's distance from the colours
// and its weighted distance by division.
std::optional<MergePair> plain_pair_search(const FileColours& colours, const std::array<std::int64_t, 256>& counts,
                                           const std::array<std::int16_t, 256>& marks, int n, std::int64_t largest) {
  auto live = [&](int e) { return marks[static_cast<std::size_t>(e)] == 0 && counts[static_cast<std::size_t>(e)] > 0; };
  std::optional<MergePair> best;
  std::int64_t best_w = 268435455;
  for (int i = 0; i < n; ++i) {
    if (!live(i)) continue;
    for (int j = i + 1; j < n; ++j) {
      if (!live(j)) continue;
      const Colour& a = colours[static_cast<std::size_t>(i)];
      const Colour& b = colours[static_cast<std::size_t>(j)];
      const std::int64_t dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
      const std::int64_t w = weighted_distance(dr * dr + dg * dg + db * db,
                                               counts[static_cast<std::size_t>(i)] + counts[static_cast<std::size_t>(j)], largest);
      // The strict comparison keeps the first pair in scan order on a tie, and the fast search
      // must do the same.
      if (w < best_w) {
        best_w = w;
        best = MergePair{i, j, w};
        if (best_w < 64) return best;
      }
    }
  }
  return best;
}

class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  // Both ends are included, and hi must not be below lo. The low 11 bits are dropped because low
  // bits repeat with short periods in a generator modulo a power of two.
  std::int64_t in(std::int64_t lo, std::int64_t hi) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return lo + static_cast<std::int64_t>((state_ >> 11) % static_cast<std::uint64_t>(hi - lo + 1));
  }

 private:
  std::uint64_t state_;
};

struct State {
  FileColours colours{};
  std::array<std::int64_t, 256> counts{};
  std::array<std::int16_t, 256> marks{};
  int n = 0;
  std::int64_t largest = 1;
};

void expect_same_pair(const State& s, const char* what) {
  const std::optional<MergePair> plain = plain_pair_search(s.colours, s.counts, s.marks, s.n, s.largest);
  const std::optional<MergePair> fast = find_merge_pair(PairDistances(s.colours, s.n), s.counts, s.marks, s.n, s.largest);
  // Stops here if only one search found a pair, since the checks below read both results.
  ASSERT_EQ(fast.has_value(), plain.has_value()) << what;
  if (!plain) return;
  EXPECT_EQ(fast->i, plain->i) << what;
  EXPECT_EQ(fast->j, plain->j) << what;
  EXPECT_EQ(fast->w, plain->w) << what;
}

TEST(PairSearch, MatchesThePlainSearchOnRandomStates) {
  Lcg lcg(1223);
  struct Kind {
    const char* what;
    int colour_step;        // components are multiples of it: small steps tie less
    std::int64_t max_count;
    std::int64_t largest_extra;
  } kinds[] = {
      {"spread colours, picture-sized counts", 1, 5000, 0},
      {"coarse grid: many equal distances", 85, 50, 0},
      {"tiny counts and largest count 2: many exact halves", 17, 3, 0},
      {"largest count far above every count", 1, 40, 100000},
      {"counts of a picture billions of pixels high", 1, 1'000'000'000'000, 0},
  };
  for (const Kind& k : kinds) {
    for (int round = 0; round < 60; ++round) {
      State s;
      s.n = static_cast<int>(lcg.in(2, 256));
      for (int e = 0; e < s.n; ++e) {
        // Whole steps that never pass 255: step 85 gives 0, 85, 170 or 255, so many pairs tie.
        auto comp = [&] { return static_cast<std::int16_t>(lcg.in(0, 255 / k.colour_step) * k.colour_step); };
        s.colours[static_cast<std::size_t>(e)] = {comp(), comp(), comp()};
        // About one count in five is 0 and one mark in six is set, so both searches must skip
        // entries.
        s.counts[static_cast<std::size_t>(e)] = lcg.in(0, 4) == 0 ? 0 : lcg.in(1, k.max_count);
        s.marks[static_cast<std::size_t>(e)] = lcg.in(0, 5) == 0 ? 1 : 0;
        s.largest = std::max(s.largest, s.counts[static_cast<std::size_t>(e)]);
      }
      // Added after the maximum is known, so no count exceeds it. With counts up to 40, the extra
      // 100000 holds weighted distances to 195,075 * 80 / 100,001, about 156.
      s.largest += k.largest_extra;
      expect_same_pair(s, k.what);
    }
  }
}

TEST(PairSearch, ExactHalvesRoundToEven) {
  // Three entries with count 1 under a largest count of 4: each weighted
  // distance is d / 2. Pair (0, 1) comes first; pair (0, 2) lies exactly half
  // a step below it, and wins only where the half rounds down to even.
  struct Case {
    Colour second, third;
    int i, j;
    std::int64_t w;
  } cases[] = {
      {{11, 3, 0}, {1, 8, 8}, 0, 2, 64},   // 130 -> 65, then 129 -> 64.5 -> 64
      {{10, 4, 4}, {1, 3, 11}, 0, 1, 66},  // 132 -> 66, then 131 -> 65.5 -> 66: not smaller
  };
  // In the first case pair (0, 1) sets the best to 65 and the threshold to 129 * 4 = 516; pair (0,
  // 2) gives 2 * 129 * 2 = 516 and passes because 64 is even. In the second case both sides are
  // 524, but 65 is odd, so the first pair stays.
  for (const Case& c : cases) {
    State s;
    s.n = 3;
    s.colours[1] = c.second;
    s.colours[2] = c.third;
    s.counts[0] = s.counts[1] = s.counts[2] = 1;
    s.largest = 4;
    expect_same_pair(s, "exact halves");
    const std::optional<MergePair> fast = find_merge_pair(PairDistances(s.colours, s.n), s.counts, s.marks, s.n, s.largest);
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(fast->i, c.i);
    EXPECT_EQ(fast->j, c.j);
    EXPECT_EQ(fast->w, c.w);
  }
}

TEST(PairDistances, OnlyTheChangedColourIsRecomputed) {
  FileColours colours{};
  for (int e = 0; e < 20; ++e) colours[static_cast<std::size_t>(e)] = {static_cast<std::int16_t>(e * 10), 5, 0};
  PairDistances d(colours, 20);
  EXPECT_EQ(d.at(1, 3), 400);
  colours[3] = {0, 5, 0};
  // Distances are stored, so without this call at(1, 3) would still be 400.
  d.colour_changed(3, colours);
  EXPECT_EQ(d.at(1, 3), 100);
  // Both mirrored cells must change: the search reads row i for j above i, and the changed entry
  // can be either.
  EXPECT_EQ(d.at(3, 1), 100);
  EXPECT_EQ(d.at(3, 19), 190 * 190);
  EXPECT_EQ(d.at(1, 2), 100);
}

}  // namespace
}  // namespace bmp16
