// The console's glyphs: 8 x 16 pixels for each character code 0..255.
#pragma once

#include <array>
#include <cstdint>

namespace bmp16 {

using Glyph = std::array<std::uint8_t, 16>;  // row 0 at the top; bit 7 is the leftmost pixel

// The glyph of character code `code` (codes without a drawing of their own are blank).
const Glyph& glyph(unsigned char code);

}  // namespace bmp16
