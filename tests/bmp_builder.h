// Builds BMP files byte by byte for tests and sample pictures.
//
// The builder does not check anything: every header field is written exactly
// as given, so a test can produce wrong files (bad signature, odd sizes,
// offsets pointing anywhere) as easily as good ones.
//
// Layout written by build_bmp, all values little-endian:
//   0  file header (14 bytes)
//   14 info header: the 40 bytes of fields, then zero bytes up to info_size
//      if info_size is larger than 40
//   14 + max(40, info_size)  colour table, 4 bytes per entry: B, G, R, 0
//   then gap_before_pixels zero bytes
//   then the pixel bytes exactly as given
// and the result is cut to truncate_to bytes if that is set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace bmp16::testing {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct BmpLayout {
  // File header.
  std::array<char, 2> signature{'B', 'M'};
  std::optional<std::uint32_t> file_size;     // default: full built length (before truncation)
  std::uint16_t reserved1 = 0;
  std::uint16_t reserved2 = 0;
  std::optional<std::uint32_t> pixel_offset;  // default: where the pixel bytes really start

  // Info header.
  std::uint32_t info_size = 40;
  std::int32_t width = 640;
  std::int32_t height = 480;
  std::uint16_t planes = 1;
  std::uint16_t bits_per_pixel = 24;
  std::uint32_t compression = 0;
  std::optional<std::uint32_t> image_size;    // default: pixels.size()
  std::int32_t x_pixels_per_meter = 2835;
  std::int32_t y_pixels_per_meter = 2835;
  std::optional<std::uint32_t> colors_used;   // default: color_table.size()
  std::uint32_t important_colors = 0;

  // Body.
  std::vector<Rgb> color_table;
  std::size_t gap_before_pixels = 0;          // zero bytes between table and pixels
  std::vector<std::uint8_t> pixels;           // rows as stored, bottom row first

  std::optional<std::size_t> truncate_to;     // keep only the first N bytes (no-op if N >= length)
};

// The pixel bytes start at 14 + max(40, info_size) + 4 * table entries + gap;
// this is the value written when pixel_offset is not set. For info_size >= 40
// it equals 14 + info_size + 4 * entries (+ gap).
std::size_t default_pixel_offset(const BmpLayout& bmp);

std::vector<std::uint8_t> build_bmp(const BmpLayout& bmp);

// Writes the bytes to path, replacing any existing file.
// Throws std::runtime_error (naming the path) if the file cannot be written.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Row helpers for 640-pixel rows. They return height rows in file order: the
// first stored row is the bottom of the picture, so `row_from_bottom` is also
// the index of the row in the returned bytes. There is no padding; the row
// sizes are those below.
inline constexpr int kRowPixels = 640;
inline constexpr std::size_t kRowBytes4 = 320;
inline constexpr std::size_t kRowBytes8 = 640;
inline constexpr std::size_t kRowBytes24 = 1920;
inline constexpr std::size_t kRowBytes32 = 2560;

using IndexAt = std::function<std::uint8_t(int x, int row_from_bottom)>;
using ColorAt = std::function<Rgb(int x, int row_from_bottom)>;

// Two pixels per byte, the left pixel in the high nibble. The function must
// return 0..15; anything larger throws std::out_of_range.
std::vector<std::uint8_t> rows_4bit(int height, const IndexAt& index_at);
// One byte per pixel.
std::vector<std::uint8_t> rows_8bit(int height, const IndexAt& index_at);
// Three bytes per pixel: B, G, R.
std::vector<std::uint8_t> rows_24bit(int height, const ColorAt& color_at);
// Four bytes per pixel: B, G, R, 0.
std::vector<std::uint8_t> rows_32bit(int height, const ColorAt& color_at);

}  // namespace bmp16::testing
