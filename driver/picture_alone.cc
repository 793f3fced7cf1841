#include "driver/picture_alone.h"

#include <algorithm>
#include <cstring>

#include "palette/build_palette.h"
#include "render/row_loop.h"

namespace bmp16 {
namespace {

bool diffused(const BitmapHeader& h) { return h.BitCount != 4 && (h.Options & kDiffusionDither) != 0; }

PictureImage top_rows(const Display& display, int rows) {
  PictureImage image;
  image.rows = rows;
  image.pixels.assign(display.pixels.begin(), display.pixels.begin() + std::ptrdiff_t{rows} * kScreenWidth);
  image.registers = display.registers;
  return image;
}

}  // namespace

int picture_rows(const BitmapHeader& header) {
  const int first = first_row(header);  // the lowest row drawn
  const int last = diffused(header) ? 1 : 0;  // the top row drawn
  if (first < last) return 0;
  return std::min(first + 1, kScreenHeight);
}

PictureImage picture_alone(const Display& display, const BitmapHeader& header) {
  PictureImage image = top_rows(display, picture_rows(header));
  if (image.rows > 1 && diffused(header)) {
    std::memcpy(image.pixels.data(), image.pixels.data() + kScreenWidth, kScreenWidth);
  }
  return image;
}

PictureImage whole_screen(const Display& display) { return top_rows(display, kScreenHeight); }

}  // namespace bmp16
