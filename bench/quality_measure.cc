// bmp16-quality-measure ORIGINAL.ppm RESULT.ppm
//
// Prints, on one line, how far a 16-colour result is from its original by
// the measures of bench/quality's panel that need no outside program (lower
// is better for all):
//
//   linear    mean CIEDE2000 after a Gaussian blur of sigma 1.5 on both, in
//             linear light (the picture decoded from sRGB, blurred, then
//             taken to CIELAB): what the eye averages at viewing distance
//   scielab   the same with the blur of S-CIELAB: linear light taken to the
//             opponent channels (Poirson and Wandell: lightness, red-green,
//             blue-yellow), these blurred with sigma 1, 2 and 3 pixels (the
//             eye resolves lightness more finely than colour), back to XYZ,
//             then mean CIEDE2000
//   ssim      1 - SSIM of luma (Y' of the encoded components, 0..255,
//             Gaussian window of sigma 1.5, the usual constants)
//   srgb      mean CIEDE2000 after a blur of sigma 1.5 on the gamma-encoded
//             components: a blur that mixes encoded numbers instead of light
//             (what the best palette's first search lowered; kept to compare)
//   lightness the mean L* of the linear-light blurred result less the
//             original's: a picture drawn lighter (+) or darker (-)
//
// The pictures are compared over the rows they share, row 0 left out
// before any blur (the viewer's error diffusion leaves it to the swatch
// row). Outside the picture each edge value repeats.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/gaussian_blur.h"
#include "palette/colour_difference.h"

namespace {

using bmp16::Lab;
using bmp16::quality::gaussian_blur;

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

// Three planes of rows first .. first + rows - 1, each value `f` of the
// component (0..1).
template <typename F>
std::array<std::vector<double>, 3> planes(const Picture& picture, int first, int rows, F f) {
  const size_t count = static_cast<size_t>(picture.width) * rows;
  const unsigned char* samples = &picture.rgb[static_cast<size_t>(first) * picture.width * 3];
  std::array<std::vector<double>, 3> out;
  for (int c = 0; c < 3; ++c) {
    out[c].resize(count);
    for (size_t i = 0; i < count; ++i) out[c][i] = f(samples[i * 3 + c] / 255.0);
  }
  return out;
}

using Planes = std::array<std::vector<double>, 3>;

// Linear sRGB to XYZ (D65) and XYZ to the opponent channels, and back.
constexpr double kToXyz[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};
constexpr double kToOpponent[3][3] = {{0.279, 0.72, -0.107}, {-0.449, 0.29, -0.077}, {0.086, -0.59, 0.501}};

void apply(const double (&m)[3][3], Planes& p) {
  for (size_t i = 0; i < p[0].size(); ++i) {
    const double v[3] = {p[0][i], p[1][i], p[2][i]};
    for (int r = 0; r < 3; ++r) p[r][i] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
  }
}

void invert(const double (&m)[3][3], double (&out)[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  }
}

// XYZ planes to CIELAB.
std::vector<Lab> lab_of_xyz(const Planes& xyz) {
  double to_rgb[3][3];
  invert(kToXyz, to_rgb);
  std::vector<Lab> lab(xyz[0].size());
  for (size_t i = 0; i < lab.size(); ++i) {
    double rgb[3];
    for (int r = 0; r < 3; ++r) rgb[r] = to_rgb[r][0] * xyz[0][i] + to_rgb[r][1] * xyz[1][i] + to_rgb[r][2] * xyz[2][i];
    lab[i] = bmp16::linear_to_lab(rgb[0], rgb[1], rgb[2]);
  }
  return lab;
}

struct Measures {
  std::vector<Lab> linear, scielab, srgb;
  std::vector<double> luma;
};

Measures measures_of(const Picture& picture, int first, int rows) {
  const int width = picture.width;
  Measures m;
  Planes lin = planes(picture, first, rows, bmp16::linear_from_srgb);
  {
    Planes p = lin;
    for (auto& plane : p) gaussian_blur(plane, width, rows, 1.5);
    m.linear.resize(p[0].size());
    for (size_t i = 0; i < p[0].size(); ++i) m.linear[i] = bmp16::linear_to_lab(p[0][i], p[1][i], p[2][i]);
  }
  {
    Planes p = lin;
    apply(kToXyz, p);
    apply(kToOpponent, p);
    const double sigma[3] = {1.0, 2.0, 3.0};
    for (int c = 0; c < 3; ++c) gaussian_blur(p[c], width, rows, sigma[c]);
    double back[3][3];
    invert(kToOpponent, back);
    apply(back, p);
    m.scielab = lab_of_xyz(p);
  }
  {
    Planes p = planes(picture, first, rows, [](double v) { return v; });
    m.luma.resize(p[0].size());
    for (size_t i = 0; i < p[0].size(); ++i) m.luma[i] = 255.0 * (0.299 * p[0][i] + 0.587 * p[1][i] + 0.114 * p[2][i]);
    for (auto& plane : p) gaussian_blur(plane, width, rows, 1.5);
    m.srgb.resize(p[0].size());
    for (size_t i = 0; i < p[0].size(); ++i) m.srgb[i] = bmp16::srgb_to_lab(p[0][i], p[1][i], p[2][i]);
  }
  return m;
}

double mean_difference(const std::vector<Lab>& a, const std::vector<Lab>& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += bmp16::ciede2000(a[i], b[i]);
  return sum / static_cast<double>(a.size());
}

// Mean SSIM of two luma planes (Wang et al.: Gaussian window sigma 1.5,
// C1 = (0.01 L)², C2 = (0.03 L)², L = 255).
double ssim(const std::vector<double>& x, const std::vector<double>& y, int width, int rows) {
  const size_t n = x.size();
  std::vector<double> mx = x, my = y, xx(n), yy(n), xy(n);
  for (size_t i = 0; i < n; ++i) xx[i] = x[i] * x[i], yy[i] = y[i] * y[i], xy[i] = x[i] * y[i];
  for (auto* p : {&mx, &my, &xx, &yy, &xy}) gaussian_blur(*p, width, rows, 1.5);
  constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double vx = xx[i] - mx[i] * mx[i], vy = yy[i] - my[i] * my[i], cxy = xy[i] - mx[i] * my[i];
    sum += (2 * mx[i] * my[i] + c1) * (2 * cxy + c2) / ((mx[i] * mx[i] + my[i] * my[i] + c1) * (vx + vy + c2));
  }
  return sum / static_cast<double>(n);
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
  const Measures a = measures_of(original, 1, rows);
  const Measures b = measures_of(result, 1, rows);
  double lightness = 0.0;
  for (size_t i = 0; i < a.linear.size(); ++i) lightness += b.linear[i].l - a.linear[i].l;
  std::printf("linear %.4f scielab %.4f ssim %.5f srgb %.4f lightness %+.3f\n", mean_difference(a.linear, b.linear),
              mean_difference(a.scielab, b.scielab), 1.0 - ssim(a.luma, b.luma, original.width, rows),
              mean_difference(a.srgb, b.srgb), lightness / static_cast<double>(a.linear.size()));
  return 0;
}
