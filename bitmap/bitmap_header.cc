/*
 * Decodes the raw header bytes of a bitmap into named fields, each read from its fixed offset as a
 * signed little-endian number. Building the numbers byte by byte makes the result independent of
 * the machine's byte order and alignment. Values are passed on unchecked, so callers must validate
 * them.
 */
#include "bitmap/bitmap_header.h"

namespace bmp16 {
namespace {

std::int16_t i16(const std::array<std::uint8_t, kHeaderBytes>& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
}

std::int32_t i32(const std::array<std::uint8_t, kHeaderBytes>& b, std::size_t at) {
  // Bytes are widened to unsigned before shifting, so a high top byte cannot overflow int: 80 02
  // 00 00 (hex) gives 640, FF FF FF FF gives -1.
  std::uint32_t u = static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
                    (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
  return static_cast<std::int32_t>(u);
}

}  // namespace

BitmapHeader parse_bitmap_header(const std::array<std::uint8_t, kHeaderBytes>& b) {
  BitmapHeader h;
  h.Signature = {static_cast<char>(b[0]), static_cast<char>(b[1])};
  h.FileSize = i32(b, 2);
  h.FileHandle = i16(b, 6);
  h.Options = i16(b, 8);
  h.PixelOffset = i32(b, 10);
  h.InfoSize = i32(b, 14);
  h.Width = i32(b, 18);
  h.Height = i32(b, 22);
  h.Planes = i16(b, 26);
  h.BitCount = i16(b, 28);
  h.Compression = i32(b, 30);
  h.ImageSize = i32(b, 34);
  h.XPixelsPerMetre = i32(b, 38);
  h.YPixelsPerMetre = i32(b, 42);
  h.ColourCount = i32(b, 46);
  h.ImportantColours = i32(b, 50);
  return h;
}

}  // namespace bmp16
