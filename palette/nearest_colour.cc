#include "palette/nearest_colour.h"

namespace bmp16 {

std::int16_t find_nearest_colour(const ScreenColours& palette, std::int16_t red, std::int16_t green,
                                 std::int16_t blue) {
  // Differences of two 16-bit values fit in 32 bits, their squares and sum
  // in 64: nothing wraps, so the answer is the true nearest entry.
  std::int64_t best = INT64_MAX;
  std::int16_t result = 0;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    std::int64_t dr = std::int32_t{red} - palette[i].red;
    std::int64_t dg = std::int32_t{green} - palette[i].green;
    std::int64_t db = std::int32_t{blue} - palette[i].blue;
    std::int64_t distance = dr * dr + dg * dg + db * db;
    if (distance < best) {
      best = distance;
      result = static_cast<std::int16_t>(i);
    }
  }
  return result;
}

}  // namespace bmp16
