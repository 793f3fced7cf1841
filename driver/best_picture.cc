/*
 * Reads the bitmap's visible rows from disk again into one top-down RGB buffer and passes it to
 * draw_in_best_palette, whose indices and palette become the returned PictureImage. Rows come in
 * through read_at, so a file cut short gives zero bytes instead of a failure. The early returns
 * leave rows at 0 with a message in error, since image.rows is set only after the reading has
 * succeeded.
 */
#include "driver/best_picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "bitmap/row_source.h"
#include "driver/best/best_palette.h"
#include "render/row_loop.h"

namespace bmp16 {
namespace {

// `size` bytes at `offset`, zeros past the end of the file.
bool read_at(int fd, std::int64_t offset, std::uint8_t* bytes, int size) {
  std::memset(bytes, 0, static_cast<size_t>(size));
  // pread may deliver fewer bytes than asked, so each turn goes on at done; an interrupted call is
  // repeated, and 0 means the end of the file, where the zeros set above remain.
  for (int done = 0; done < size;) {
    const ssize_t n = ::pread(fd, bytes + done, static_cast<size_t>(size - done), static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return true;
}

}  // namespace

PictureImage best_picture(const std::string& path, const BitmapHeader& header, const FileColours& file_palette,
                          int rows, int threads, std::string& error, bool dithered) {
  PictureImage image;
  const int bits = header.BitCount;
  if ((bits != 8 && bits != 24 && bits != 32) || rows <= 0 || rows > kScreenHeight) {
    error = "the best palette takes 8-, 24- and 32-bit pictures";
    return image;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot read it again: ") + std::strerror(errno);
    return image;
  }
  // Screen row y holds the file's row first_row - y, as the viewer draws it.
  const int first = first_row(header);
  const int size = static_cast<int>(pixel_row_bytes(header.BitCount));
  std::vector<std::uint8_t> row(static_cast<size_t>(size));
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kScreenWidth) * rows * 3);
  for (int y = 0; y < rows; ++y) {
    // With first 99, screen row 0 comes from file row 99 and screen row 99 from file row 0, so
    // rows must not exceed first + 1. The 64-bit operands keep the product from overflowing int.
    const std::int64_t offset = std::int64_t{header.PixelOffset} + std::int64_t{first - y} * size;
    if (!read_at(fd, offset, row.data(), size)) {
      // The message is built before close, which may change errno.
      error = std::string("cannot read it again: ") + std::strerror(errno);
      ::close(fd);
      return image;
    }
    std::uint8_t* out = &rgb[static_cast<size_t>(y) * kScreenWidth * 3];
    for (int x = 0; x < kScreenWidth; ++x, out += 3) {
      if (bits == 8) {
        const Colour& c = file_palette[row[x]];
        out[0] = static_cast<std::uint8_t>(c.red);
        out[1] = static_cast<std::uint8_t>(c.green);
        out[2] = static_cast<std::uint8_t>(c.blue);
      } else {
        const std::uint8_t* p = &row[static_cast<size_t>(x) * (bits / 8)];
        // The file stores blue, green, red; at 32 bits pixel 2 starts at byte 8, and its fourth
        // byte is skipped.
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      }
    }
  }
  ::close(fd);

  const RgbPicture picture{rgb.data(), kScreenWidth, rows};
  BestDrawing drawing = draw_in_best_palette(picture, threads, dithered);
  const RegisterPalette& palette = drawing.palette;
  image.rows = rows;
  image.pixels = std::move(drawing.indices);
  for (int i = 0; i < 16; ++i) image.registers[i] = {palette[i].red, palette[i].green, palette[i].blue};
  return image;
}

}  // namespace bmp16
