#include "apps/indexed_png.h"

#include <libdeflate.h>

#include "apps/huffman_deflate.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace bmp16 {
namespace {

constexpr std::size_t kRowBytes = kScreenWidth / 2;
// What follows the compressed rows: the IDAT chunk's CRC and the IEND chunk.
constexpr std::size_t kPngTrailer = 4 + 12;

void put32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A chunk of `size` data bytes at `at`: length, type, data, and the CRC of
// type and data; returns the end of it.
std::uint8_t* put_chunk(std::uint8_t* at, std::string_view type, const std::uint8_t* data, std::size_t size) {
  put32(at, static_cast<std::uint32_t>(size));
  std::memcpy(at + 4, type.data(), 4);
  if (size > 0) std::memcpy(at + 8, data, size);
  put32(at + 8 + size, libdeflate_crc32(0, at + 4, 4 + size));
  return at + 12 + size;
}

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

// The zlib stream of `size` bytes added to `out`; false when out of memory.
bool append_deflate_zlib(libdeflate_compressor* compressor, const std::uint8_t* data, std::size_t size,
                         std::vector<std::uint8_t>& out) {
  if (!compressor) return false;
  const std::size_t start = out.size();
  out.reserve(start + libdeflate_zlib_compress_bound(compressor, size) + kPngTrailer);
  out.resize(start + libdeflate_zlib_compress_bound(compressor, size));
  out.resize(start + libdeflate_zlib_compress(compressor, data, size, out.data() + start, out.size() - start));
  return out.size() > start;
}

// How the rows are compressed, chosen on three bands of them (a quarter,
// half and three quarters of the way down). A dithered picture's pixel
// pairs repeat too little for matches to pay: Huffman codes of the bytes
// alone, a new one every 32 rows (10 KB, so that the code follows the
// picture's parts), are then within a few per cent of what libdeflate
// makes of it (the sunset: 95,202 bytes against 96,252 at level 2), at a
// small part of the time. Pictures that
// do repeat get libdeflate, at a higher level when they repeat a lot (flat
// areas compress fast). The stream is added to `out`; false when out of
// memory.
bool compress_rows(const std::vector<std::uint8_t>& raw, int level, std::vector<std::uint8_t>& out) {
  constexpr std::size_t kRow = 1 + kRowBytes;
  constexpr std::size_t kBandRows = 16;
  constexpr std::size_t kBlockRows = 32;
  const std::size_t rows = raw.size() / kRow;
  const std::size_t band_rows = std::min(rows, kBandRows);
  std::size_t huffman = 0, matched = 0, sampled = 0;
  {
    const Compressor trial(libdeflate_alloc_compressor(kFastLevel));
    std::vector<std::uint8_t> trial_out;
    for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
      const std::uint8_t* band = raw.data() + (rows - band_rows) * quarter / 4 * kRow;
      const std::size_t band_size = band_rows * kRow;
      std::uint64_t counts[256] = {};
      for (std::size_t i = 0; i < band_size; ++i) ++counts[band[i]];
      huffman += huffman_only_size(counts);
      trial_out.clear();
      if (!append_deflate_zlib(trial.get(), band, band_size, trial_out)) return false;
      matched += trial_out.size();
      sampled += band_size;
    }
  }
  // Matches must save a twentieth to be worth their time.
  if (matched * 20 >= huffman * 19) {
    append_huffman_only_zlib(raw.data(), raw.size(), kBlockRows * kRow, out, kPngTrailer);
    return true;
  }
  const Compressor compressor(libdeflate_alloc_compressor(matched * 4 < sampled ? kFlatLevel : level));
  return append_deflate_zlib(compressor.get(), raw.data(), raw.size(), out);
}

}  // namespace

std::vector<std::uint8_t> png4_file(const PictureRows& image, int level) {
  const auto rows = static_cast<std::size_t>(image.rows);
  // Each row: filter type 0 (none), then two pixels to a byte, the left one high.
  std::vector<std::uint8_t> raw(rows * (1 + kRowBytes));
  std::uint8_t* at = raw.data();
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint8_t* pixel = image.row(static_cast<int>(y));
    *at++ = 0;
    for (std::size_t x = 0; x < kRowBytes; ++x, pixel += 2) *at++ = static_cast<std::uint8_t>((pixel[0] << 4) | (pixel[1] & 15));
  }

  std::uint8_t ihdr[13] = {};
  put32(ihdr, static_cast<std::uint32_t>(kScreenWidth));
  put32(ihdr + 4, static_cast<std::uint32_t>(rows));
  ihdr[8] = 4;  // bits per pixel
  ihdr[9] = 3;  // indexed colour; compression, filter method and interlace 0
  std::uint8_t plte[3 * kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) {
    const Rgb6& r = image.registers[static_cast<std::size_t>(i)];
    plte[3 * i] = eight_bit_component(r.red);
    plte[3 * i + 1] = eight_bit_component(r.green);
    plte[3 * i + 2] = eight_bit_component(r.blue);
  }
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr std::size_t kHead = sizeof kSignature + (12 + sizeof ihdr) + (12 + sizeof plte);
  // The IDAT chunk is written where it goes, its length and type first, its
  // CRC once the compressed rows are in place after them.
  std::vector<std::uint8_t> png(kHead + 8);
  std::memcpy(png.data(), kSignature, sizeof kSignature);
  put_chunk(put_chunk(png.data() + sizeof kSignature, "IHDR", ihdr, sizeof ihdr), "PLTE", plte, sizeof plte);
  std::memcpy(png.data() + kHead + 4, "IDAT", 4);
  if (!compress_rows(raw, level, png)) return {};
  const std::size_t idat_size = png.size() - kHead - 8;
  put32(png.data() + kHead, static_cast<std::uint32_t>(idat_size));
  png.resize(png.size() + kPngTrailer);
  std::uint8_t* end = png.data() + png.size() - kPngTrailer;
  put32(end, libdeflate_crc32(0, png.data() + kHead + 4, 4 + idat_size));
  put_chunk(end + 4, "IEND", nullptr, 0);
  return png;
}

std::vector<std::uint8_t> png4_file(const PictureImage& image, int level) { return png4_file(rows_of(image), level); }

}  // namespace bmp16
