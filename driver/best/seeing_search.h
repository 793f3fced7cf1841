// The best palette's model of seeing, and the search that draws a picture
// against it.
//
// The model: the screen's colours mix as light, so the drawing and the
// picture are compared in linear light (sRGB decoded first). The error
// (drawn minus picture) is taken to three opponent channels, lightness Y,
// red-green X/Xn - Y and yellow-blue Y - Z/Zn, and each is blurred as the
// eye blurs it at viewing distance: lightness with a narrow Gaussian, the
// two colour channels with a wider one (the eye resolves lightness more
// finely than colour). After the blur each channel is weighed as CIELAB
// and CIEDE2000 weigh a small step at the picture's colour there (116,
// 500 and 200 times the slope of CIELAB's cube root at its luminance,
// divided by CIEDE2000's S_L and S_C, red-green stretched by its 1 + G),
// and the squares are summed. One more term weighs each pixel's own
// error unblurred, lightness far more than colour, up to a cap: a grain of
// far-apart lightness costs more than one of near colours, and a flat area
// stays flat where a palette colour is close enough (past the cap the
// colours are too far apart for that, and the blur decides alone). That
// term is weighed by how much grain shows at the pixel: fully where the
// picture is flat, less where its own texture hides it (masking, from the
// local variance of its luma, as SSIM weighs added noise).
//
// The search visits each pixel in turn and gives it the palette colour
// that lowers the modelled error most, the change worked out exactly
// (the blurred error around the pixel, the weights where they apply),
// among the colours near the pixel's own only: a dither mixes the colours
// around a pixel's colour, never a speck of a far one (salt and pepper).
// The palette can then be solved for: the modelled error is quadratic in
// the palette's colours, so the least one for the drawing as it stands
// follows from 16 × 16 equations per channel, rounded to register levels
// by a search over the neighbouring levels.
//
// Floats and doubles with every sum in a fixed order, no fused
// multiply-add, portable_math's functions instead of the C library's: the
// same picture gives the same drawing on every machine and with any
// number of threads.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/work_crew.h"
#include "palette/rgb_picture.h"

namespace bmp16 {

class SeeingSearch {
 public:
  // `reduction` 2 works on the picture at half its width and height (each
  // pixel the mean of four in linear light), the blurs halved with it.
  // The picture's pixels (read again at full size, not copied) and `crew`
  // must outlive this object; the drawing does not depend on the crew's
  // size.
  SeeingSearch(const RgbPicture& picture, int reduction, WorkCrew& crew);

  int width() const { return width_; }
  int height() const { return height_; }

  // Each pixel in the palette colour nearest to it under the model's
  // weights (no blur): the drawing without dither.
  std::vector<std::uint8_t> nearest(const RegisterPalette& palette);

  // Starts from `indices` (width() × height(), row by row) in `palette`.
  void start(const RegisterPalette& palette, std::vector<std::uint8_t> indices);

  // Passes over the pixels until none changes or `passes` have been made.
  // Returns the number of pixels changed.
  long refine(int passes);

  // The modelled error of the drawing as it stands.
  double error();

  // Each pixel's share of it (its blurred and unblurred terms), row by row.
  std::vector<float> pixel_errors();

  // The picture's 8-bit red, green and blue at a pixel, at the search's
  // scale.
  const std::uint8_t* encoded_at(int y, int x) const;

  // The palette of register colours that lowers the modelled error of the
  // drawing as it stands most (its pixels keep their indices); colours no
  // pixel uses stay as they are.
  RegisterPalette refitted_palette();

  const RegisterPalette& palette() const { return palette_; }
  const std::vector<std::uint8_t>& indices() const { return indices_; }
  // The drawing moved out: the search is done with it.
  std::vector<std::uint8_t> take_indices() { return std::move(indices_); }

 private:
  struct Channel {
    int reach = 0;                  // the blur is cut at this distance
    std::vector<float> kernel;      // 1-D, -reach..reach, sums to 1
    std::vector<float> squared;     // kernel's entries squared
    int stride = 0;                 // kernel2d's rows: 2 reach + 1 and zeros after
    std::vector<float> kernel2d;    // (2 reach + 1) rows, the product
    int padded_width = 0;           // rows carry reach spare entries at the start, reach + kLanes at the end
    // The weights are alike over each block of pixels, so one padded row
    // is kept for each row of blocks (0 outside the picture's columns),
    // and a row of zeros for the rows above and below the picture.
    std::vector<float> weight;
    std::vector<float> zero_row;
    std::vector<const float*> weight_rows;  // each padded row's: height + 2 reach
    std::vector<float> blurred;     // padded: the blurred error
  };
  // The picture's opponent channels and 8-bit colour at a pixel.
  std::array<float, 3> picture_at(int y, int x) const;
  float weight_at(const Channel& channel, int y, int x) const {
    return channel.weight_rows[static_cast<size_t>(y + channel.reach)][x + channel.reach];
  }
  float self_at(const Channel& channel, int y, int x) const;
  template <class Row, class Out>
  void blur(const Row& row, const Out& out);
  void set_palette(const RegisterPalette& palette);
  void nearest_rows(int y0, int y1, std::uint8_t* out) const;
  long refine_band(int band);
  struct RefitSums {
    std::array<std::array<double, 16>, 16> a{};
    std::array<double, 16> r{};
  };
  void add_refit_sums(int c, const std::array<long, 16>& used, int y0, int y1, const float* spread, size_t stride,
                      const float* target, int first, std::uint16_t* reached, RefitSums& sums) const;

  const RgbPicture source_;  // its pixels are read at full size
  const double* linear_ = nullptr;  // the linear light of each 8-bit level
  WorkCrew& crew_;
  int width_ = 0, height_ = 0;
  // At half size the picture's means: opponent channels and 8-bit red,
  // green, blue per pixel. At full size they come from source_ itself.
  std::array<std::vector<float>, 3> picture_;
  std::vector<std::uint8_t> encoded_;
  std::array<Channel, 3> channels_;
  int band_rows_ = 0;
  RegisterPalette palette_{};
  // The palette in opponent channels, and as the screen shows it in 8
  // bits: channel by channel, so that the loops over the colours are
  // vector code.
  std::array<std::array<float, 16>, 3> shown_{};
  std::array<std::array<int, 16>, 3> shown8_{};
  std::vector<std::uint8_t> indices_;
  // A bit per pixel: to be visited again. Each row's bits in bytes of its
  // own, so that the bands searched at the same time share none.
  std::vector<std::uint8_t> pending_;
  int pending_stride_ = 0;  // bytes a row
  // Per pixel: how much grain shows there, in 255ths.
  std::vector<std::uint8_t> mask_;
  float shows_at(size_t i) const { return static_cast<float>(mask_[i]) * (1.0f / 255.0f); }
};

}  // namespace bmp16
