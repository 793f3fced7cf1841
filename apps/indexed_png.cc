#include "apps/indexed_png.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace bmp16 {
namespace {

constexpr std::size_t kRowBytes = kScreenWidth / 2;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Length, type, data, and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
  put32(out, static_cast<std::uint32_t>(size));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data, data + size);
  put32(out, libdeflate_crc32(0, out.data() + type_at, 4 + size));
}

std::uint8_t shown(std::uint8_t c) { return static_cast<std::uint8_t>((c << 2) | (c >> 4)); }

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::vector<std::uint8_t> png4_file(const PictureImage& image, int level) {
  const auto rows = static_cast<std::size_t>(image.rows);
  // Each row: filter type 0 (none), then two pixels to a byte, the left one high.
  std::vector<std::uint8_t> raw(rows * (1 + kRowBytes));
  std::uint8_t* at = raw.data();
  const std::uint8_t* pixel = image.pixels.data();
  for (std::size_t y = 0; y < rows; ++y) {
    *at++ = 0;
    for (std::size_t x = 0; x < kRowBytes; ++x, pixel += 2) *at++ = static_cast<std::uint8_t>((pixel[0] << 4) | (pixel[1] & 15));
  }

  std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(libdeflate_alloc_compressor(level));
  if (!compressor) return {};
  std::vector<std::uint8_t> idat(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
  idat.resize(libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), idat.data(), idat.size()));

  std::vector<std::uint8_t> png;
  png.reserve(idat.size() + 128);
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.insert(png.end(), std::begin(kSignature), std::end(kSignature));
  std::uint8_t ihdr[13] = {};
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(kScreenWidth) >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(rows) >> (24 - 8 * i));
  }
  ihdr[8] = 4;  // bits per pixel
  ihdr[9] = 3;  // indexed colour; compression, filter method and interlace 0
  put_chunk(png, "IHDR", ihdr, sizeof ihdr);
  std::uint8_t plte[3 * kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) {
    const Rgb6& r = image.registers[static_cast<std::size_t>(i)];
    plte[3 * i] = shown(r.red);
    plte[3 * i + 1] = shown(r.green);
    plte[3 * i + 2] = shown(r.blue);
  }
  put_chunk(png, "PLTE", plte, sizeof plte);
  put_chunk(png, "IDAT", idat.data(), idat.size());
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace bmp16
