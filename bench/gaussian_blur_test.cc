#include "bench/gaussian_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace bmp16::quality {
namespace {

TEST(GaussianBlur, KeepsAnEvenPlaneAndSpreadsAPointSymmetrically) {
  std::vector<double> even(30 * 20, 0.25);
  gaussian_blur(even, 30, 20, 1.5);
  for (double v : even) EXPECT_NEAR(v, 0.25, 1e-12);

  const int w = 31, h = 31;
  std::vector<double> point(w * h, 0.0);
  point[15 * w + 15] = 1.0;
  gaussian_blur(point, w, h, 1.5);
  EXPECT_NEAR(std::accumulate(point.begin(), point.end(), 0.0), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(point[15 * w + 12], point[15 * w + 18]);
  EXPECT_DOUBLE_EQ(point[12 * w + 15], point[15 * w + 12]);
  // Neighbours one pixel apart differ by the Gaussian's exp(-1 / (2 sigma^2)).
  EXPECT_NEAR(point[15 * w + 16] / point[15 * w + 15], std::exp(-1.0 / 4.5), 1e-12);
  EXPECT_EQ(point[15 * w + 8], 0.0);  // cut off past 4 sigma (6 pixels)
  EXPECT_GT(point[15 * w + 9], 0.0);
}

TEST(GaussianBlur, RepeatsTheEdgeValueOutsideThePicture) {
  // A step at the left edge: with the edge repeated, a plane that is 1 in
  // column 0 and 0 elsewhere keeps more than half of its value there.
  std::vector<double> plane(20 * 3, 0.0);
  for (int y = 0; y < 3; ++y) plane[y * 20] = 1.0;
  gaussian_blur(plane, 20, 3, 1.5);
  EXPECT_GT(plane[0], 0.5);
  EXPECT_NEAR(plane[20], plane[0], 1e-12);  // rows alike: nothing vertical
}

}  // namespace
}  // namespace bmp16::quality
