// The pair search of the 8-bit optimizer: which two live colours merge next.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "palette/colour.h"

namespace bmp16 {

// The colour distance of every pair of colour-table entries 0..n-1, kept
// between merges: a merge changes one colour, so only its row and column
// change. FilePalette components stay within 0..255 (table bytes and blends
// of them), so a distance is at most 195,075.
class PairDistances {
 public:
  PairDistances(const FileColours& colours, int n);
  // Entry i's colour changed.
  void colour_changed(int i, const FileColours& colours);
  std::int32_t at(int i, int j) const { return d_[index(i, j)]; }
  const std::int32_t* row(int i) const { return &d_[index(i, 0)]; }

 private:
  static std::size_t index(int i, int j) { return static_cast<std::size_t>(i) * 256 + static_cast<std::size_t>(j); }
  void set(int i, int j, const FileColours& colours);
  int n_;
  std::array<std::int32_t, 256 * 256> d_;
};

struct MergePair {
  int i;
  int j;
  std::int64_t w;  // the weighted distance
};

// Over the live entries (mark 0, count above 0) among 0..n-1, in scan order
// (i, then j > i): the first pair whose weighted distance d * (count i +
// count j) / largest, rounded half to even, is below 64; else the smallest,
// the first on a tie; nothing when fewer than two entries are live.
std::optional<MergePair> find_merge_pair(const PairDistances& distances, const std::array<std::int64_t, 256>& counts,
                                         const std::array<std::int16_t, 256>& marks, int n, std::int64_t largest);

}  // namespace bmp16
