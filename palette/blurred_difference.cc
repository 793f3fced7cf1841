#include "palette/blurred_difference.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bmp16 {
namespace {

// Sample points and blur at full size (1) or at half size (2, the blur and
// the spacing of the points halved with it).
struct Scale {
  int step;      // one sample point in step × step pixels
  int radius;    // the blur is cut off at 4 sigma
  std::vector<double> weights;
  explicit Scale(int reduction) : step(6 / reduction), radius(6 / reduction) {
    const double sigma = 1.5 / reduction;
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
      weights.push_back(std::exp(-0.5 * i * i / (sigma * sigma)));
      sum += weights.back();
    }
    for (double& w : weights) w /= sum;
  }
};

// The blurred colour, in CIELAB, at every sample point; `colour(x, y)` gives
// the pixel's red, green and blue (0..255). Outside the picture the edge
// pixel repeats.
template <typename ColourAt>
std::vector<Lab> blurred_samples(const Scale& scale, int width, int height, ColourAt colour) {
  const int step = scale.step, radius = scale.radius;
  const int columns = (width + step - 1) / step;
  // The horizontal blur at the sample columns of every row.
  // (floats: half the memory, and far more precision than 8-bit colours need)
  std::vector<std::array<float, 3>> across(static_cast<size_t>(columns) * height);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < columns; ++i) {
      const int x = i * step + step / 2 < width ? i * step + step / 2 : width - 1;
      std::array<double, 3> sum{};
      for (int k = -radius; k <= radius; ++k) {
        const std::array<std::uint8_t, 3> c = colour(std::clamp(x + k, 0, width - 1), y);
        for (int ch = 0; ch < 3; ++ch) sum[ch] += scale.weights[k + radius] * c[ch];
      }
      across[static_cast<size_t>(y) * columns + i] = {static_cast<float>(sum[0]), static_cast<float>(sum[1]),
                                                      static_cast<float>(sum[2])};
    }
  }
  std::vector<Lab> samples;
  for (int y = std::min(step / 2, height - 1); y < height; y += step) {
    for (int i = 0; i < columns; ++i) {
      std::array<double, 3> sum{};
      for (int k = -radius; k <= radius; ++k) {
        const std::array<float, 3>& c = across[static_cast<size_t>(std::clamp(y + k, 0, height - 1)) * columns + i];
        for (int ch = 0; ch < 3; ++ch) sum[ch] += scale.weights[k + radius] * c[ch];
      }
      samples.push_back(srgb_to_lab(sum[0] / 255.0, sum[1] / 255.0, sum[2] / 255.0));
    }
  }
  return samples;
}

}  // namespace

BlurredDifference::BlurredDifference(const RgbPicture& picture, int reduction)
    : picture_(picture), reduction_(reduction) {
  original_ = blurred_samples(Scale(reduction), picture.width, picture.height, [&](int x, int y) {
    const std::uint8_t* p = picture.row(y) + 3 * x;
    return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
  });
}

double BlurredDifference::of(const std::vector<std::uint8_t>& indices, const RegisterPalette& palette) const {
  std::array<std::array<std::uint8_t, 3>, 16> shown;
  for (int i = 0; i < 16; ++i) {
    shown[i] = {static_cast<std::uint8_t>(shown_component(palette[i].red)),
                static_cast<std::uint8_t>(shown_component(palette[i].green)),
                static_cast<std::uint8_t>(shown_component(palette[i].blue))};
  }
  const int width = picture_.width;
  const std::vector<Lab> drawn = blurred_samples(Scale(reduction_), width, picture_.height, [&](int x, int y) {
    return shown[indices[static_cast<size_t>(y) * width + x]];
  });
  double sum = 0.0;
  for (size_t i = 0; i < drawn.size(); ++i) sum += ciede2000(original_[i], drawn[i]);
  return drawn.empty() ? 0.0 : sum / static_cast<double>(drawn.size());
}

}  // namespace bmp16
