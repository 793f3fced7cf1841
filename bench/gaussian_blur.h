// A Gaussian blur of one channel of a picture, for the quality measure.
#pragma once

#include <vector>

namespace bmp16::quality {

// Blurs `plane` (width × height values, row by row) in place with a Gaussian
// of standard deviation `sigma`, cut off at 4 sigma and normalised to sum 1,
// horizontally then vertically. Outside the picture each edge value repeats.
void gaussian_blur(std::vector<double>& plane, int width, int height, double sigma);

}  // namespace bmp16::quality
