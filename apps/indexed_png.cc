#include "apps/indexed_png.h"

#include <libdeflate.h>

#include "apps/huffman_deflate.h"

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

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

std::vector<std::uint8_t> deflate_zlib(const std::vector<std::uint8_t>& raw, int level) {
  Compressor compressor(libdeflate_alloc_compressor(level));
  if (!compressor) return {};
  std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
  out.resize(libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data(), out.size()));
  return out;
}

// How the rows are compressed, chosen on three bands of them (a quarter,
// half and three quarters of the way down). A dithered picture's pixel
// pairs repeat too little for matches to pay: Huffman codes of the bytes
// alone, a new one every 32 rows (10 KB, so that the code follows the
// picture's parts), are then within a few per cent of what libdeflate
// makes of it (the sunset: 95,202 bytes against 96,252 at level 2), at a
// small part of the time. Pictures that
// do repeat get libdeflate, at a higher level when they repeat a lot (flat
// areas compress fast).
std::vector<std::uint8_t> compress_rows(const std::vector<std::uint8_t>& raw, int level) {
  constexpr std::size_t kRow = 1 + kRowBytes;
  constexpr std::size_t kBandRows = 16;
  constexpr std::size_t kBlockRows = 32;
  const std::size_t rows = raw.size() / kRow;
  const std::size_t band_rows = std::min(rows, kBandRows);
  std::size_t huffman = 0, matched = 0, sampled = 0;
  for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
    const std::size_t first = (rows - band_rows) * quarter / 4 * kRow;
    const std::vector<std::uint8_t> band(raw.begin() + static_cast<std::ptrdiff_t>(first),
                                         raw.begin() + static_cast<std::ptrdiff_t>(first + band_rows * kRow));
    std::uint64_t counts[256] = {};
    for (std::uint8_t b : band) ++counts[b];
    huffman += huffman_only_size(counts);
    matched += deflate_zlib(band, kFastLevel).size();
    sampled += band.size();
  }
  // Matches must save a twentieth to be worth their time.
  if (matched * 20 >= huffman * 19) return huffman_only_zlib(raw.data(), raw.size(), kBlockRows * kRow);
  return deflate_zlib(raw, matched * 4 < sampled ? kFlatLevel : level);
}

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

  const std::vector<std::uint8_t> idat = compress_rows(raw, level);
  if (idat.empty()) return {};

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
    plte[3 * i] = eight_bit_component(r.red);
    plte[3 * i + 1] = eight_bit_component(r.green);
    plte[3 * i + 2] = eight_bit_component(r.blue);
  }
  put_chunk(png, "PLTE", plte, sizeof plte);
  put_chunk(png, "IDAT", idat.data(), idat.size());
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace bmp16
