// The picture as the viewer drew it, without the rest of the screen: what a
// file of the picture alone holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/bitmap_header.h"
#include "screen/display.h"

namespace bmp16 {

struct PictureImage {
  int rows = 0;                       // 640 pixels each, the top row first
  std::vector<std::uint8_t> pixels;   // rows * 640 register numbers 0..15
  std::array<Rgb6, kRegisterCount> registers{};
};

// The same rows where they already are, borrowed (from a display or a
// PictureImage, which must outlive them): an encoder reads them without a
// copy of the picture being made first.
struct PictureRows {
  int rows = 0;
  const std::uint8_t* top = nullptr;    // row 0
  const std::uint8_t* below = nullptr;  // row 1, with the rows after it following
  std::array<Rgb6, kRegisterCount> registers{};

  const std::uint8_t* row(int y) const { return y == 0 ? top : below + std::ptrdiff_t{y - 1} * kScreenWidth; }
};

PictureRows rows_of(const PictureImage& image);

// How many screen rows, from the top, the viewer's drawing of this picture
// covers: its height (low 16 bits, as the renderer counts rows) but at most
// 480, and 0 when it draws nothing (a height of 0 or below, or a diffused
// picture one row high). `header` is the run's header after the drawing.
int picture_rows(const BitmapHeader& header);

// The covered rows of the screen and the registers. A diffused picture's
// top row is never drawn (the screen keeps the swatch row's top line
// there): in a file of the picture alone it repeats the row below it, so
// the picture keeps its height and shows no swatch colours.
PictureImage picture_alone(const Display& display, const BitmapHeader& header);
PictureRows picture_alone_rows(const Display& display, const BitmapHeader& header);

// The whole 640 x 480 screen and the registers.
PictureImage whole_screen(const Display& display);
PictureRows whole_screen_rows(const Display& display);

}  // namespace bmp16
