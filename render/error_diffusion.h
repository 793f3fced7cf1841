// Error diffusion: each pixel is drawn in the screen colour nearest to its
// colour plus the errors that reach it, and the error of that choice is
// passed, divided by 3 (normal bleeding) or 4 (reduced), whole to each of
// three neighbours not yet drawn: right, below and below-left.
#pragma once

#include <array>
#include <cstdint>

#include "palette/colour.h"

namespace bmp16 {

struct Program;

// One error row per channel, indexed -1..639 (stored shifted by one), held
// as one row of entries of red, green, blue and a fourth value that stays 0
// (so that one entry fills a vector's four 16-bit lanes).
struct ErrorRows {
  static constexpr int kEntries = 641;
  alignas(8) std::array<std::array<std::int16_t, 4>, kEntries> entries{};
  std::int16_t& at(int c, int x) { return entries[static_cast<std::size_t>(x + 1)][static_cast<std::size_t>(c)]; }
  std::int16_t* entry(int x) { return entries[static_cast<std::size_t>(x + 1)].data(); }
};

// The error carried to the next pixel of the same row, per channel.
using Carry = std::array<std::int16_t, 3>;

// Draws nothing; diffuses one pixel at column x and returns the screen colour
// chosen for it: target = source + entry x + carry (saturated to 16 bits),
// share = (target - chosen colour) / divisor toward zero, which becomes the
// carry and entry x and is added to entry x - 1.
std::int16_t diffuse_pixel(ErrorRows& rows, Carry& carry, int x, const Colour& source, const ScreenColours& palette,
                           int divisor);

// The three branches, run by render_picture after the file is positioned.
// Rows are drawn from y = Height - 1 up to y = 1; the top screen row is never
// drawn. Every stored value is saturated to 16 bits, never wrapped, so a
// runaway error cannot turn into its opposite.
void diffuse_8bit(Program& program, int divisor);   // source colours from FilePalette
void diffuse_24bit(Program& program, int divisor);  // checks for a key before each row
void diffuse_32bit(Program& program, int divisor);

}  // namespace bmp16
