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

// The 16 shown colours: in sixteenths for the errors, and as floats of
// whole 8-bit steps for the search.
struct Shown {
  std::array<std::int32_t, 16> red, green, blue;
  std::array<float, 16> red8, green8, blue8;
  int component(int i, int c) const { return c == 0 ? red[i] : c == 1 ? green[i] : blue[i]; }
};

// The nearest shown colour to a target rounded to whole 8-bit steps, by
// squared difference weighted for the eye (green counts most, blue least),
// the lowest index among equals. Every value is a whole number below 2^24,
// so the float arithmetic is exact (the same on every machine, fused
// multiply-adds or not), and the plain loops become vector code.
[[gnu::noinline]] int nearest(const Shown& shown, int r, int g, int b) {
  const float fr = static_cast<float>(r), fg = static_cast<float>(g), fb = static_cast<float>(b);
  std::array<float, 16> distance;
  for (int i = 0; i < 16; ++i) {
    const float dr = fr - shown.red8[i];
    const float dg = fg - shown.green8[i];
    const float db = fb - shown.blue8[i];
    distance[i] = 3.0f * dr * dr + 4.0f * dg * dg + 2.0f * db * db;
  }
  float least = distance[0];
  for (int i = 1; i < 16; ++i) least = distance[i] < least ? distance[i] : least;
  int best = 0;
  while (distance[best] != least) ++best;
  return best;
}

}  // namespace

void draw_best_dither(const RgbPicture& picture, const RegisterPalette& palette, const DrawnRow& row_done) {
  Shown shown;
  for (int i = 0; i < 16; ++i) {
    shown.red[i] = shown_component(palette[i].red) * kScale;
    shown.green[i] = shown_component(palette[i].green) * kScale;
    shown.blue[i] = shown_component(palette[i].blue) * kScale;
    shown.red8[i] = static_cast<float>(shown_component(palette[i].red));
    shown.green8[i] = static_cast<float>(shown_component(palette[i].green));
    shown.blue8[i] = static_cast<float>(shown_component(palette[i].blue));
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
      const int k = nearest(shown, (target[0] + 8) >> 4, (target[1] + 8) >> 4, (target[2] + 8) >> 4);
      indices[x] = static_cast<std::uint8_t>(k);
      for (int c = 0; c < 3; ++c) {
        // Shares in 1/256 of a step: the four weights add up to the error.
        const int e = target[c] - shown.component(k, c);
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
