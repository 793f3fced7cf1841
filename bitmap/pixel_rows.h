// Reading the open bitmap after its header: the colour table in one read,
// and the pixel rows one whole row per read, bottom row first. Rows have the
// fixed size of a 640-pixel row at the bit count: 320, 640, 1920 or 2560 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bmp16 {

struct Program;

// 256 entries of blue, green, red and an unused byte.
using ColourTable = std::array<std::uint8_t, 1024>;

// The 1024 bytes right after the information header (byte 14 + InfoSize).
// A position that is not positive is failure 63.
void read_colour_table(Program& program, ColourTable& table);

// Positions the file at PixelOffset, the first byte of the bottom row.
// A position that is not positive is failure 63.
void seek_pixel_rows(Program& program);

// Reads the next row into the row buffer of the header's bit count; bytes
// past the end of the file read as 0.
void read_pixel_row(Program& program);

// The size of one row at the header's bit count (0 for other bit counts).
std::size_t pixel_row_bytes(const Program& program);

// Reads the next row, pixel_row_bytes long, into `row`, as read_pixel_row
// does, but a device failure only returns false: a caller that reads ahead
// reports it with fail_pixel_row_read when the row is due.
bool read_pixel_row_into(Program& program, std::uint8_t* row);
[[noreturn]] void fail_pixel_row_read(Program& program);

}  // namespace bmp16
