// The optimized palette of an 8-bit picture: count how often each
// colour-table index occurs, then merge the two closest colours, weighed by
// their counts, until at most 16 remain.
#pragma once

#include <cstdint>

#include "base/progress.h"
#include "bitmap/bitmap_header.h"
#include "bitmap/row_source.h"
#include "palette/colour.h"

namespace bmp16 {

// Preconditions: an open 8-bit picture, `file_palette` entries 0..n-1
// filled from the colour table. Reads every pixel row once, shows its
// progress, writes the merged colours into `file_palette`, and the
// survivors, in colour-table order, into all 16 entries of `screen_palette`.
// With k < 16 survivors, entries k..15 repeat entry 0 (black when nothing
// survives).
void optimize_palette_8bit(const BitmapHeader& header, RowSource& rows, Progress& progress, FileColours& file_palette,
                           ScreenColours& screen_palette);

// d * count_sum / largest, rounded to nearest with an exact half to even.
std::int64_t weighted_distance(std::int64_t d, std::int64_t count_sum, std::int64_t largest);

struct MergeWeights {
  std::int64_t w1;
  std::int64_t w2;
  std::int64_t sum;
};

// The blend weights of a pair with counts c1 and c2 whose weighted distance
// is `best`: the rounded squares of the counts / 256, both halved while
// either exceeds 32767, when best is within the blend limit; otherwise, and
// whenever they sum to less than 1, (1, 0): the first colour stays.
MergeWeights merge_weights(std::int64_t best, std::int64_t blend_limit, std::int64_t c1, std::int64_t c2);

}  // namespace bmp16
