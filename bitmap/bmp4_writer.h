// A picture of 16 colours as a 4-bit bitmap file, in memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "screen/display.h"

namespace bmp16 {

// The bytes of an uncompressed 4-bit bitmap, 640 pixels wide and `rows`
// high, rows stored bottom-up: a 14-byte file header, a 40-byte information
// header and a colour table of the 16 registers, each 6-bit component c
// stored as eight_bit_component(c), the colour the screen shows. `pixels` holds
// rows * 640 register numbers 0..15, the top row first. Shown by the viewer
// as a 4-bit picture, the file gives these registers and pixels back.
std::vector<std::uint8_t> bmp4_file(const std::vector<std::uint8_t>& pixels, int rows,
                                    const std::array<Rgb6, kRegisterCount>& registers);

// The same from rows wherever they are: row(y) gives the 640 pixels of row y.
std::vector<std::uint8_t> bmp4_file(int rows, const std::function<const std::uint8_t*(int y)>& row,
                                    const std::array<Rgb6, kRegisterCount>& registers);

// An uncompressed 24-bit bitmap, 640 pixels wide and `rows` high, of `rgb`:
// rows * 640 pixels of red, green and blue bytes, the top row first (what
// bmp16-convert gives the viewer of a picture it has fitted to the screen).
std::vector<std::uint8_t> bmp24_file(const std::uint8_t* rgb, int rows);

}  // namespace bmp16
