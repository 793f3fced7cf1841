// The rule of error diffusion, for one pixel: the pixel is drawn in the
// screen colour nearest to its colour plus the errors that reach it, and
// the error of that choice is passed, divided by 3 (normal bleeding) or 4
// (reduced), whole to each of three neighbours not yet drawn: right, below
// and below-left. This is the reference: the row order (render/
// diffusion_order.h) runs it over the rows, and the vector kernel
// (render/error_diffusion_avx2.cc) computes exactly the same.
#pragma once

#include <array>
#include <cstdint>

#include "base/int_width.h"
#include "bitmap/row_source.h"
#include "palette/colour.h"

namespace bmp16 {

// The user's bleeding answer: normal passes thirds of the error, reduced quarters.
enum class Bleeding { kNormal, kReduced };

constexpr int bleeding_divisor(Bleeding b) { return b == Bleeding::kNormal ? 3 : 4; }

// One error row per channel, indexed -1..639 (stored shifted by one), held
// as one row of entries of red, green, blue and a fourth value that stays 0
// (so that one entry fills a vector's four 16-bit lanes).
struct ErrorRows {
  static constexpr int kEntries = kPictureWidth + 1;
  alignas(8) std::array<std::array<std::int16_t, 4>, kEntries> entries{};
  std::int16_t& at(int c, int x) { return entries[static_cast<std::size_t>(x + 1)][static_cast<std::size_t>(c)]; }
  std::int16_t* entry(int x) { return entries[static_cast<std::size_t>(x + 1)].data(); }
};

// The error carried to the next pixel of the same row, per channel.
using Carry = std::array<std::int16_t, 3>;

// Diffuses one pixel at column x, with `nearest(red, green, blue)` choosing
// the screen colour, and returns the colour chosen: target = source +
// entry x + carry (saturated to 16 bits), share = (target - chosen colour) /
// divisor toward zero, which becomes the carry and entry x and is added to
// entry x - 1 (saturated). Every stored value is saturated, never wrapped,
// so a runaway error cannot turn into its opposite. The divisor is a
// constant, so the compiler divides by multiplying.
template <Bleeding kBleeding, typename Nearest>
inline std::int16_t diffuse_step(ErrorRows& rows, Carry& carry, int x, const Colour& source,
                                 const ScreenColours& palette, const Nearest& nearest) {
  constexpr int kDivisor = bleeding_divisor(kBleeding);
  const std::int16_t src[3] = {source.red, source.green, source.blue};
  std::int16_t target[3];
  for (int c = 0; c < 3; ++c) {
    target[c] = sat16(std::int32_t{src[c]} + rows.at(c, x) + carry[static_cast<std::size_t>(c)]);
  }
  const std::int16_t k = nearest(target[0], target[1], target[2]);
  const Colour& chosen = palette[static_cast<std::size_t>(k)];
  const std::int16_t pal[3] = {chosen.red, chosen.green, chosen.blue};
  for (int c = 0; c < 3; ++c) {
    // At most 65535 / 3 in size: always fits.
    const auto share = static_cast<std::int16_t>((std::int32_t{target[c]} - pal[c]) / kDivisor);
    carry[static_cast<std::size_t>(c)] = share;
    rows.at(c, x) = share;  // its old value has already gone into the target
    rows.at(c, x - 1) = sat16(std::int32_t{rows.at(c, x - 1)} + share);
  }
  return k;
}

// diffuse_step with the plain nearest-colour scan.
std::int16_t diffuse_pixel(ErrorRows& rows, Carry& carry, int x, const Colour& source, const ScreenColours& palette,
                           Bleeding bleeding);

}  // namespace bmp16
