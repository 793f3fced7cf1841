// How far a drawing of a picture is from the picture as the eye averages it
// at viewing distance: the mean CIEDE2000 difference after a Gaussian blur
// of sigma 1.5 on both, in gamma-encoded sRGB, estimated at a grid of sample
// points (every sixth pixel of every sixth row) instead of every pixel, so
// that many candidate palettes can be judged in the time of a few drawings.
#pragma once

#include <cstdint>
#include <vector>

#include "palette/colour_difference.h"
#include "palette/rgb_picture.h"

namespace bmp16 {

class BlurredDifference {
 public:
  // Blurs the picture once; `picture` must outlive this object. A
  // `reduction` of 2 is for a picture shrunk to half its width and height:
  // the blur and the grid of sample points shrink with it.
  explicit BlurredDifference(const RgbPicture& picture, int reduction = 1);

  // `indices`: the drawing, width × height palette indices row by row.
  double of(const std::vector<std::uint8_t>& indices, const RegisterPalette& palette) const;

 private:
  RgbPicture picture_;
  int reduction_;
  std::vector<Lab> original_;  // the blurred picture at the sample points
};

}  // namespace bmp16
