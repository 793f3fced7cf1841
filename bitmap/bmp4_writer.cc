/*
 * Builds complete bitmap files in memory from pixels given top row first, walking the rows
 * backwards because the files store them bottom-up. Each builder sizes its vector before calling
 * put_headers, which takes the file and image sizes from it, and then goes on writing at the
 * pointer put_headers returns. The 4-bit form puts its colour table there; the 24-bit form starts
 * its pixels at once. One advancing pointer fills the buffer, so the size computed up front must
 * equal the bytes written.
 */
#include "bitmap/bmp4_writer.h"

#include <cstddef>

#include "bitmap/row_source.h"

namespace bmp16 {
namespace {

constexpr std::uint32_t kWidth = kPictureWidth;
constexpr std::uint32_t kRowBytes = kRowBytes4;  // a multiple of 4: no padding
constexpr std::uint32_t kInfoBytes = 40;
// 14 + 40 + 4 * 16 = 118: a colour table entry takes four bytes.
constexpr std::uint32_t kPixelOffset = 14 + kInfoBytes + 4 * kRegisterCount;
constexpr std::uint32_t kPixelOffset24 = 14 + kInfoBytes;  // no colour table
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

// The pointer is taken by reference so that each call moves it on. The low byte goes first: 640
// (0x0280) is stored as 80 02.
void put16(std::uint8_t*& at, std::uint32_t v) {
  *at++ = static_cast<std::uint8_t>(v);
  *at++ = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t*& at, std::uint32_t v) {
  put16(at, v & 0xFFFFu);
  put16(at, v >> 16);
}

// The file header and the 40-byte information header of a bottom-up,
// uncompressed bitmap 640 pixels wide.
std::uint8_t* put_headers(std::vector<std::uint8_t>& file, std::uint32_t pixel_offset, std::uint32_t height,
                          std::uint16_t bits, std::uint32_t colours) {
  std::uint8_t* at = file.data();
  *at++ = 'B';
  *at++ = 'M';
  put32(at, static_cast<std::uint32_t>(file.size()));
  put32(at, 0);  // the two reserved words
  put32(at, pixel_offset);
  put32(at, kInfoBytes);
  put32(at, kWidth);
  put32(at, height);  // positive: bottom-up
  put16(at, 1);       // planes
  put16(at, bits);
  put32(at, 0);       // no compression
  put32(at, static_cast<std::uint32_t>(file.size()) - pixel_offset);
  put32(at, kPixelsPerMetre);
  put32(at, kPixelsPerMetre);
  put32(at, colours);  // colours used
  put32(at, 0);        // all of them important
  return at;
}

}  // namespace

std::vector<std::uint8_t> bmp24_file(const std::uint8_t* rgb, int rows) {
  // A negative count is treated as 0 and gives a file with no pixel rows.
  const auto height = static_cast<std::uint32_t>(rows < 0 ? 0 : rows);
  std::vector<std::uint8_t> file(kPixelOffset24 + kRowBytes24 * height);
  std::uint8_t* at = put_headers(file, kPixelOffset24, height, 24, 0);
  // Runs from height - 1 down to 0. The comparison sees the value before the decrement, so an
  // unsigned counter also stops correctly when height is 0.
  for (std::uint32_t row = height; row-- > 0;) {
    const std::uint8_t* pixel = rgb + std::size_t{row} * kRowBytes24;
    for (std::uint32_t x = 0; x < kWidth; ++x, pixel += 3) {
      *at++ = pixel[2];
      *at++ = pixel[1];
      *at++ = pixel[0];
    }
  }
  return file;
}

std::vector<std::uint8_t> bmp4_file(const std::vector<std::uint8_t>& pixels, int rows,
                                    const std::array<Rgb6, kRegisterCount>& registers) {
  return bmp4_file(rows, [&](int y) { return pixels.data() + std::size_t{static_cast<std::size_t>(y)} * kWidth; }, registers);
}

std::vector<std::uint8_t> bmp4_file(int rows, const std::function<const std::uint8_t*(int y)>& row_of,
                                    const std::array<Rgb6, kRegisterCount>& registers) {
  const auto height = static_cast<std::uint32_t>(rows < 0 ? 0 : rows);
  const std::uint32_t image_bytes = kRowBytes * height;
  std::vector<std::uint8_t> file(kPixelOffset + image_bytes);
  std::uint8_t* at = put_headers(file, kPixelOffset, height, 4, kRegisterCount);
  for (const Rgb6& r : registers) {
    *at++ = eight_bit_component(r.blue);
    *at++ = eight_bit_component(r.green);
    *at++ = eight_bit_component(r.red);
    *at++ = 0;
  }
  for (std::uint32_t row = height; row-- > 0;) {
    const std::uint8_t* pixel = row_of(static_cast<int>(row));
    // Two pixels share a byte, the left one in the high half: 5 and 12 give 0x5C. The masks keep a
    // number above 15 from spilling into its neighbour.
    for (std::uint32_t x = 0; x < kWidth; x += 2, pixel += 2) {
      *at++ = static_cast<std::uint8_t>(((pixel[0] & 15) << 4) | (pixel[1] & 15));
    }
  }
  return file;
}

}  // namespace bmp16
