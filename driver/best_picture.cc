#include "driver/best_picture.h"

#include <vector>

#include "bitmap/row_source.h"
#include "driver/best/best_palette.h"
#include "render/row_loop.h"

namespace bmp16 {

PictureImage best_picture(BitmapFile& file, const BitmapHeader& header, const FileColours& file_palette, int rows,
                          int threads, std::string& error, bool dithered) {
  const int bits = header.BitCount;
  if ((bits != 8 && bits != 24 && bits != 32) || rows <= 0 || rows > kScreenHeight) {
    error = "the best palette takes 8-, 24- and 32-bit pictures";
    return {};
  }
  if (!file.is_open()) {
    error = "the file is not open";
    return {};
  }
  // Screen row y holds the file's row first_row - y, as the viewer draws it.
  const int first = first_row(header);
  const std::size_t size = pixel_row_bytes(header.BitCount);
  RowBuffer row{};
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kScreenWidth) * rows * 3);
  // Bottom row first: the rows in the order they lie in the file, which the
  // file's read-ahead serves.
  for (int y = rows - 1; y >= 0; --y) {
    file.seek(std::int64_t{header.PixelOffset} + std::int64_t{first - y} * static_cast<std::int64_t>(size));
    if (!file.read(row.data(), size)) {
      error = "a device failure while reading it";
      return {};
    }
    std::uint8_t* out = &rgb[static_cast<size_t>(y) * kScreenWidth * 3];
    for (int x = 0; x < kScreenWidth; ++x, out += 3) {
      if (bits == 8) {
        const Colour& c = file_palette[row[static_cast<std::size_t>(x)]];
        out[0] = static_cast<std::uint8_t>(c.red);
        out[1] = static_cast<std::uint8_t>(c.green);
        out[2] = static_cast<std::uint8_t>(c.blue);
      } else {
        const std::uint8_t* p = &row[static_cast<size_t>(x) * static_cast<std::size_t>(bits / 8)];
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      }
    }
  }
  return best_picture_of_rgb(rgb.data(), rows, threads, dithered);
}

PictureImage best_picture(const std::string& path, const BitmapHeader& header, const FileColours& file_palette,
                          int rows, int threads, std::string& error, bool dithered) {
  BitmapFile file;
  if (const std::int16_t code = file.open("", path); code != 0) {
    error = "cannot read it again (error " + std::to_string(code) + ")";
    return {};
  }
  return best_picture(file, header, file_palette, rows, threads, error, dithered);
}

PictureImage best_picture_of_rgb(const std::uint8_t* rgb, int rows, int threads, bool dithered) {
  const RgbPicture picture{rgb, kScreenWidth, rows};
  BestDrawing drawing = draw_in_best_palette(picture, threads, dithered);
  const RegisterPalette& palette = drawing.palette;
  PictureImage image;
  image.rows = rows;
  image.pixels = std::move(drawing.indices);
  for (int i = 0; i < 16; ++i) image.registers[i] = {palette[i].red, palette[i].green, palette[i].blue};
  return image;
}

}  // namespace bmp16
