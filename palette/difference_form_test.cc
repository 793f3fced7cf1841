#include "palette/difference_form.h"

#include <gtest/gtest.h>

#include <cmath>

#include "palette/colour_difference.h"

namespace bmp16 {
namespace {

double form_of_step(const DifferenceForm& f, double r, double g, double b) {
  return f.rr * r * r + f.gg * g * g + f.bb * b * b + 2.0 * (f.rg * r * g + f.rb * r * b + f.gb * g * b);
}

// Colours across the range: greys (where the hue is undefined), dark and
// light colours, saturated ones, the blue region of the rotation term.
constexpr double kColours[][3] = {{0, 0, 0},     {28, 28, 28},    {29.5, 30.5, 33.5}, {128, 128, 128}, {255, 255, 255},
                                  {150, 201, 75}, {255, 164, 92}, {20, 40, 160},     {60, 60, 250},   {250, 20, 20},
                                  {10, 200, 30},  {200, 180, 10}, {90, 40, 120},     {255, 0, 255}};

TEST(DifferenceForm, MatchesCiede2000ForSmallSteps) {
  // For steps of a level or two the form's square root is CIEDE2000 within
  // a few per cent (a grey's hue is undefined, so there the formula itself
  // is not smooth: 15%).
  const double steps[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, -1, 0}, {0, 2, -1}, {-2, 1, 1}};
  for (const auto& c : kColours) {
    const DifferenceForm f = ciede2000_form(c[0], c[1], c[2]);
    const bool grey = c[0] == c[1] && c[1] == c[2];
    for (const auto& s : steps) {
      // Half a step each way from the colour, so that the step stays in range.
      const Lab lo = srgb_to_lab((c[0] - s[0] / 2) / 255.0, (c[1] - s[1] / 2) / 255.0, (c[2] - s[2] / 2) / 255.0);
      const Lab hi = srgb_to_lab((c[0] + s[0] / 2) / 255.0, (c[1] + s[1] / 2) / 255.0, (c[2] + s[2] / 2) / 255.0);
      const double expected = ciede2000(lo, hi);
      const double got = std::sqrt(form_of_step(f, s[0], s[1], s[2]));
      EXPECT_NEAR(got, expected, (grey ? 0.15 : 0.05) * expected + 1e-3)
          << c[0] << "," << c[1] << "," << c[2] << " step " << s[0] << "," << s[1] << "," << s[2];
    }
  }
}

TEST(DifferenceForm, NoStepWeighsLessThanNothing) {
  // Positive semi-definite: the search would otherwise run off along a
  // step of negative weight (a finite-difference form of CIEDE2000 near
  // dark greys has one, and drew white streaks into dark areas).
  for (const auto& c : kColours) {
    const DifferenceForm f = ciede2000_form(c[0], c[1], c[2]);
    for (int r = -3; r <= 3; ++r) {
      for (int g = -3; g <= 3; ++g) {
        for (int b = -3; b <= 3; ++b) ASSERT_GE(form_of_step(f, r, g, b), -1e-12) << c[0] << "," << c[1] << "," << c[2];
      }
    }
  }
}

}  // namespace
}  // namespace bmp16
