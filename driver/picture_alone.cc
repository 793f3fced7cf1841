/*
 * Works out which screen rows a drawing covered and hands them out either borrowed, as PictureRows
 * pointing into a Display or PictureImage, or copied into a PictureImage of their own. The copying
 * functions are built on the borrowing ones, so both give the same rows. Row 0 has its own
 * pointer, which lets a diffused picture repeat row 1 without changing the screen.
 */
#include "driver/picture_alone.h"

#include <algorithm>
#include <cstring>

#include "palette/build_palette.h"
#include "render/row_loop.h"

namespace bmp16 {
namespace {

bool diffused(const BitmapHeader& h) { return h.BitCount != 4 && (h.Options & kDiffusionDither) != 0; }

PictureRows top_rows(const Display& display, int rows) {
  PictureRows r;
  r.rows = rows;
  r.top = display.pixels.data();
  r.below = display.pixels.data() + kScreenWidth;
  r.registers = display.registers;
  return r;
}

PictureImage copy_of(const PictureRows& r) {
  PictureImage image;
  image.rows = r.rows;
  image.pixels.resize(std::size_t{static_cast<std::size_t>(r.rows)} * kScreenWidth);
  // Copied row by row because top and below need not be adjacent: a repeated row 0 has the same
  // address as row 1.
  for (int y = 0; y < r.rows; ++y) std::memcpy(image.pixels.data() + std::ptrdiff_t{y} * kScreenWidth, r.row(y), kScreenWidth);
  image.registers = r.registers;
  return image;
}

}  // namespace

int picture_rows(const BitmapHeader& header) {
  const int first = first_row(header);  // the lowest row drawn
  const int last = diffused(header) ? 1 : 0;  // the top row drawn
  if (first < last) return 0;
  return std::min(first + 1, kScreenHeight);
}

PictureRows rows_of(const PictureImage& image) {
  PictureRows r;
  r.rows = image.rows;
  r.top = image.pixels.data();
  // An empty image may have null data, so no offset is added to it; with one row, below is one
  // past the end and row() does not use it.
  r.below = image.rows > 0 ? image.pixels.data() + kScreenWidth : r.top;
  r.registers = image.registers;
  return r;
}

PictureRows picture_alone_rows(const Display& display, const BitmapHeader& header) {
  PictureRows r = top_rows(display, picture_rows(header));
  if (r.rows > 1 && diffused(header)) r.top = r.below;
  return r;
}

PictureImage picture_alone(const Display& display, const BitmapHeader& header) {
  return copy_of(picture_alone_rows(display, header));
}

PictureRows whole_screen_rows(const Display& display) { return top_rows(display, kScreenHeight); }

PictureImage whole_screen(const Display& display) { return copy_of(whole_screen_rows(display)); }

}  // namespace bmp16
