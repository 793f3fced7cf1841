#include "bitmap/picture_fitting.h"

#include <algorithm>

namespace bmp16 {
namespace {

// n * num / den rounded to nearest (halves up), at least 1. All positive and
// small enough not to overflow: n and den below 2^31, num at most 480 or 640.
std::int64_t scaled_side(std::int64_t n, std::int64_t num, std::int64_t den) {
  return std::max<std::int64_t>(1, (2 * n * num + den) / (2 * den));
}

}  // namespace

PictureFitting fit_picture(std::int64_t width, std::int64_t height, FitMode mode) {
  PictureFitting f;
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  if (width < 1 || height < 1 || width >= kLimit || height >= kLimit) return f;
  const std::int64_t w = kFittedWidth, h = kFittedHeight;
  // The width decides when the picture is at least as wide, for its height,
  // as the screen: to fit, it then meets the sides; to fill, the top and bottom.
  const bool wider = width * h >= height * w;
  const bool by_width = mode == FitMode::kFit ? wider : !wider;
  if (by_width) {
    f.scaled_width = w;
    f.scaled_height = scaled_side(height, w, width);
    if (w % width == 0) f.whole_scale = static_cast<int>(w / width);
  } else {
    f.scaled_height = h;
    f.scaled_width = scaled_side(width, h, height);
    if (h % height == 0) f.whole_scale = static_cast<int>(h / height);
  }
  f.nearest = f.whole_scale > 0;
  f.output_width = kFittedWidth;
  if (mode == FitMode::kFit) {
    f.output_height = static_cast<int>(f.scaled_height);
    f.left = static_cast<int>((w - f.scaled_width) / 2);
  } else {
    f.output_height = kFittedHeight;
    f.cut_left = (f.scaled_width - w) / 2;
    f.cut_top = (f.scaled_height - h) / 2;
  }
  return f;
}

}  // namespace bmp16
