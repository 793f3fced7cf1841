// The 54-byte file and information header of a bitmap, as one record.
#pragma once

#include <array>
#include <cstdint>

namespace bmp16 {

constexpr std::size_t kHeaderBytes = 54;

// Fields in file order, little-endian in the file; 2-byte fields are signed
// 16-bit, 4-byte fields signed 32-bit. Three fields carry the program's own
// values once the header is accepted: FileHandle (nonzero while the file is
// open), Options (the option word) and ColourCount (the palette colour count).
struct BitmapHeader {
  std::array<char, 2> Signature{};
  std::int32_t FileSize = 0;
  std::int16_t FileHandle = 0;
  std::int16_t Options = 0;
  std::int32_t PixelOffset = 0;
  std::int32_t InfoSize = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int16_t Planes = 0;
  std::int16_t BitCount = 0;
  std::int32_t Compression = 0;
  std::int32_t ImageSize = 0;
  std::int32_t XPixelsPerMetre = 0;
  std::int32_t YPixelsPerMetre = 0;
  std::int32_t ColourCount = 0;
  std::int32_t ImportantColours = 0;
};

// Each field from the bytes at its offset.
BitmapHeader parse_bitmap_header(const std::array<std::uint8_t, kHeaderBytes>& bytes);

// Signature is exactly "BM".
inline bool has_bitmap_signature(const BitmapHeader& h) { return h.Signature[0] == 'B' && h.Signature[1] == 'M'; }

// The guard of every phase that touches the file: "BM" and a file open.
inline bool bitmap_is_open(const BitmapHeader& h) { return has_bitmap_signature(h) && h.FileHandle != 0; }

}  // namespace bmp16
