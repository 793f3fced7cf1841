





















#include "render/best_dither.h"

#include <algorithm>
#include <array>
#include <vector>

namespace bmp16 {
namespace {

constexpr int kScale = kDitherScale;
// The error a pixel takes on is bounded, and its target kept within 0..255:
// where the picture lies outside what the palette can mix, an unbounded
// error would grow along the row and smear the area's colour far past it.
constexpr int kReach = 64 * kScale;

struct Shown {
  std::array<std::array<int, 3>, 16> colour;  // in sixteenths
};

// The nearest shown colour by squared difference weighted for the eye
// (green counts most, blue least), the lowest index among equals.
int nearest(const Shown& shown, int r, int g, int b) {
  int best = 0;
  std::int64_t best_distance = INT64_MAX;
  for (int i = 0; i < 16; ++i) {
    const std::int64_t dr = r - shown.colour[i][0];
    const std::int64_t dg = g - shown.colour[i][1];
    const std::int64_t db = b - shown.colour[i][2];
    const std::int64_t distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

}  // namespace

void draw_best_dither(const RgbPicture& picture, const RegisterPalette& palette, const DrawnRow& row_done) {
  Shown shown;
  for (int i = 0; i < 16; ++i) {
    shown.colour[i] = {shown_component(palette[i].red) * kScale, shown_component(palette[i].green) * kScale,
                       shown_component(palette[i].blue) * kScale};
  }
  const int width = picture.width;
  // Error rows with one spare entry at each end, so the neighbours of the
  // first and last columns need no test.
  std::vector<std::array<int, 3>> current(width + 2), next(width + 2);
  std::vector<std::uint8_t> indices(width);
  std::vector<int> targets(static_cast<size_t>(width) * 3);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* source = picture.row(y);
    const bool leftwards = y % 2 == 1;
    const int step = leftwards ? -1 : 1;
    std::fill(next.begin(), next.end(), std::array<int, 3>{});
    for (int n = 0; n < width; ++n) {
      const int x = leftwards ? width - 1 - n : n;
      std::array<int, 3>& error = current[x + 1];
      int* target = &targets[3 * static_cast<size_t>(x)];
      for (int c = 0; c < 3; ++c) {
        target[c] = std::clamp(source[3 * x + c] * kScale + std::clamp((error[c] + 8) >> 4, -kReach, kReach), 0, 255 * kScale);
      }
      const int k = nearest(shown, target[0], target[1], target[2]);
      indices[x] = static_cast<std::uint8_t>(k);
      for (int c = 0; c < 3; ++c) {
        // Shares in 1/256 of a step: the four weights add up to the error.
        const int e = target[c] - shown.colour[k][c];
        current[x + 1 + step][c] += 7 * e;
        next[x + 1 - step][c] += 3 * e;
        next[x + 1][c] += 5 * e;
        next[x + 1 + step][c] += e;
      }
    }
    row_done(y, indices.data(), targets.data());
    std::swap(current, next);
  }
}

}  // namespace bmp16
