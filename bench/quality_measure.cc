// bmp16-quality-measure ORIGINAL.ppm RESULT.ppm
//
// Prints the mean CIEDE2000 difference between two pictures of the same
// width, after a Gaussian blur of sigma 1.5 on both: a dithered picture is
// judged by what the eye averages at viewing distance, not pixel by pixel.
// The pictures are compared over the rows they share; row 0 is left out
// before the blur (the viewer's error diffusion leaves it to the swatch
// row), and the blur works on the gamma-encoded sRGB components, 0..1.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "palette/colour_difference.h"
#include "bench/gaussian_blur.h"

namespace {

using bmp16::Lab;

constexpr double kSigma = 1.5;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // red, green, blue, row by row from the top
};

bool read_ppm(const char* path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> picture.width >> picture.height >> maxval;
  if (!in || magic != "P6" || maxval != 255 || picture.width <= 0 || picture.height <= 0 ||
      picture.width > 1 << 16 || picture.height > 1 << 16) {
    return false;
  }
  in.get();  // the one white-space byte before the samples
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  return static_cast<size_t>(in.gcount()) == picture.rgb.size();
}

// Rows first .. first + rows - 1 of `picture`, blurred, in CIELAB.
std::vector<Lab> blurred_lab(const Picture& picture, int first, int rows) {
  const size_t count = static_cast<size_t>(picture.width) * rows;
  std::vector<double> planes[3];
  const unsigned char* samples = &picture.rgb[static_cast<size_t>(first) * picture.width * 3];
  for (int c = 0; c < 3; ++c) {
    planes[c].resize(count);
    for (size_t i = 0; i < count; ++i) planes[c][i] = samples[i * 3 + c] / 255.0;
    bmp16::quality::gaussian_blur(planes[c], picture.width, rows, kSigma);
  }
  std::vector<Lab> lab(count);
  for (size_t i = 0; i < count; ++i) {
    lab[i] = bmp16::srgb_to_lab(planes[0][i], planes[1][i], planes[2][i]);
  }
  return lab;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bmp16-quality-measure ORIGINAL.ppm RESULT.ppm\n");
    return 2;
  }
  Picture original, result;
  for (auto [path, picture] : {std::pair{argv[1], &original}, std::pair{argv[2], &result}}) {
    if (!read_ppm(path, *picture)) {
      std::fprintf(stderr, "bmp16-quality-measure: %s: not a binary PPM (P6, maxval 255)\n", path);
      return 1;
    }
  }
  const int rows = std::min(original.height, result.height) - 1;
  if (original.width != result.width || rows < 1) {
    std::fprintf(stderr, "bmp16-quality-measure: the pictures differ in width or have fewer than 2 rows\n");
    return 1;
  }
  const std::vector<Lab> a = blurred_lab(original, 1, rows);
  const std::vector<Lab> b = blurred_lab(result, 1, rows);
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += bmp16::ciede2000(a[i], b[i]);
  std::printf("%.3f\n", sum / static_cast<double>(a.size()));
  return 0;
}
