#include "palette/pair_search.h"

#include <cstdint>

#include "palette/optimize_palette_8bit.h"

namespace bmp16 {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr std::int64_t kNoPair = 268435455;  // the search's starting best value
constexpr std::int64_t kGoodEnough = 64;     // a pair below this ends the search at once

std::int64_t colour_distance(const Colour& a, const Colour& b) {
  std::int64_t dr = std::int32_t{a.red} - b.red;
  std::int64_t dg = std::int32_t{a.green} - b.green;
  std::int64_t db = std::int32_t{a.blue} - b.blue;
  return dr * dr + dg * dg + db * db;
}

// (2 best - 1) * largest, or the largest 64-bit value when it is larger:
// twice a pair's d * count sum stays far below that (d <= 195,075 and a
// count sum is at most 640 * (2^31 - 1), every pixel of the tallest picture).
std::int64_t twice_threshold(std::int64_t best, std::int64_t largest) {
  const Wide t = static_cast<Wide>(2 * best - 1) * static_cast<Wide>(largest);
  return t > static_cast<Wide>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(t);
}

}  // namespace

// The first pair in scan order below 64, else the smallest, first on a tie.
//
// Without a division per pair: with N = d * count sum and L the largest
// count, round(N / L) < best exactly when N / L < best - 1/2, that is
// 2N < (2 best - 1) L, or when N / L is exactly best - 1/2 and rounds down
// to best - 1, which happens when best - 1 is even. Only a pair that passes
// has its weighted distance computed.
std::optional<MergePair> find_merge_pair(const PairDistances& distances, const std::array<std::int64_t, 256>& counts,
                                         const std::array<std::int16_t, 256>& marks, int n, std::int64_t largest) {
  std::array<int, 256> live;  // the live entries in scan order
  int live_count = 0;
  for (int e = 0; e < n; ++e) {
    if (marks[static_cast<std::size_t>(e)] == 0 && counts[static_cast<std::size_t>(e)] > 0) live[static_cast<std::size_t>(live_count++)] = e;
  }
  std::optional<MergePair> best;
  std::int64_t best_w = kNoPair;
  std::int64_t threshold = twice_threshold(best_w, largest);
  bool half_rounds_down = (best_w - 1) % 2 == 0;
  for (int a = 0; a < live_count; ++a) {
    const int i = live[static_cast<std::size_t>(a)];
    const std::int64_t count_i = counts[static_cast<std::size_t>(i)];
    const std::int32_t* d_i = distances.row(i);
    for (int b = a + 1; b < live_count; ++b) {
      const int j = live[static_cast<std::size_t>(b)];
      const std::int64_t d = d_i[j];
      const std::int64_t count_sum = count_i + counts[static_cast<std::size_t>(j)];
      const std::int64_t twice = 2 * d * count_sum;
      if (twice < threshold || (twice == threshold && half_rounds_down)) {
        best_w = weighted_distance(d, count_sum, largest);
        best = MergePair{i, j, best_w};
        if (best_w < kGoodEnough) return best;
        threshold = twice_threshold(best_w, largest);
        half_rounds_down = (best_w - 1) % 2 == 0;
      }
    }
  }
  return best;
}


PairDistances::PairDistances(const FileColours& colours, int n) : n_(n) {
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) set(i, j, colours);
  }
}

void PairDistances::colour_changed(int i, const FileColours& colours) {
  for (int e = 0; e < n_; ++e) {
    if (e != i) set(i, e, colours);
  }
}

void PairDistances::set(int i, int j, const FileColours& colours) {
  const auto d = static_cast<std::int32_t>(
      colour_distance(colours[static_cast<std::size_t>(i)], colours[static_cast<std::size_t>(j)]));
  d_[index(i, j)] = d;
  d_[index(j, i)] = d;
}

}  // namespace bmp16
