#include "bitmap/bmp4_writer.h"

#include <cstddef>

#include "bitmap/row_source.h"

namespace bmp16 {
namespace {

constexpr std::uint32_t kWidth = kPictureWidth;
constexpr std::uint32_t kRowBytes = kRowBytes4;  // a multiple of 4: no padding
constexpr std::uint32_t kInfoBytes = 40;
constexpr std::uint32_t kPixelOffset = 14 + kInfoBytes + 4 * kRegisterCount;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

void put16(std::uint8_t*& at, std::uint32_t v) {
  *at++ = static_cast<std::uint8_t>(v);
  *at++ = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t*& at, std::uint32_t v) {
  put16(at, v & 0xFFFFu);
  put16(at, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> bmp4_file(const std::vector<std::uint8_t>& pixels, int rows,
                                    const std::array<Rgb6, kRegisterCount>& registers) {
  return bmp4_file(rows, [&](int y) { return pixels.data() + std::size_t{static_cast<std::size_t>(y)} * kWidth; }, registers);
}

std::vector<std::uint8_t> bmp4_file(int rows, const std::function<const std::uint8_t*(int y)>& row_of,
                                    const std::array<Rgb6, kRegisterCount>& registers) {
  const auto height = static_cast<std::uint32_t>(rows < 0 ? 0 : rows);
  const std::uint32_t image_bytes = kRowBytes * height;
  std::vector<std::uint8_t> file(kPixelOffset + image_bytes);
  std::uint8_t* at = file.data();
  *at++ = 'B';
  *at++ = 'M';
  put32(at, static_cast<std::uint32_t>(file.size()));
  put32(at, 0);  // the two reserved words
  put32(at, kPixelOffset);
  put32(at, kInfoBytes);
  put32(at, kWidth);
  put32(at, height);  // positive: bottom-up
  put16(at, 1);       // planes
  put16(at, 4);       // bits per pixel
  put32(at, 0);       // no compression
  put32(at, image_bytes);
  put32(at, kPixelsPerMetre);
  put32(at, kPixelsPerMetre);
  put32(at, kRegisterCount);  // colours used
  put32(at, 0);               // all of them important
  for (const Rgb6& r : registers) {
    *at++ = eight_bit_component(r.blue);
    *at++ = eight_bit_component(r.green);
    *at++ = eight_bit_component(r.red);
    *at++ = 0;
  }
  for (std::uint32_t row = height; row-- > 0;) {
    const std::uint8_t* pixel = row_of(static_cast<int>(row));
    for (std::uint32_t x = 0; x < kWidth; x += 2, pixel += 2) {
      *at++ = static_cast<std::uint8_t>(((pixel[0] & 15) << 4) | (pixel[1] & 15));
    }
  }
  return file;
}

}  // namespace bmp16
