#include "palette/blurred_difference.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bmp16 {
namespace {

constexpr int kStep = 6;      // one sample point in 6 × 6 pixels
constexpr double kSigma = 1.5;
constexpr int kRadius = 6;    // the blur is cut off at 4 sigma

std::array<double, 2 * kRadius + 1> gaussian_weights() {
  std::array<double, 2 * kRadius + 1> weights;
  double sum = 0.0;
  for (int i = -kRadius; i <= kRadius; ++i) sum += weights[i + kRadius] = std::exp(-0.5 * i * i / (kSigma * kSigma));
  for (double& w : weights) w /= sum;
  return weights;
}

// The blurred colour, in CIELAB, at every sample point; `colour(x, y)` gives
// the pixel's red, green and blue (0..255). Outside the picture the edge
// pixel repeats.
template <typename ColourAt>
std::vector<Lab> blurred_samples(int width, int height, ColourAt colour) {
  static const std::array<double, 2 * kRadius + 1> weights = gaussian_weights();
  const int columns = (width + kStep - 1) / kStep;
  // The horizontal blur at the sample columns of every row.
  // (floats: half the memory, and far more precision than 8-bit colours need)
  std::vector<std::array<float, 3>> across(static_cast<size_t>(columns) * height);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < columns; ++i) {
      const int x = i * kStep + kStep / 2 < width ? i * kStep + kStep / 2 : width - 1;
      std::array<double, 3> sum{};
      for (int k = -kRadius; k <= kRadius; ++k) {
        const std::array<std::uint8_t, 3> c = colour(std::clamp(x + k, 0, width - 1), y);
        for (int ch = 0; ch < 3; ++ch) sum[ch] += weights[k + kRadius] * c[ch];
      }
      across[static_cast<size_t>(y) * columns + i] = {static_cast<float>(sum[0]), static_cast<float>(sum[1]),
                                                      static_cast<float>(sum[2])};
    }
  }
  std::vector<Lab> samples;
  for (int y = std::min(kStep / 2, height - 1); y < height; y += kStep) {
    for (int i = 0; i < columns; ++i) {
      std::array<double, 3> sum{};
      for (int k = -kRadius; k <= kRadius; ++k) {
        const std::array<float, 3>& c = across[static_cast<size_t>(std::clamp(y + k, 0, height - 1)) * columns + i];
        for (int ch = 0; ch < 3; ++ch) sum[ch] += weights[k + kRadius] * c[ch];
      }
      samples.push_back(srgb_to_lab(sum[0] / 255.0, sum[1] / 255.0, sum[2] / 255.0));
    }
  }
  return samples;
}

}  // namespace

BlurredDifference::BlurredDifference(const RgbPicture& picture) : picture_(picture) {
  original_ = blurred_samples(picture.width, picture.height, [&](int x, int y) {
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
  const std::vector<Lab> drawn = blurred_samples(width, picture_.height, [&](int x, int y) {
    return shown[indices[static_cast<size_t>(y) * width + x]];
  });
  double sum = 0.0;
  for (size_t i = 0; i < drawn.size(); ++i) sum += ciede2000(original_[i], drawn[i]);
  return drawn.empty() ? 0.0 : sum / static_cast<double>(drawn.size());
}

}  // namespace bmp16
