#include "render/blurred_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "palette/difference_form.h"
#include "palette/portable_math.h"

// The hot loops are also built for AVX2 where the compiler and processor
// allow it (chosen when the program starts); the arithmetic is exact, so
// both forms give the same drawing.
// Not under ThreadSanitizer: the clones are chosen by a resolver that runs
// while the program is loaded, before its runtime is ready to watch it.
#if defined(__x86_64__) && defined(BMP16_SIMD_AVX2) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define BMP16_ALSO_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define BMP16_ALSO_AVX2
#endif

namespace bmp16 {
namespace {

// The autocorrelation of a Gaussian of sigma s is a Gaussian of sigma
// s √2: exp(-d² / (4 s²)) at distance d, here in 256ths of its peak, so
// that a weight in two dimensions (the product of two) is in 65536ths.
constexpr int kPeakShift = 16;
// The autocorrelation is cut at 5 pixels (a weight of 6% of its peak; at
// half size, 2 pixels): farther changes move a pixel's best colour little.
constexpr int kReach = 5;
// A change marks the pixels within 2 of it to be visited again: their best
// colours move most. Marking all it reaches gave the same figures on
// bench/quality's pictures for a tenth more work.
constexpr int kMark = 2;
// Each form is scaled so that its largest entry is this: the choice at a
// pixel compares colours under one form only.
constexpr double kFormScale = 1024.0;
// Forms are taken for the mean colour of each block of 4 × 4 pixels, and
// the search visits the pixels block by block.
constexpr int kBlock = 4;
// A pass visits bands of rows: first every other band, then the bands
// between them, each band's blocks in order. A change reaches kReach rows
// up and down, so two bands with one between them never touch the same
// memory, and the bands of one half can be searched at the same time with
// the same result as one after another.
constexpr int kBandRows = 4 * kBlock;
static_assert(kBandRows >= 2 * kReach + 1 && kBandRows >= 2 * kMark + 1, "bands searched together must not overlap");
static_assert(kBandRows % kBlock == 0, "a band is whole blocks");
// The work shared out in groups: rows (blurred_error(), moved_palette();
// start() takes larger groups, each correlating reach_ rows more at both
// ends), blocks and forms.
constexpr int kRowsPerTask = 16;
constexpr int kStartRows = 32;
constexpr int kBlocksPerTask = 1024;
constexpr int kFormsPerTask = 64;

std::vector<int> autocorrelation(int reduction, int reach) {
  const double sigma = 1.5 / reduction;
  std::vector<int> kernel(reach + 1);
  // portable_math's exp: a C library's could round a weight the other way.
  for (int d = 0; d <= reach; ++d) {
    kernel[d] = static_cast<int>(std::lround(256.0 * portable::exp(-d * d / (4.0 * sigma * sigma))));
  }
  return kernel;
}

}  // namespace

BlurredSearch::BlurredSearch(const RgbPicture& picture, int reduction, WorkCrew& crew)
    : picture_(picture),
      crew_(crew),
      reach_(kReach / reduction),
      padded_width_(picture.width + 2 * reach_),
      kernel_(autocorrelation(reduction, reach_)),
      blocks_across_((picture.width + kBlock - 1) / kBlock),
      blocks_down_((picture.height + kBlock - 1) / kBlock),
      block_form_(static_cast<size_t>(blocks_across_) * blocks_down_, -1),
      form_of_colour_(1 << 15, -1) {}

void BlurredSearch::make_forms() {
  // Each new block's colour (its mean, in 5 bits a component), then a form
  // for each colour not seen before, numbered in the order of the blocks:
  // the same numbers however the work is shared.
  const int blocks = static_cast<int>(block_form_.size());
  std::vector<std::int32_t> colour(static_cast<size_t>(blocks), -1);
  crew_.run((blocks + kBlocksPerTask - 1) / kBlocksPerTask, [&](int group) {
    const int end = std::min(blocks, (group + 1) * kBlocksPerTask);
    for (int block = group * kBlocksPerTask; block < end; ++block) {
      if (block_form_[block] >= 0) continue;
      const int x0 = block % blocks_across_ * kBlock, y0 = block / blocks_across_ * kBlock;
      const int x1 = std::min(x0 + kBlock, picture_.width), y1 = std::min(y0 + kBlock, picture_.height);
      int sum[3] = {0, 0, 0};
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          for (int c = 0; c < 3; ++c) sum[c] += picture_.row(y)[3 * x + c];
        }
      }
      const int count = (x1 - x0) * (y1 - y0);
      int bin[3];
      for (int c = 0; c < 3; ++c) bin[c] = sum[c] / count >> 3;
      colour[block] = bin[0] << 10 | bin[1] << 5 | bin[2];
    }
  });
  const size_t first_new = forms_.size();
  for (int block = 0; block < blocks; ++block) {
    if (colour[block] < 0) continue;
    std::int32_t& slot = form_of_colour_[colour[block]];
    if (slot < 0) {
      slot = static_cast<std::int32_t>(forms_.size());
      forms_.emplace_back().colour = colour[block];
    }
    block_form_[block] = slot;
  }
  const int made = static_cast<int>(forms_.size() - first_new);
  crew_.run((made + kFormsPerTask - 1) / kFormsPerTask, [&](int group) {
    const size_t end = std::min(forms_.size(), first_new + static_cast<size_t>(group + 1) * kFormsPerTask);
    for (size_t i = first_new + static_cast<size_t>(group) * kFormsPerTask; i < end; ++i) {
      Form& form = forms_[i];
      const int r = form.colour >> 10, g = form.colour >> 5 & 31, b = form.colour & 31;
      const DifferenceForm f = ciede2000_form(8 * r + 4, 8 * g + 4, 8 * b + 4);
      const double entries[6] = {f.rr, f.gg, f.bb, f.rg, f.rb, f.gb};
      double largest = 0.0;
      for (double e : entries) largest = std::max(largest, std::abs(e));
      for (int k = 0; k < 6; ++k) form.m[k] = largest > 0.0 ? std::round(entries[k] * kFormScale / largest) : 0.0;
      form.scale = largest / kFormScale;
    }
  });
  // Every form ready for the current palette.
  const int forms = static_cast<int>(forms_.size());
  crew_.run((forms + kFormsPerTask - 1) / kFormsPerTask, [&](int group) {
    const int end = std::min(forms, (group + 1) * kFormsPerTask);
    for (int i = group * kFormsPerTask; i < end; ++i) {
      if (!forms_[i].ready) prepare(forms_[i]);
    }
  });
}

// The weights of the shown colours under the form, and for each colour
// the bound below which a pixel keeps it: a quarter of the squared distance
// to the nearest other colour. A pixel whose best colour lies less than
// half that distance from its own has no nearer colour (the form's
// distance obeys the triangle inequality), and needs no search.
void BlurredSearch::prepare(Form& form) const {
  const double* m = form.m;
  auto square = [m](double r, double g, double b) {
    return m[0] * r * r + m[1] * g * g + m[2] * b * b + 2.0 * (m[3] * r * g + m[4] * r * b + m[5] * g * b);
  };
  for (int j = 0; j < 16; ++j) {
    form.weight[j] = square(4 * red_[j], 4 * green_[j], 4 * blue_[j]);
    form.keep[j] = 1e300;
  }
  for (int j = 0; j < 16; ++j) {
    for (int k = j + 1; k < 16; ++k) {
      const double d = square(4 * (red_[k] - red_[j]), 4 * (green_[k] - green_[j]), 4 * (blue_[k] - blue_[j]));
      form.keep[j] = std::min(form.keep[j], d);
      form.keep[k] = std::min(form.keep[k], d);
    }
  }
  form.ready = true;
}

BMP16_ALSO_AVX2 void BlurredSearch::start(const RegisterPalette& palette, std::vector<std::uint8_t> indices) {
  palette_ = palette;
  for (int i = 0; i < 16; ++i) {
    shown_[i] = {shown_component(palette[i].red), shown_component(palette[i].green), shown_component(palette[i].blue)};
    red_[i] = shown_[i][0];
    green_[i] = shown_[i][1];
    blue_[i] = shown_[i][2];
  }
  for (Form& form : forms_) form.ready = false;
  const int span = 2 * reach_ + 1;
  patterns_.assign(static_cast<size_t>(16) * span * span * 3, 0);
  for (int i = 0; i < 16; ++i) {
    std::int32_t* pattern = &patterns_[static_cast<size_t>(i) * span * span * 3];
    for (int dy = -reach_; dy <= reach_; ++dy) {
      for (int dx = -reach_; dx <= reach_; ++dx) {
        for (int c = 0; c < 3; ++c) {
          *pattern++ = kernel_[std::abs(dy)] * kernel_[std::abs(dx)] * shown_[i][c];
        }
      }
    }
  }
  indices_ = std::move(indices);
  const int width = picture_.width, height = picture_.height;
  // The errors correlated along the rows (in floats, exact: every sum is
  // a whole number below 2^24), then down the columns. Rows and columns
  // past the picture's edges count as no error. Each task takes a group of
  // rows and correlates along the rows it needs (its own and reach_ more
  // above and below) in a buffer of its own: a little work twice over at
  // the groups' edges instead of a second copy of the picture's errors.
  const int entries = width * 3;
  const int groups = (height + kStartRows - 1) / kStartRows;
  const size_t margin = static_cast<size_t>(reach_);
  const size_t rows = static_cast<size_t>(height) + 2 * margin;
  const size_t row_entries = static_cast<size_t>(padded_width_) * 3;
  // Written whole by the tasks, its margins included (a change adds into
  // them), so not cleared beforehand: its pages are first touched by the
  // threads that fill them.
  if (!correlation_) correlation_.reset(new std::int32_t[rows * row_entries]);
  crew_.run(groups, [&](int group) {
    const int y0 = group * kStartRows, y1 = std::min(y0 + kStartRows, height);
    std::vector<float> error(row_entries, 0.0f);
    std::vector<float> along(entries);
    // Row y of the picture at row y - y0 + reach_; rows outside it stay 0.
    std::vector<std::int32_t> across(static_cast<size_t>(y1 - y0) * entries + 2 * margin * entries, 0);
    for (int y = std::max(y0 - reach_, 0); y < std::min(y1 + reach_, height); ++y) {
      const std::uint8_t* source = picture_.row(y);
      const std::uint8_t* drawn = &indices_[static_cast<size_t>(y) * width];
      float* e = &error[3 * margin];
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) e[3 * x + c] = static_cast<float>(shown_[drawn[x]][c] - source[3 * x + c]);
      }
      const float k0 = static_cast<float>(kernel_[0]);
      for (int i = 0; i < entries; ++i) along[i] = k0 * e[i];
      for (int d = 1; d <= reach_; ++d) {
        const float k = static_cast<float>(kernel_[d]);
        for (int i = 0; i < entries; ++i) along[i] += k * (e[i - 3 * d] + e[i + 3 * d]);
      }
      std::int32_t* out = &across[static_cast<size_t>(y - y0 + reach_) * entries];
      for (int i = 0; i < entries; ++i) out[i] = static_cast<std::int32_t>(along[i]);
    }
    if (group == 0) std::fill_n(correlation_.get(), margin * row_entries, 0);
    if (group == groups - 1) std::fill_n(correlation_.get() + (rows - margin) * row_entries, margin * row_entries, 0);
    for (int y = y0; y < y1; ++y) {
      std::int32_t* const row = &correlation_[(static_cast<size_t>(y) + margin) * row_entries];
      std::fill_n(row, 3 * margin, 0);
      std::fill_n(row + 3 * margin + entries, 3 * margin, 0);
      std::int32_t* __restrict out = row + 3 * margin;
      const std::int32_t* centre = &across[static_cast<size_t>(y - y0 + reach_) * entries];
      for (int i = 0; i < entries; ++i) out[i] = kernel_[0] * centre[i];
      for (int d = 1; d <= reach_; ++d) {
        const std::int32_t* __restrict above = centre - static_cast<size_t>(d) * entries;
        const std::int32_t* __restrict below = centre + static_cast<size_t>(d) * entries;
        const std::int32_t k = kernel_[d];
        for (int i = 0; i < entries; ++i) out[i] += k * (above[i] + below[i]);
      }
    }
  });
  dirty_.assign(block_form_.size(), 1);
  pending_.assign(static_cast<size_t>(width) * height, 1);
}

BMP16_ALSO_AVX2 void BlurredSearch::change(int x0, int y0, int from, int to) {
  indices_[static_cast<size_t>(y0) * picture_.width + x0] = static_cast<std::uint8_t>(to);
  // The padding takes the parts of the pattern that fall outside the
  // picture, so every row of it is added whole.
  const int span = 2 * reach_ + 1, row_length = 3 * span;
  const std::int32_t* __restrict add = &patterns_[static_cast<size_t>(to) * span * row_length];
  const std::int32_t* __restrict take = &patterns_[static_cast<size_t>(from) * span * row_length];
  for (int dy = 0; dy < span; ++dy) {
    std::int32_t* __restrict out = &correlation_[(static_cast<size_t>(y0 + dy) * padded_width_ + x0) * 3];
    for (int i = 0; i < row_length; ++i) out[i] += add[i] - take[i];
    add += row_length;
    take += row_length;
  }
  const int r = std::min(kMark, reach_);
  const int xlo = std::max(x0 - r, 0), xhi = std::min(x0 + r, picture_.width - 1);
  const int ylo = std::max(y0 - r, 0), yhi = std::min(y0 + r, picture_.height - 1);
  for (int y = ylo; y <= yhi; ++y) {
    std::fill_n(&pending_[static_cast<size_t>(y) * picture_.width + xlo], xhi - xlo + 1, std::uint8_t{1});
  }
  for (int by = ylo / kBlock; by <= yhi / kBlock; ++by) {
    for (int bx = xlo / kBlock; bx <= xhi / kBlock; ++bx) dirty_[static_cast<size_t>(by) * blocks_across_ + bx] = 1;
  }
}

BMP16_ALSO_AVX2 bool BlurredSearch::visit(int x, int y, const Form& form) {
  const int k = indices_[static_cast<size_t>(y) * picture_.width + x];
  const std::int32_t* c = &correlation_[(static_cast<size_t>(y + reach_) * padded_width_ + x + reach_) * 3];
  // The step from the pixel's colour to the colour it would best be, in
  // quarter levels: its share of the error around it (the correlation
  // over the peak weight).
  constexpr int kShift = kPeakShift - 2;
  const double step[3] = {static_cast<double>((c[0] + (1 << (kShift - 1))) >> kShift),
                          static_cast<double>((c[1] + (1 << (kShift - 1))) >> kShift),
                          static_cast<double>((c[2] + (1 << (kShift - 1))) >> kShift)};
  const double* m = form.m;
  const double s0 = m[0] * step[0] + m[3] * step[1] + m[4] * step[2];
  const double s1 = m[3] * step[0] + m[1] * step[1] + m[5] * step[2];
  const double s2 = m[4] * step[0] + m[5] * step[1] + m[2] * step[2];
  if (4.0 * (step[0] * s0 + step[1] * s1 + step[2] * s2) < form.keep[k]) return false;
  // The best colour t = 4 s_k - step; |4 s - t|² under the form, less
  // t's own part, for every colour s.
  const double u0 = 4.0 * (m[0] * red_[k] + m[3] * green_[k] + m[4] * blue_[k]) - s0;
  const double u1 = 4.0 * (m[3] * red_[k] + m[1] * green_[k] + m[5] * blue_[k]) - s1;
  const double u2 = 4.0 * (m[4] * red_[k] + m[5] * green_[k] + m[2] * blue_[k]) - s2;
  std::array<double, 16> distance;
  for (int j = 0; j < 16; ++j) distance[j] = form.weight[j] - 8.0 * (red_[j] * u0 + green_[j] * u1 + blue_[j] * u2);
  // The least distance, halving the candidates each step (vector code).
  std::array<double, 8> half;
  for (int j = 0; j < 8; ++j) half[j] = distance[j + 8] < distance[j] ? distance[j + 8] : distance[j];
  for (int j = 0; j < 4; ++j) half[j] = half[j + 4] < half[j] ? half[j + 4] : half[j];
  for (int j = 0; j < 2; ++j) half[j] = half[j + 2] < half[j] ? half[j + 2] : half[j];
  const double least = half[1] < half[0] ? half[1] : half[0];
  if (distance[k] == least) return false;  // the pixel keeps its colour among equals
  int best = 0;
  while (distance[best] != least) ++best;
  change(x, y, k, best);
  return true;
}

long BlurredSearch::refine_band(int band) {
  long changed = 0;
  const int band_blocks = kBandRows / kBlock;
  const int by_end = std::min((band + 1) * band_blocks, blocks_down_);
  for (int by = band * band_blocks; by < by_end; ++by) {
    for (int bx = 0; bx < blocks_across_; ++bx) {
      const int block = by * blocks_across_ + bx;
      if (!dirty_[block]) continue;
      dirty_[block] = 0;
      const Form& form = forms_[block_form_[block]];
      const int y1 = std::min((by + 1) * kBlock, picture_.height), x1 = std::min((bx + 1) * kBlock, picture_.width);
      for (int y = by * kBlock; y < y1; ++y) {
        std::uint8_t* pending = &pending_[static_cast<size_t>(y) * picture_.width];
        for (int x = bx * kBlock; x < x1; ++x) {
          if (!pending[x]) continue;
          pending[x] = 0;
          changed += visit(x, y, form);
        }
      }
    }
  }
  return changed;
}

long BlurredSearch::refine(int passes) {
  // Every form made and prepared first: the bands then only read them.
  make_forms();
  const int bands = (picture_.height + kBandRows - 1) / kBandRows;
  std::vector<long> changed_in(static_cast<size_t>(bands));
  long changed = 0;
  for (int pass = 0; pass < passes; ++pass) {
    for (int half = 0; half < 2; ++half) {
      crew_.run((bands - half + 1) / 2, [&](int i) { changed_in[2 * i + half] = refine_band(2 * i + half); });
    }
    long changed_now = 0;
    for (long c : changed_in) changed_now += c;
    changed += changed_now;
    if (changed_now == 0) break;
  }
  return changed;
}

double BlurredSearch::blurred_error() {
  // Per form, the sum over its blocks' pixels of e^T M c (e the pixel's
  // error, c its correlation in 64ths, M the whole-number form): whole
  // numbers, then each form's sum scaled back once.
  make_forms();
  const int width = picture_.width, height = picture_.height;
  // Whole numbers: the groups' sums add up to the same total in any order.
  const int groups = (height + kRowsPerTask - 1) / kRowsPerTask;
  std::vector<std::vector<std::int64_t>> group_sums(static_cast<size_t>(groups));
  crew_.run(groups, [&](int group) {
    std::vector<std::int64_t>& sums = group_sums[group];
    sums.assign(forms_.size(), 0);
    const int y_end = std::min((group + 1) * kRowsPerTask, height);
    for (int y = group * kRowsPerTask; y < y_end; ++y) {
      const std::uint8_t* source = picture_.row(y);
      const std::int32_t* c = &correlation_[(static_cast<size_t>(y + reach_) * padded_width_ + reach_) * 3];
      for (int x = 0; x < width; ++x) {
        const int f = block_form_[static_cast<size_t>(y / kBlock) * blocks_across_ + x / kBlock];
        const double* m = forms_[f].m;
        const int k = indices_[static_cast<size_t>(y) * width + x];
        const std::int64_t e0 = shown_[k][0] - source[3 * x], e1 = shown_[k][1] - source[3 * x + 1],
                           e2 = shown_[k][2] - source[3 * x + 2];
        const std::int64_t c0 = c[3 * x] >> 6, c1 = c[3 * x + 1] >> 6, c2 = c[3 * x + 2] >> 6;
        const auto mm = [m](int i) { return static_cast<std::int64_t>(m[i]); };
        sums[f] += e0 * (mm(0) * c0 + mm(3) * c1 + mm(4) * c2) + e1 * (mm(3) * c0 + mm(1) * c1 + mm(5) * c2) +
                   e2 * (mm(4) * c0 + mm(5) * c1 + mm(2) * c2);
      }
    }
  });
  std::vector<std::int64_t> sums(forms_.size(), 0);
  for (const std::vector<std::int64_t>& g : group_sums) {
    for (size_t f = 0; f < sums.size(); ++f) sums[f] += g[f];
  }
  double total = 0.0;
  for (size_t f = 0; f < forms_.size(); ++f) total += static_cast<double>(sums[f]) * forms_[f].scale;
  return total;
}

RegisterPalette BlurredSearch::moved_palette() const {
  const int width = picture_.width, height = picture_.height;
  // The error correlation summed over each colour's pixels, and how much
  // each colour's pixels weigh on one another (the autocorrelation summed
  // over pairs of pixels of the colour; counted at a sample of pixels).
  struct Sums {
    std::array<std::array<std::int64_t, 3>, 16> sum{};
    std::array<std::int64_t, 16> count{}, sampled{}, self{};
  };
  const int groups = (height + kRowsPerTask - 1) / kRowsPerTask;
  std::vector<Sums> group_sums(static_cast<size_t>(groups));
  crew_.run(groups, [&](int group) {
    Sums& g = group_sums[group];
    const int y_end = std::min((group + 1) * kRowsPerTask, height);
    for (int y = group * kRowsPerTask; y < y_end; ++y) {
      const std::int32_t* c = &correlation_[(static_cast<size_t>(y + reach_) * padded_width_ + reach_) * 3];
      for (int x = 0; x < width; ++x) {
        const int k = indices_[static_cast<size_t>(y) * width + x];
        ++g.count[k];
        for (int ch = 0; ch < 3; ++ch) g.sum[k][ch] += c[3 * x + ch];
        if (y % 2 != 0 || (x + y / 2) % 4 != 0) continue;
        ++g.sampled[k];
        const int xlo = std::max(x - reach_, 0), xhi = std::min(x + reach_, width - 1);
        for (int v = std::max(y - reach_, 0); v <= std::min(y + reach_, height - 1); ++v) {
          const std::uint8_t* row = &indices_[static_cast<size_t>(v) * width];
          int along = 0;
          for (int u = xlo; u <= xhi; ++u) along += row[u] == k ? kernel_[std::abs(u - x)] : 0;
          g.self[k] += static_cast<std::int64_t>(along) * kernel_[std::abs(v - y)];
        }
      }
    }
  });
  // Whole numbers: the same totals whatever the order.
  Sums all;
  for (const Sums& g : group_sums) {
    for (int k = 0; k < 16; ++k) {
      for (int ch = 0; ch < 3; ++ch) all.sum[k][ch] += g.sum[k][ch];
      all.count[k] += g.count[k];
      all.sampled[k] += g.sampled[k];
      all.self[k] += g.self[k];
    }
  }
  const auto& sum = all.sum;
  const auto& count = all.count;
  const auto& sampled = all.sampled;
  const auto& self = all.self;
  RegisterPalette out = palette_;
  for (int k = 0; k < 16; ++k) {
    if (count[k] == 0) continue;
    // A colour whose pixels all missed the sample weighs as lone pixels.
    const double weight = sampled[k] > 0 ? static_cast<double>(self[k]) / static_cast<double>(sampled[k]) * static_cast<double>(count[k])
                                         : static_cast<double>(count[k]) * (1 << kPeakShift);
    std::uint8_t moved[3];
    for (int c = 0; c < 3; ++c) {
      const double v = shown_[k][c] - static_cast<double>(sum[k][c]) / weight;
      moved[c] = static_cast<std::uint8_t>(nearest_register_component(static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)))));
    }
    out[k] = {moved[0], moved[1], moved[2]};
  }
  return out;
}

}  // namespace bmp16
