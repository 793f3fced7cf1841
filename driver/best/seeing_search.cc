#include "driver/best/seeing_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "palette/colour_difference.h"
#include "palette/portable_math.h"

// The hot loops are also built for AVX2 where the compiler and processor
// allow it (chosen when the program starts). Only loops without a sum
// across their steps are turned into vector code (no fast-math, no fused
// multiply-add), so both forms give the same drawing.
// Not under ThreadSanitizer: the clones are chosen by a resolver that runs
// while the program is loaded, before its runtime is ready to watch it.
#if defined(__x86_64__) && defined(BMP16_SIMD_AVX2) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define BMP16_ALSO_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define BMP16_ALSO_AVX2
#endif

namespace bmp16 {
namespace {

// The blurs' sigmas at full size, in pixels: lightness, red-green,
// yellow-blue.
constexpr double kSigma[3] = {0.85, 1.5, 1.5};
// The unblurred terms' weights, against the blurred ones', where the
// picture is flat: lightness noise costs more than colour noise.
constexpr double kNoise[3] = {1.5, 0.1, 0.1};
// The unblurred terms count a pixel's error up to this (a squared
// difference, as CIELAB counts it): past it, the colours are too far apart
// for a flat area to pass for the picture, and the blurred error decides.
constexpr float kNoiseCap = 100.0f;
// Grain shows less where the picture has texture of its own (masking):
// the unblurred terms are weighed by c / (2 v + c), v the variance of the
// picture's luma (8-bit, 0.299 R + 0.587 G + 0.114 B) over the square of
// this reach around the pixel, c the constant that keeps flat areas at 1
// (SSIM's, (0.03 × 255)²).
constexpr int kMaskReach = 2;
constexpr double kMaskConstant = 58.5225;
// A pixel may take only the colours whose difference from its own (as the
// unblurred terms weigh it) is at most this many times the nearest
// colour's, plus the floor.
// (On 8-bit components, red, green and blue weighed 3, 4 and 2.)
constexpr int kNearFactor = 4, kNearFloor = 9 * 10 * 10;
// The weights are taken for the mean colour of each block of this many
// pixels square (at the search's scale).
constexpr int kBlock = 4;
// The sums around a pixel are taken in this many running sums, added up
// in a fixed order at the end: vector code, the same bits either way.
constexpr int kLanes = 8;
// A change marks the pixels within this distance to be visited again.
constexpr int kMark = 2;
// The work shared out in groups of rows.
constexpr int kRowsPerTask = 16;

// The D65 white's X and Z, and linear sRGB to the opponent channels
// (Y, X/Xn - Y, Y - Z/Zn).
constexpr double kWhiteX = 0.95047, kWhiteZ = 1.08883;
constexpr double kToXyz[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};

std::array<double, 3> opponent(double r, double g, double b) {
  const double x = (kToXyz[0][0] * r + kToXyz[0][1] * g + kToXyz[0][2] * b) / kWhiteX;
  const double y = kToXyz[1][0] * r + kToXyz[1][1] * g + kToXyz[1][2] * b;
  const double z = (kToXyz[2][0] * r + kToXyz[2][1] * g + kToXyz[2][2] * b) / kWhiteZ;
  return {y, x - y, y - z};
}

// The opponent channels back to linear sRGB: the inverse of `opponent`'s
// matrix, worked out once (by cofactors, the same bits everywhere).
struct FromOpponent {
  double m[3][3];
  FromOpponent() {
    double a[3][3];
    for (int c = 0; c < 3; ++c) {
      const std::array<double, 3> o = opponent(c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0);
      for (int r = 0; r < 3; ++r) a[r][c] = o[r];
    }
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        m[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
      }
    }
  }
};

const FromOpponent& from_opponent() {
  static const FromOpponent matrix;
  return matrix;
}

// Linear light of each 8-bit level, and of each register level as shown.
struct Levels {
  std::array<double, 256> linear;
  std::array<double, 64> shown;
  Levels() {
    for (int v = 0; v < 256; ++v) linear[v] = linear_from_srgb(v / 255.0);
    for (int l = 0; l < 64; ++l) shown[l] = linear[shown_component(l)];
  }
};
const Levels& levels() {
  static const Levels table;
  return table;
}

std::array<double, 3> opponent_of_register(const RegisterColour& c) {
  const Levels& t = levels();
  return opponent(t.shown[c.red], t.shown[c.green], t.shown[c.blue]);
}

// CIELAB's f and its slope.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;
double lab_f(double t) { return t > kEpsilon ? portable::cbrt(t) : (kKappa * t + 16.0) / 116.0; }
double lab_slope(double t) {
  if (t <= kEpsilon) return kKappa / 116.0;
  const double c = portable::cbrt(t);
  return 1.0 / (3.0 * c * c);
}

// The channels' weights after the blur at a colour (linear sRGB): how
// CIELAB and CIEDE2000 weigh small steps in each there.
std::array<double, 3> weights_at(double r, double g, double b) {
  const double x = (kToXyz[0][0] * r + kToXyz[0][1] * g + kToXyz[0][2] * b) / kWhiteX;
  const double y = kToXyz[1][0] * r + kToXyz[1][1] * g + kToXyz[1][2] * b;
  const double z = (kToXyz[2][0] * r + kToXyz[2][1] * g + kToXyz[2][2] * b) / kWhiteZ;
  const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  const double l = 116.0 * fy - 16.0, a = 500.0 * (fx - fy), bb = 200.0 * (fy - fz);
  const double chroma = std::sqrt(a * a + bb * bb);
  const double stretch = 1.0 + 0.5 * (1.0 - chroma_weight(chroma));
  const double l50 = (l - 50.0) * (l - 50.0);
  const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
  const double sc = 1.0 + 0.045 * chroma * stretch;
  const double slope = lab_slope(y);
  const double w0 = 116.0 * slope / sl, w1 = 500.0 * slope * stretch / sc, w2 = 200.0 * slope / sc;
  return {w0 * w0, w1 * w1, w2 * w2};
}

// The opponent channels of an 8-bit colour, as the search keeps them.
std::array<float, 3> opponent_of_encoded(const double* linear, const std::uint8_t* p) {
  const std::array<double, 3> o = opponent(linear[p[0]], linear[p[1]], linear[p[2]]);
  return {static_cast<float>(o[0]), static_cast<float>(o[1]), static_cast<float>(o[2])};
}

// One row blurred along: `in` is the row with reach zeros before and after
// it (in[-reach] .. in[width + reach - 1]), `out` gets width entries.
BMP16_ALSO_AVX2 void blur_along_row(const float* k, int reach, int width, const float* in, float* out) {
  for (int x = 0; x < width; ++x) out[x] = k[0] * in[x];
  for (int d = 1; d <= reach; ++d) {
    for (int x = 0; x < width; ++x) out[x] += k[d] * (in[x - d] + in[x + d]);
  }
}

// Row y blurred down the columns into `out`: rows[reach + d] is row y + d
// blurred along, nullptr outside the picture.
BMP16_ALSO_AVX2 void blur_down_row(const float* k, int reach, int width, const float* const* rows, float* out) {
  const float* centre = rows[reach];
  for (int x = 0; x < width; ++x) out[x] = k[0] * centre[x];
  for (int d = 1; d <= reach; ++d) {
    const float* above = rows[reach - d];
    const float* below = rows[reach + d];
    if (above && below) {
      for (int x = 0; x < width; ++x) out[x] += k[d] * (above[x] + below[x]);
    } else if (above || below) {
      const float* one = above ? above : below;
      for (int x = 0; x < width; ++x) out[x] += k[d] * (one[x] + 0.0f);
    }
  }
}

// Rows y0 .. y1 - 1 of a plane blurred with `kernel` (1-D, -reach..reach),
// no error outside the picture, on the calling thread: `row(y, in)` writes
// the plane's row y to in[0] .. in[width - 1]. `plane` gets the rows within
// reach of them that lie in the picture, from its row first = max(0, y0 -
// reach) on, blurred along; then rows y0 .. y1 - 1 are blurred down in
// place, through a ring of the 2 reach + 1 rows around each as they were.
// `ring` has room for those rows, `padded` for width + 2 reach floats,
// `rows` for 2 reach + 1 pointers.
template <class Row>
void blur_rows(const std::vector<float>& kernel, int reach, int width, int height, const Row& row, int y0, int y1,
               float* plane, float* ring, float* padded, const float** rows) {
  const float* k = kernel.data() + reach;
  const int first = std::max(0, y0 - reach), end = std::min(height, y1 + reach);
  const auto at = [&](int y) { return plane + static_cast<size_t>(y - first) * width; };
  const auto slot = [&](int y) { return ring + static_cast<size_t>(y % (2 * reach + 1)) * width; };
  std::fill_n(padded, reach, 0.0f);
  std::fill_n(padded + reach + width, reach, 0.0f);
  for (int y = first; y < end; ++y) {
    row(y, padded + reach);
    blur_along_row(k, reach, width, padded + reach, at(y));
  }
  for (int y = first; y < std::min(y0 + reach, end); ++y) std::copy_n(at(y), width, slot(y));
  for (int y = y0; y < y1; ++y) {
    if (y + reach < end) std::copy_n(at(y + reach), width, slot(y + reach));
    for (int d = -reach; d <= reach; ++d) rows[reach + d] = y + d >= 0 && y + d < height ? slot(y + d) : nullptr;
    blur_down_row(k, reach, width, rows, at(y));
  }
}

// Rows a .. b - 1 in groups of this many for the threads.
int groups_of_rows(int a, int b) { return (b - a + kRowsPerTask - 1) / kRowsPerTask; }

// The blurs take a chunk of whole groups of rows, about this many pixels,
// at a time: only a chunk's rows (and those within reach) blurred along are
// held, never a whole plane.
constexpr int kChunkPixels = 2 * kRowsPerTask * 640;
int chunk_rows(int width) { return std::max(1, kChunkPixels / std::max(width, 1) / kRowsPerTask) * kRowsPerTask; }

// kLanes floats that the compiler keeps in one vector register (with
// AVX2), worked on entry by entry: the same arithmetic as on floats.
typedef float LaneVector __attribute__((vector_size(kLanes * sizeof(float))));

// The sum of weight × blurred error × kernel over the kernel's rows around
// a pixel (at x, its rows' first entries at w[0][x] and b), in kLanes
// running sums added up in a fixed order at the end. `Stride` is the
// kernel's row stride when known at compile time, 0 when it is `stride`.
template <int Stride>
inline float sum_under_kernel(int stride, int span, const float* const* w, int x, const float* b, int b_stride,
                              const float* g) {
  const int n = Stride > 0 ? Stride : stride;
  LaneVector lane = {};
  for (int dy = 0; dy < span; ++dy, b += b_stride, g += n) {
    const float* wr = w[dy] + x;
    for (int dx = 0; dx < n; dx += kLanes) {
      LaneVector wv, bv, gv;
      std::memcpy(&wv, wr + dx, sizeof wv);
      std::memcpy(&bv, b + dx, sizeof bv);
      std::memcpy(&gv, g + dx, sizeof gv);
      lane += wv * bv * gv;
    }
  }
  return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

}  // namespace

SeeingSearch::SeeingSearch(const RgbPicture& picture, int reduction, WorkCrew& crew)
    : source_(picture),
      linear_(levels().linear.data()),
      crew_(crew),
      width_(picture.width / reduction),
      height_(picture.height / reduction) {
  const Levels& t = levels();
  const size_t count = static_cast<size_t>(width_) * height_;
  // At full size the picture's own bytes serve: nothing to keep.
  if (reduction != 1) {
    for (auto& plane : picture_) plane.resize(count);
    encoded_.resize(count * 3);
    crew_.run(height_, [&](int y) {
      for (int x = 0; x < width_; ++x) {
        int bytes[3] = {0, 0, 0};
        for (int v = 0; v < reduction; ++v) {
          const std::uint8_t* p = picture.row(y * reduction + v) + 3 * x * reduction;
          for (int u = 0; u < 3 * reduction; ++u) bytes[u % 3] += p[u];
        }
        for (int c = 0; c < 3; ++c) {
          const int n = reduction * reduction;
          encoded_[(static_cast<size_t>(y) * width_ + x) * 3 + c] = static_cast<std::uint8_t>((bytes[c] + n / 2) / n);
        }
        double sum[3] = {0, 0, 0};
        for (int v = 0; v < reduction; ++v) {
          const std::uint8_t* p = picture.row(y * reduction + v) + 3 * x * reduction;
          for (int u = 0; u < reduction; ++u, p += 3) {
            for (int c = 0; c < 3; ++c) sum[c] += t.linear[p[c]];
          }
        }
        const double n = reduction * reduction;
        const std::array<double, 3> o = opponent(sum[0] / n, sum[1] / n, sum[2] / n);
        for (int c = 0; c < 3; ++c) picture_[c][static_cast<size_t>(y) * width_ + x] = static_cast<float>(o[c]);
      }
    });
  }
  const int blocks_across = (width_ + kBlock - 1) / kBlock, blocks_down = (height_ + kBlock - 1) / kBlock;
  int most_reach = 0;
  for (int c = 0; c < 3; ++c) {
    Channel& ch = channels_[c];
    const double sigma = kSigma[c] / reduction;
    ch.reach = static_cast<int>(std::ceil(3.0 * sigma));
    most_reach = std::max(most_reach, ch.reach);
    std::vector<double> k(2 * ch.reach + 1);
    double sum = 0.0;
    for (int d = -ch.reach; d <= ch.reach; ++d) sum += k[d + ch.reach] = portable::exp(-0.5 * d * d / (sigma * sigma));
    for (double v : k) ch.kernel.push_back(static_cast<float>(v / sum));
    for (float v : ch.kernel) ch.squared.push_back(v * v);
    // Rows of the 2-D kernel padded with zeros to whole groups of kLanes,
    // and the picture's rows with room for them.
    ch.stride = (2 * ch.reach + 1 + kLanes - 1) / kLanes * kLanes;
    for (float a : ch.kernel) {
      for (float b : ch.kernel) ch.kernel2d.push_back(a * b);
      ch.kernel2d.resize(ch.kernel2d.size() + ch.stride - (2 * ch.reach + 1), 0.0f);
    }
    ch.padded_width = width_ + 2 * ch.reach + kLanes;
    ch.weight.assign(static_cast<size_t>(ch.padded_width) * blocks_down, 0.0f);
    ch.zero_row.assign(static_cast<size_t>(ch.padded_width), 0.0f);
    for (int y = -ch.reach; y < height_ + ch.reach; ++y) {
      ch.weight_rows.push_back(y < 0 || y >= height_ ? ch.zero_row.data()
                                                     : &ch.weight[static_cast<size_t>(y / kBlock) * ch.padded_width]);
    }
    ch.blurred.assign(static_cast<size_t>(ch.padded_width) * (height_ + 2 * ch.reach), 0.0f);
  }
  // Two bands searched at the same time, one band between them, never
  // touch the same entries.
  band_rows_ = std::max({8, 2 * most_reach, 2 * kMark + 1});
  // The weights for each block's mean colour.
  const FromOpponent& back = from_opponent();
  crew_.run(blocks_down, [&](int by) {
    for (int bx = 0; bx < blocks_across; ++bx) {
      const int x0 = bx * kBlock, y0 = by * kBlock;
      const int x1 = std::min(x0 + kBlock, width_), y1 = std::min(y0 + kBlock, height_);
      double mean[3] = {0, 0, 0};
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const std::array<float, 3> o = picture_at(y, x);
          for (int c = 0; c < 3; ++c) mean[c] += o[c];
        }
      }
      const int n = (x1 - x0) * (y1 - y0);
      double rgb[3];
      for (int c = 0; c < 3; ++c) rgb[c] = (back.m[c][0] * mean[0] + back.m[c][1] * mean[1] + back.m[c][2] * mean[2]) / n;
      const std::array<double, 3> w = weights_at(rgb[0], rgb[1], rgb[2]);
      for (int c = 0; c < 3; ++c) {
        Channel& ch = channels_[c];
        std::fill_n(&ch.weight[static_cast<size_t>(by) * ch.padded_width + x0 + ch.reach], x1 - x0,
                    static_cast<float>(w[c]));
      }
    }
  });
  // How much each pixel's own error shows: luma in thousandths, summed
  // exactly over the square around it.
  mask_.resize(count);
  crew_.run(height_, [&](int y) {
    const auto luma = [&](int v, int u) {
      const std::uint8_t* p = encoded_at(v, u);
      return std::int64_t{299} * p[0] + std::int64_t{587} * p[1] + std::int64_t{114} * p[2];
    };
    const int y0 = std::max(y - kMaskReach, 0), y1 = std::min(y + kMaskReach, height_ - 1);
    for (int x = 0; x < width_; ++x) {
      const int x0 = std::max(x - kMaskReach, 0), x1 = std::min(x + kMaskReach, width_ - 1);
      std::int64_t sum = 0, squares = 0;
      for (int v = y0; v <= y1; ++v) {
        for (int u = x0; u <= x1; ++u) {
          const std::int64_t l = luma(v, u);
          sum += l;
          squares += l * l;
        }
      }
      const std::int64_t n = static_cast<std::int64_t>(y1 - y0 + 1) * (x1 - x0 + 1);
      const double variance = static_cast<double>(n * squares - sum * sum) / static_cast<double>(n * n) / 1e6;
      mask_[static_cast<size_t>(y) * width_ + x] =
          static_cast<std::uint8_t>(std::lround(255.0 * kMaskConstant / (2.0 * variance + kMaskConstant)));
    }
  });
}

std::array<float, 3> SeeingSearch::picture_at(int y, int x) const {
  if (picture_[0].empty()) return opponent_of_encoded(linear_, source_.row(y) + 3 * x);
  const size_t i = static_cast<size_t>(y) * width_ + x;
  return {picture_[0][i], picture_[1][i], picture_[2][i]};
}

const std::uint8_t* SeeingSearch::encoded_at(int y, int x) const {
  if (encoded_.empty()) return source_.row(y) + 3 * x;
  return &encoded_[3 * (static_cast<size_t>(y) * width_ + x)];
}

// A pixel's own weight in the blurred error: the weights around it under
// the square of the blur, along the rows and then down the columns, with
// the sums of blur_along_row and blur_down_row, for this pixel alone. The
// rows of a block are alike: each row of blocks is blurred along once.
// Past the picture's edges the rows are zero_row, whose blur is +0: where
// blur_down_row has one row at a distance the same one + 0.0f is added,
// and where it has none, adding k (0 + 0) to the sum, never negative,
// changes no bit either.
inline float SeeingSearch::self_at(const Channel& ch, int y, int x) const {
  const float* k = ch.squared.data() + ch.reach;
  const float* const* rows = &ch.weight_rows[static_cast<size_t>(y + ch.reach)];  // rows[d]: picture row y + d
  const auto along = [&](const float* row) {
    const float* w = row + x + ch.reach;
    float o = k[0] * w[0];
    for (int d = 1; d <= ch.reach; ++d) o += k[d] * (w[-d] + w[d]);
    return o;
  };
  const float centre = along(rows[0]);
  const float *above_row = rows[0], *below_row = rows[0];
  float above = centre, below = centre;
  float o = k[0] * centre;
  for (int d = 1; d <= ch.reach; ++d) {
    if (rows[-d] != above_row) above_row = rows[-d], above = along(above_row);
    if (rows[d] != below_row) below_row = rows[d], below = along(below_row);
    o += k[d] * (above + below);
  }
  return o;
}

// The three channels' planes blurred, each with its channel's kernel, no
// error outside the picture: `row(c, y, in)` writes channel c's row y to
// in[0] .. in[width - 1], `out(c, y)` is where its blurred row y goes.
// Along the rows straight into `out`, the rows shared out among the
// threads, then down the columns in place, a channel to a thread, through
// a ring of the 2 reach + 1 rows around each row as they were: no plane
// besides the blurred one is held.
template <class Row, class Out>
void SeeingSearch::blur(const Row& row, const Out& out) {
  const int groups = groups_of_rows(0, height_);
  crew_.run(3 * groups, [&](int task) {
    const int c = task / groups, group = task % groups;
    const Channel& ch = channels_[c];
    std::vector<float> padded(static_cast<size_t>(width_) + 2 * ch.reach, 0.0f);
    for (int y = group * kRowsPerTask; y < std::min((group + 1) * kRowsPerTask, height_); ++y) {
      row(c, y, &padded[ch.reach]);
      blur_along_row(ch.kernel.data() + ch.reach, ch.reach, width_, &padded[ch.reach], out(c, y));
    }
  });
  // Allocated here, not by the threads: memory a thread frees stays with
  // the process longer than the main thread's.
  std::array<std::vector<float>, 3> rings;
  std::array<std::vector<const float*>, 3> rows;
  for (int c = 0; c < 3; ++c) {
    rings[c].resize(static_cast<size_t>(2 * channels_[c].reach + 1) * width_);
    rows[c].resize(static_cast<size_t>(2 * channels_[c].reach + 1));
  }
  crew_.run(3, [&](int c) {
    const Channel& ch = channels_[c];
    const auto slot = [&](int y) { return &rings[c][static_cast<size_t>(y % (2 * ch.reach + 1)) * width_]; };
    for (int y = 0; y < std::min(ch.reach, height_); ++y) std::copy_n(out(c, y), width_, slot(y));
    for (int y = 0; y < height_; ++y) {
      if (y + ch.reach < height_) std::copy_n(out(c, y + ch.reach), width_, slot(y + ch.reach));
      for (int d = -ch.reach; d <= ch.reach; ++d) {
        rows[c][ch.reach + d] = y + d >= 0 && y + d < height_ ? slot(y + d) : nullptr;
      }
      blur_down_row(ch.kernel.data() + ch.reach, ch.reach, width_, rows[c].data(), out(c, y));
    }
  });
}

void SeeingSearch::set_palette(const RegisterPalette& palette) {
  palette_ = palette;
  for (int j = 0; j < 16; ++j) {
    shown8_[0][j] = shown_component(palette[j].red);
    shown8_[1][j] = shown_component(palette[j].green);
    shown8_[2][j] = shown_component(palette[j].blue);
    const std::array<double, 3> o = opponent_of_register(palette[j]);
    for (int c = 0; c < 3; ++c) shown_[c][j] = static_cast<float>(o[c]);
  }
}

std::vector<std::uint8_t> SeeingSearch::nearest(const RegisterPalette& palette) {
  set_palette(palette);
  std::vector<std::uint8_t> out(static_cast<size_t>(width_) * height_);
  crew_.run(groups_of_rows(0, height_), [&](int group) {
    nearest_rows(group * kRowsPerTask, std::min((group + 1) * kRowsPerTask, height_), out.data());
  });
  return out;
}

// Rows y0 .. y1 - 1 of `nearest`.
BMP16_ALSO_AVX2 void SeeingSearch::nearest_rows(int y0, int y1, std::uint8_t* out) const {
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < width_; ++x) {
      float w[3];
      for (int c = 0; c < 3; ++c) w[c] = weight_at(channels_[c], y, x);
      const std::array<float, 3> p = picture_at(y, x);
      const float shows = shows_at(static_cast<size_t>(y) * width_ + x);
      float difference[16];
      for (int j = 0; j < 16; ++j) {
        const float d0 = shown_[0][j] - p[0], d1 = shown_[1][j] - p[1], d2 = shown_[2][j] - p[2];
        const float e0 = w[0] * d0 * d0, e1 = w[1] * d1 * d1, e2 = w[2] * d2 * d2;
        difference[j] = e0 + e1 + e2 + shows * (static_cast<float>(kNoise[0]) * std::min(e0, kNoiseCap) +
                                                static_cast<float>(kNoise[1]) * std::min(e1, kNoiseCap) +
                                                static_cast<float>(kNoise[2]) * std::min(e2, kNoiseCap));
      }
      int best = 0;
      for (int j = 1; j < 16; ++j) {
        if (difference[j] < difference[best]) best = j;
      }
      out[static_cast<size_t>(y) * width_ + x] = static_cast<std::uint8_t>(best);
    }
  }
}

void SeeingSearch::start(const RegisterPalette& palette, std::vector<std::uint8_t> indices) {
  set_palette(palette);
  indices_ = std::move(indices);
  pending_stride_ = (width_ + 7) / 8;
  pending_.assign(static_cast<size_t>(pending_stride_) * height_, 0xff);
  for (Channel& ch : channels_) std::fill(ch.blurred.begin(), ch.blurred.end(), 0.0f);
  blur(
      [&](int c, int y, float* error) {
        const std::uint8_t* drawn = &indices_[static_cast<size_t>(y) * width_];
        for (int x = 0; x < width_; ++x) error[x] = shown_[c][drawn[x]] - picture_at(y, x)[c];
      },
      [&](int c, int y) {
        Channel& ch = channels_[c];
        return &ch.blurred[static_cast<size_t>(y + ch.reach) * ch.padded_width + ch.reach];
      });
}

BMP16_ALSO_AVX2 long SeeingSearch::refine_band(int band) {
  long changed = 0;
  const int y_end = std::min((band + 1) * band_rows_, height_);
  for (int y = band * band_rows_; y < y_end; ++y) {
    std::uint8_t* pending = &pending_[static_cast<size_t>(y) * pending_stride_];
    for (int x = 0; x < width_; ++x) {
      // Read again for each pixel: a change marks the pixels after it too.
      const int bit = 1 << (x & 7);
      if (pending[x >> 3] == 0) {
        x |= 7;  // none in this byte
        continue;
      }
      if ((pending[x >> 3] & bit) == 0) continue;
      pending[x >> 3] = static_cast<std::uint8_t>(pending[x >> 3] & ~bit);
      const size_t i = static_cast<size_t>(y) * width_ + x;
      const int k = indices_[i];
      // Only colours near the pixel's own may stand for it: within a few
      // times the nearest one's difference (a dither between the colours
      // around it, never a speck of a far colour). The difference is taken
      // on the encoded components, which space lightness steps about as
      // the eye does, so that a colour lighter and one darker count alike.
      int distance[16];
      const std::uint8_t* own = encoded_at(y, x);
      for (int j = 0; j < 16; ++j) {
        const int dr = shown8_[0][j] - own[0], dg = shown8_[1][j] - own[1], db = shown8_[2][j] - own[2];
        distance[j] = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      }
      int nearest_distance = distance[0];
      for (int j = 1; j < 16; ++j) nearest_distance = std::min(nearest_distance, distance[j]);
      const int reach = kNearFactor * nearest_distance + kNearFloor;
      // A pixel that may take no other colour keeps its own.
      bool other = false;
      for (int j = 0; j < 16; ++j) other = other || (j != k && distance[j] <= reach);
      if (!other) continue;
      // Per channel: the weighted blurred error under the blur around the
      // pixel (a change of d there changes the error by 2 d s + d² self).
      float s[3], self[3];
      for (int c = 0; c < 3; ++c) {
        const Channel& ch = channels_[c];
        const float* const* w = &ch.weight_rows[static_cast<size_t>(y)];
        const float* b = &ch.blurred[static_cast<size_t>(y) * ch.padded_width + x];
        // The usual widths spelled out, so that the running sums stay in
        // vector registers across the rows.
        switch (ch.stride) {
          case kLanes:
            s[c] = sum_under_kernel<kLanes>(ch.stride, 2 * ch.reach + 1, w, x, b, ch.padded_width, ch.kernel2d.data());
            break;
          case 2 * kLanes:
            s[c] = sum_under_kernel<2 * kLanes>(ch.stride, 2 * ch.reach + 1, w, x, b, ch.padded_width, ch.kernel2d.data());
            break;
          default:
            s[c] = sum_under_kernel<0>(ch.stride, 2 * ch.reach + 1, w, x, b, ch.padded_width, ch.kernel2d.data());
        }
        self[c] = self_at(ch, y, x);
      }
      // The unblurred terms: each channel's weight here, times its share,
      // times how much grain shows here.
      float noise[3], now[3];
      const float shows = shows_at(i);
      const std::array<float, 3> target = picture_at(y, x);
      for (int c = 0; c < 3; ++c) {
        noise[c] = weight_at(channels_[c], y, x);
        now[c] = std::min(noise[c] * (shown_[c][k] - target[c]) * (shown_[c][k] - target[c]), kNoiseCap);
      }
      // The change in the modelled error for each colour, worked out for all
      // sixteen at once (vector code) and looked at for the near ones only.
      float delta[16];
      for (int j = 0; j < 16; ++j) delta[j] = 0.0f;
      for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < 16; ++j) {
          const float d = shown_[c][j] - shown_[c][k];
          const float e = shown_[c][j] - target[c];
          delta[j] += d * (2.0f * s[c] + d * self[c]) +
                      shows * static_cast<float>(kNoise[c]) * (std::min(noise[c] * e * e, kNoiseCap) - now[c]);
        }
      }
      int best = k;
      float least = 0.0f;
      for (int j = 0; j < 16; ++j) {
        if (j != k && distance[j] <= reach && delta[j] < least) least = delta[j], best = j;
      }
      if (best == k) continue;
      indices_[i] = static_cast<std::uint8_t>(best);
      ++changed;
      for (int c = 0; c < 3; ++c) {
        Channel& ch = channels_[c];
        const int span = 2 * ch.reach + 1;
        const float d = shown_[c][best] - shown_[c][k];
        for (int dy = 0; dy < span; ++dy) {
          float* b = &ch.blurred[static_cast<size_t>(y + dy) * ch.padded_width + x];
          const float* g = &ch.kernel2d[static_cast<size_t>(dy) * ch.stride];
          for (int dx = 0; dx < ch.stride; ++dx) b[dx] += d * g[dx];
        }
      }
      const int ylo = std::max(y - kMark, 0), yhi = std::min(y + kMark, height_ - 1);
      const int xlo = std::max(x - kMark, 0), xhi = std::min(x + kMark, width_ - 1);
      // The bits xlo .. xhi of each row: in one byte, or two.
      const unsigned marks = ((1u << (xhi - xlo + 1)) - 1) << (xlo & 7);
      for (int v = ylo; v <= yhi; ++v) {
        std::uint8_t* row = &pending_[static_cast<size_t>(v) * pending_stride_ + (xlo >> 3)];
        row[0] = static_cast<std::uint8_t>(row[0] | (marks & 0xff));
        if (marks > 0xff) row[1] = static_cast<std::uint8_t>(row[1] | marks >> 8);
      }
    }
  }
  return changed;
}

long SeeingSearch::refine(int passes) {
  const int bands = (height_ + band_rows_ - 1) / band_rows_;
  std::vector<long> changed_in(static_cast<size_t>(bands));
  long changed = 0;
  for (int pass = 0; pass < passes; ++pass) {
    for (int half = 0; half < 2; ++half) {
      crew_.run((bands - half + 1) / 2, [&](int i) { changed_in[2 * i + half] = refine_band(2 * i + half); });
    }
    long now = 0;
    for (long c : changed_in) now += c;
    changed += now;
    if (now == 0) break;
  }
  return changed;
}

double SeeingSearch::error() {
  const int groups = groups_of_rows(0, height_);
  std::vector<double> sums(static_cast<size_t>(groups), 0.0);
  crew_.run(groups, [&](int group) {
    double sum = 0.0;
    for (int y = group * kRowsPerTask; y < std::min((group + 1) * kRowsPerTask, height_); ++y) {
      for (int x = 0; x < width_; ++x) {
        const size_t i = static_cast<size_t>(y) * width_ + x;
        for (const Channel& ch : channels_) {
          const size_t p = static_cast<size_t>(y + ch.reach) * ch.padded_width + x + ch.reach;
          sum += static_cast<double>(weight_at(ch, y, x)) * ch.blurred[p] * ch.blurred[p];
        }
        const std::array<float, 3> target = picture_at(y, x);
        for (int c = 0; c < 3; ++c) {
          const double e = shown_[c][indices_[i]] - target[c];
          const double w = weight_at(channels_[c], y, x);
          sum += shows_at(i) * kNoise[c] * std::min(w * e * e, static_cast<double>(kNoiseCap));
        }
      }
    }
    sums[group] = sum;
  });
  double total = 0.0;
  for (double s : sums) total += s;
  return total;
}

// One group of rows' share of the refit's sums for channel c: each pixel
// adds the products of the colours whose blurred pixels reach it (a few).
// spread[k * stride] and target hold colour k's pixels and the picture
// blurred, from row `first` on; `reached` has room for a row's masks.
BMP16_ALSO_AVX2 void SeeingSearch::add_refit_sums(int c, const std::array<long, 16>& used, int y0, int y1,
                                                  const float* spread, size_t stride, const float* target, int first,
                                                  std::uint16_t* reached, RefitSums& sums) const {
  const Channel& ch = channels_[c];
  for (int y = y0; y < y1; ++y) {
    const size_t row = static_cast<size_t>(y - first) * width_;
    // Each pixel's colours reached, as a mask: a row at a time, colour by
    // colour (vector code).
    std::fill_n(reached, width_, std::uint16_t{0});
    for (int k = 0; k < 16; ++k) {
      if (used[k] == 0) continue;
      const float* at = &spread[k * stride + row];
      for (int x = 0; x < width_; ++x) reached[x] = static_cast<std::uint16_t>(reached[x] | (at[x] != 0.0f) << k);
    }
    for (int x = 0; x < width_; ++x) {
      const size_t i = row + x;
      const float* at = &spread[i];
      int colours[16], n = 0;
      for (unsigned mask = reached[x]; mask != 0; mask &= mask - 1) colours[n++] = std::countr_zero(mask);
      const double weight = weight_at(ch, y, x);
      for (int u = 0; u < n; ++u) {
        const int k = colours[u];
        const double wk = weight * at[k * stride];
        sums.r[k] += wk * target[i];
        for (int v = u; v < n; ++v) sums.a[k][colours[v]] += wk * at[colours[v] * stride];
      }
    }
  }
}

std::vector<float> SeeingSearch::pixel_errors() {
  std::vector<float> out(indices_.size());
  crew_.run(groups_of_rows(0, height_), [&](int group) {
    for (int y = group * kRowsPerTask; y < std::min((group + 1) * kRowsPerTask, height_); ++y) {
      for (int x = 0; x < width_; ++x) {
        const size_t i = static_cast<size_t>(y) * width_ + x;
        const std::array<float, 3> target = picture_at(y, x);
        double sum = 0.0;
        for (int c = 0; c < 3; ++c) {
          const Channel& ch = channels_[c];
          const double w = weight_at(ch, y, x);
          const float b = ch.blurred[static_cast<size_t>(y + ch.reach) * ch.padded_width + x + ch.reach];
          const double e = shown_[c][indices_[i]] - target[c];
          sum += w * b * b + shows_at(i) * kNoise[c] * std::min(w * e * e, static_cast<double>(kNoiseCap));
        }
        out[i] = static_cast<float>(sum);
      }
    }
  });
  return out;
}

RegisterPalette SeeingSearch::refitted_palette() {
  std::array<long, 16> used{};
  for (std::uint8_t k : indices_) ++used[k];
  // Per channel, the modelled error as a function of the palette's values
  // p_k in it: p^T A p - 2 r^T p + constant.
  std::array<std::array<std::array<double, 16>, 16>, 3> a{};
  std::array<std::array<double, 16>, 3> r{};
  // A chunk of rows at a time, for the channels that share a blur (the
  // colour channels) together: each used colour's pixels (as 1, the others
  // 0) and each channel's picture blurred for the chunk's rows, a task
  // each, then the sums in groups of rows, added up in order. The buffers
  // are allocated here, not by the threads: memory a thread frees stays
  // with the process longer than the main thread's.
  const int chunk = chunk_rows(width_);
  const int most_reach = std::max({channels_[0].reach, channels_[1].reach, channels_[2].reach});
  const int span = 2 * most_reach + 1;
  const size_t stride = static_cast<size_t>(std::min(chunk + 2 * most_reach, height_)) * width_;
  std::vector<float> planes((16 + 3) * stride);  // the colours', then the channels' pictures
  std::vector<float> rings((16 + 3) * static_cast<size_t>(span) * width_);
  std::vector<float> padded((16 + 3) * (static_cast<size_t>(width_) + 2 * most_reach));
  std::vector<const float*> rows((16 + 3) * static_cast<size_t>(span));
  for (int c0 = 0; c0 < 3;) {
    const Channel& ch = channels_[c0];
    int c1 = c0 + 1;
    while (c1 < 3 && channels_[c1].kernel == ch.kernel) ++c1;
    for (int y0 = 0; y0 < height_; y0 += chunk) {
      const int y1 = std::min(y0 + chunk, height_);
      const int first = std::max(0, y0 - ch.reach);
      crew_.run(16 + c1 - c0, [&](int task) {
        const auto own = [&](auto& v, size_t size) { return &v[task * size]; };
        float* const plane = &planes[(task < 16 ? task : 16 + c0 + task - 16) * stride];
        float* const ring = own(rings, static_cast<size_t>(span) * width_);
        float* const in = own(padded, static_cast<size_t>(width_) + 2 * most_reach);
        const float** const row_list = own(rows, static_cast<size_t>(span));
        if (task >= 16) {
          const int c = c0 + task - 16;
          const auto row = [&](int y, float* out) {
            for (int x = 0; x < width_; ++x) out[x] = picture_at(y, x)[c];
          };
          blur_rows(ch.kernel, ch.reach, width_, height_, row, y0, y1, plane, ring, in, row_list);
        } else if (used[task] != 0) {
          const auto row = [&](int y, float* out) {
            const std::uint8_t* drawn = &indices_[static_cast<size_t>(y) * width_];
            for (int x = 0; x < width_; ++x) out[x] = drawn[x] == task ? 1.0f : 0.0f;
          };
          blur_rows(ch.kernel, ch.reach, width_, height_, row, y0, y1, plane, ring, in, row_list);
        }
      });
      const int groups = groups_of_rows(y0, y1);
      std::vector<RefitSums> group_sums(static_cast<size_t>((c1 - c0) * groups));
      std::vector<std::uint16_t> reached(group_sums.size() * width_);
      crew_.run((c1 - c0) * groups, [&](int task) {
        const int c = c0 + task / groups, group = task % groups;
        add_refit_sums(c, used, y0 + group * kRowsPerTask, std::min(y0 + (group + 1) * kRowsPerTask, y1), planes.data(),
                       stride, &planes[(16 + c) * stride], first, &reached[task * static_cast<size_t>(width_)],
                       group_sums[task]);
      });
      for (int c = c0; c < c1; ++c) {
        for (int group = 0; group < groups; ++group) {
          const RefitSums& g = group_sums[(c - c0) * groups + group];
          for (int k = 0; k < 16; ++k) {
            r[c][k] += g.r[k];
            for (int l = k; l < 16; ++l) a[c][k][l] += g.a[k][l];
          }
        }
      }
    }
    c0 = c1;
  }
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 16; ++k) {
      for (int l = 0; l < k; ++l) a[c][k][l] = a[c][l][k];
    }
  }
  // The unblurred terms, added in the pixels' order: a task for each
  // channel.
  crew_.run(3, [&](int c) {
    const Channel& ch = channels_[c];
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const size_t i = static_cast<size_t>(y) * width_ + x;
        const int k = indices_[i];
        // Only where the term is not capped (there it is a constant).
        const double w = weight_at(ch, y, x);
        const float p = picture_at(y, x)[c];
        const double e = shown_[c][k] - p;
        if (w * e * e >= kNoiseCap) continue;
        const double n = shows_at(i) * kNoise[c] * w;
        a[c][k][k] += n;
        r[c][k] += n * p;
      }
    }
  });
  // Solved per channel, a little pull towards the present colours keeping
  // the equations sound; colours no pixel uses keep theirs.
  std::array<std::array<double, 3>, 16> solved;
  for (int k = 0; k < 16; ++k) {
    const std::array<double, 3> o = opponent_of_register(palette_[k]);
    for (int c = 0; c < 3; ++c) solved[k][c] = o[c];
  }
  for (int c = 0; c < 3; ++c) {
    std::array<std::array<double, 17>, 16> m{};
    double trace = 0.0;
    for (int k = 0; k < 16; ++k) trace += a[c][k][k];
    const double pull = 1e-6 * trace / 16.0 + 1e-30;
    for (int k = 0; k < 16; ++k) {
      for (int l = 0; l < 16; ++l) m[k][l] = a[c][k][l];
      m[k][k] += pull;
      m[k][16] = r[c][k] + pull * solved[k][c];
    }
    for (int col = 0; col < 16; ++col) {
      int pivot = col;
      for (int row = col + 1; row < 16; ++row) {
        if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) pivot = row;
      }
      std::swap(m[col], m[pivot]);
      for (int row = col + 1; row < 16; ++row) {
        const double f = m[row][col] / m[col][col];
        for (int j = col; j < 17; ++j) m[row][j] -= f * m[col][j];
      }
    }
    for (int k = 15; k >= 0; --k) {
      double v = m[k][16];
      for (int l = k + 1; l < 16; ++l) v -= m[k][l] * solved[l][c];
      solved[k][c] = v / m[k][k];
    }
  }
  // To register levels: the nearest in linear light, then each colour
  // moved a level at a time while the modelled error falls.
  const FromOpponent& back = from_opponent();
  const Levels& t = levels();
  RegisterPalette out = palette_;
  std::array<std::array<double, 3>, 16> value;
  for (int k = 0; k < 16; ++k) {
    if (used[k] > 0) {
      std::uint8_t level[3];
      for (int ch = 0; ch < 3; ++ch) {
        const double v = back.m[ch][0] * solved[k][0] + back.m[ch][1] * solved[k][1] + back.m[ch][2] * solved[k][2];
        int best = 0;
        for (int l = 1; l < 64; ++l) {
          if (std::fabs(t.shown[l] - v) < std::fabs(t.shown[best] - v)) best = l;
        }
        level[ch] = static_cast<std::uint8_t>(best);
      }
      out[k] = {level[0], level[1], level[2]};
    }
    value[k] = opponent_of_register(out[k]);
  }
  for (int sweep = 0; sweep < 2; ++sweep) {
    for (int k = 0; k < 16; ++k) {
      if (used[k] == 0) continue;
      // The error as a function of colour k alone.
      std::array<double, 3> rest;
      for (int c = 0; c < 3; ++c) {
        rest[c] = -r[c][k];
        for (int l = 0; l < 16; ++l) {
          if (l != k) rest[c] += a[c][k][l] * value[l][c];
        }
      }
      auto cost = [&](const std::array<double, 3>& v) {
        double e = 0.0;
        for (int c = 0; c < 3; ++c) e += a[c][k][k] * v[c] * v[c] + 2.0 * v[c] * rest[c];
        return e;
      };
      RegisterColour best = out[k];
      double least = cost(value[k]);
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dg = -1; dg <= 1; ++dg) {
          for (int db = -1; db <= 1; ++db) {
            const int rr = out[k].red + dr, gg = out[k].green + dg, bb = out[k].blue + db;
            if (rr < 0 || rr > 63 || gg < 0 || gg > 63 || bb < 0 || bb > 63) continue;
            const RegisterColour candidate{static_cast<std::uint8_t>(rr), static_cast<std::uint8_t>(gg),
                                           static_cast<std::uint8_t>(bb)};
            const double e = cost(opponent_of_register(candidate));
            if (e < least) least = e, best = candidate;
          }
        }
      }
      out[k] = best;
      value[k] = opponent_of_register(best);
    }
  }
  return out;
}

}  // namespace bmp16
