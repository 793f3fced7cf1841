/*
 * Serialises a BmpLayout by appending its fields in file order, so a field's offset is the sum of
 * the widths appended before it, and moving or resizing one put_ call shifts everything behind it.
 * Both build_bmp and default_pixel_offset take the end of the headers from table_start, which
 * keeps the default pixel offset in step with the bytes written. The row helpers fill a separate
 * buffer through a callback, ready to be stored in BmpLayout::pixels before building.
 */
#include "tests/bmp_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bmp16::testing {
namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFFu));
  }
}

// Conversion to unsigned works modulo 2^32, so negatives come out as two's complement: -480
// becomes 0xFFFFFE20, stored as 20 FE FF FF.
void put_i32(std::vector<std::uint8_t>& out, std::int32_t v) {
  put_u32(out, static_cast<std::uint32_t>(v));
}

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoFieldsSize = 40;

// An info_size below 40 does not shrink the header, since all the fields are still written: 12
// gives a table at 54, 56 gives one at 70.
std::size_t table_start(const BmpLayout& bmp) {
  return kFileHeaderSize + std::max<std::size_t>(kInfoFieldsSize, bmp.info_size);
}

}  // namespace

std::size_t default_pixel_offset(const BmpLayout& bmp) {
  return table_start(bmp) + 4 * bmp.color_table.size() + bmp.gap_before_pixels;
}

std::vector<std::uint8_t> build_bmp(const BmpLayout& bmp) {
  const std::size_t pixel_start = default_pixel_offset(bmp);
  const std::size_t full_length = pixel_start + bmp.pixels.size();

  std::vector<std::uint8_t> out;
  out.reserve(full_length);

  out.push_back(static_cast<std::uint8_t>(bmp.signature[0]));
  out.push_back(static_cast<std::uint8_t>(bmp.signature[1]));
  put_u32(out, bmp.file_size.value_or(static_cast<std::uint32_t>(full_length)));
  put_u16(out, bmp.reserved1);
  put_u16(out, bmp.reserved2);
  put_u32(out, bmp.pixel_offset.value_or(static_cast<std::uint32_t>(pixel_start)));

  put_u32(out, bmp.info_size);
  put_i32(out, bmp.width);
  put_i32(out, bmp.height);
  put_u16(out, bmp.planes);
  put_u16(out, bmp.bits_per_pixel);
  put_u32(out, bmp.compression);
  put_u32(out, bmp.image_size.value_or(static_cast<std::uint32_t>(bmp.pixels.size())));
  put_i32(out, bmp.x_pixels_per_meter);
  put_i32(out, bmp.y_pixels_per_meter);
  put_u32(out, bmp.colors_used.value_or(static_cast<std::uint32_t>(bmp.color_table.size())));
  put_u32(out, bmp.important_colors);
  // The fields have filled 54 bytes by now, so this adds zeros only when info_size exceeds 40, for
  // example 16 of them for 56.
  out.resize(table_start(bmp), 0);

  for (const Rgb& c : bmp.color_table) {
    out.push_back(c.blue);
    out.push_back(c.green);
    out.push_back(c.red);
    out.push_back(0);
  }
  out.resize(out.size() + bmp.gap_before_pixels, 0);
  out.insert(out.end(), bmp.pixels.begin(), bmp.pixels.end());

  // A larger limit must skip the resize, which would otherwise lengthen the file with zeros.
  if (bmp.truncate_to && *bmp.truncate_to < out.size()) {
    out.resize(*bmp.truncate_to);
  }
  return out;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) {
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
  }
  // Checked after close, because closing flushes the buffer; failures to open, write or flush all
  // end up here.
  if (!file) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::vector<std::uint8_t> rows_4bit(int height, const IndexAt& index_at) {
  std::vector<std::uint8_t> out;
  // Without the clamp a negative height would convert to a huge size; with it the result is simply
  // empty.
  out.reserve(kRowBytes4 * static_cast<std::size_t>(std::max(height, 0)));
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < kRowPixels; x += 2) {
      const std::uint8_t left = index_at(x, row);
      const std::uint8_t right = index_at(x + 1, row);
      // Tested before packing, since a right index of 16 would spill into the left pixel's nibble.
      // Valid indices 3 and 10 pack to 0x3A.
      if (left > 15 || right > 15) {
        throw std::out_of_range("rows_4bit: colour index above 15");
      }
      out.push_back(static_cast<std::uint8_t>((left << 4) | right));
    }
  }
  return out;
}

std::vector<std::uint8_t> rows_8bit(int height, const IndexAt& index_at) {
  std::vector<std::uint8_t> out;
  out.reserve(kRowBytes8 * static_cast<std::size_t>(std::max(height, 0)));
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < kRowPixels; ++x) {
      out.push_back(index_at(x, row));
    }
  }
  return out;
}

std::vector<std::uint8_t> rows_24bit(int height, const ColorAt& color_at) {
  std::vector<std::uint8_t> out;
  out.reserve(kRowBytes24 * static_cast<std::size_t>(std::max(height, 0)));
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < kRowPixels; ++x) {
      const Rgb c = color_at(x, row);
      out.insert(out.end(), {c.blue, c.green, c.red});
    }
  }
  return out;
}

std::vector<std::uint8_t> rows_32bit(int height, const ColorAt& color_at) {
  std::vector<std::uint8_t> out;
  out.reserve(kRowBytes32 * static_cast<std::size_t>(std::max(height, 0)));
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < kRowPixels; ++x) {
      const Rgb c = color_at(x, row);
      out.insert(out.end(), {c.blue, c.green, c.red, std::uint8_t{0}});
    }
  }
  return out;
}

}  // namespace bmp16::testing
