// What the stages after open_bitmap read of the picture: its colour table
// and its pixel rows, bottom row first. Rows have the fixed size of a
// 640-pixel row at the bit count, whatever the header's width says.
//
// The real source is the open file (FileRows, bitmap/pixel_rows.h); tests
// give the stages rows in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bmp16 {

// The one width the viewer shows, in pixels.
constexpr int kPictureWidth = 640;

// The bytes of one row at each bit count.
constexpr std::size_t kRowBytes4 = kPictureWidth / 2;
constexpr std::size_t kRowBytes8 = kPictureWidth;
constexpr std::size_t kRowBytes24 = kPictureWidth * 3;
constexpr std::size_t kRowBytes32 = kPictureWidth * 4;

// The size of one row at `bit_count` (0 for other bit counts).
constexpr std::size_t pixel_row_bytes(std::int16_t bit_count) {
  switch (bit_count) {
    case 4: return kRowBytes4;
    case 8: return kRowBytes8;
    case 24: return kRowBytes24;
    case 32: return kRowBytes32;
    default: return 0;
  }
}

// Room for a row at any bit count.
using RowBuffer = std::array<std::uint8_t, kRowBytes32>;

// 256 entries of blue, green, red and an unused byte.
using ColourTable = std::array<std::uint8_t, 1024>;

class RowSource {
 public:
  virtual ~RowSource() = default;

  // The 1024 bytes of the colour table; a failure ends the run.
  virtual void read_colour_table(ColourTable& table) = 0;
  // Goes to the first byte of the bottom row; a failure ends the run.
  virtual void seek_pixel_rows() = 0;
  // Reads the next row, pixel_row_bytes long, into `row`; bytes past the end
  // of the picture read as 0. False on a device failure, which is not yet
  // reported: a caller that reads ahead reports it with fail_row_read when
  // the row is due.
  virtual bool read_row(std::uint8_t* row) = 0;
  [[noreturn]] virtual void fail_row_read() = 0;
  // True when every further row reads as zero bytes only.
  virtual bool at_end() const = 0;

  // read_row, reporting a failure at once.
  void read_row_or_fail(std::uint8_t* row) {
    if (!read_row(row)) fail_row_read();
  }
};

}  // namespace bmp16
