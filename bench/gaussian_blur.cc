/*
 * Blurs a plane with a one-dimensional kernel, first along the rows and then along the columns of
 * that result, which amounts to a two-dimensional Gaussian with far fewer multiplications.
 */
#include "bench/gaussian_blur.h"

#include <algorithm>
#include <cmath>

namespace bmp16::quality {
namespace {

std::vector<double> gaussian_kernel(double sigma) {
  // Rounds 4 sigma to the nearest integer: sigma 1.5 gives 6.5, cut to 6, hence 13 weights. Sigma
  // must be above zero, as it divides below.
  const int radius = static_cast<int>(4.0 * sigma + 0.5);
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    sum += kernel[i + radius];
  }
  for (double& k : kernel) k /= sum;
  return kernel;
}

// One pass along lines of `length` values `step` apart; `count` lines whose
// starts are `line_step` apart.
void blur_lines(std::vector<double>& plane, int length, int step, int count, int line_step,
                const std::vector<double>& kernel) {
  const int radius = static_cast<int>(kernel.size() / 2);
  std::vector<double> line(length);
  for (int n = 0; n < count; ++n) {
    double* start = plane.data() + static_cast<long>(n) * line_step;
    // Works from a copy, because the results overwrite the plane while later sums still need the
    // old values.
    for (int i = 0; i < length; ++i) line[i] = start[static_cast<long>(i) * step];
    for (int i = 0; i < length; ++i) {
      double sum = 0.0;
      for (int k = -radius; k <= radius; ++k) {
        sum += kernel[k + radius] * line[std::clamp(i + k, 0, length - 1)];
      }
      start[static_cast<long>(i) * step] = sum;
    }
  }
}

}  // namespace

void gaussian_blur(std::vector<double>& plane, int width, int height, double sigma) {
  const std::vector<double> kernel = gaussian_kernel(sigma);
  blur_lines(plane, width, 1, height, width, kernel);
  // Down the columns, successive values lie width apart and neighbouring lines start 1 apart.
  blur_lines(plane, height, width, width, 1, kernel);
}

}  // namespace bmp16::quality
