// How a picture of any size is fitted to the 640 x 480 screen: the size it is
// scaled to, the size of the output and where the picture lies in it. Plain
// arithmetic, standard library only: bmp16-convert and the page share it.
#pragma once

#include <cstdint>

namespace bmp16 {

constexpr int kFittedWidth = 640;   // every fitted output is this wide
constexpr int kFittedHeight = 480;  // and at most this high

enum class FitMode {
  kFit,   // the whole picture, as large as fits in 640 x 480
  kFill,  // 640 x 480 filled, what is left over cut away evenly on both sides
};

struct PictureFitting {
  // The whole picture scaled, keeping its proportions (each side at least 1).
  std::int64_t scaled_width = 0;
  std::int64_t scaled_height = 0;
  // The output: always 640 wide; as high as the scaled picture (kFit) or 480
  // (kFill).
  int output_width = 0;
  int output_height = 0;
  // Where the scaled picture's top left corner lies in the output: kFit
  // centres a picture narrower than 640 between bars of the screen's black
  // (left > 0, top is 0).
  int left = 0;
  int top = 0;
  // kFill: the columns and rows of the scaled picture cut away at its left
  // and top (as many again, give or take one, at its right and bottom).
  std::int64_t cut_left = 0;
  std::int64_t cut_top = 0;
  // The scale is a whole number (1 included): each pixel becomes a square of
  // pixels, so a pixel-art picture keeps its hard edges. Otherwise the
  // picture is resampled with a proper filter in linear light.
  bool nearest = false;
  int whole_scale = 0;  // that number when `nearest`, else 0
};

// The fitting of an upright picture `width` x `height` (each at least 1; a
// smaller side gives an all-zero fitting).
PictureFitting fit_picture(std::int64_t width, std::int64_t height, FitMode mode);

}  // namespace bmp16
