#include "palette/best_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "palette/blurred_difference.h"
#include "palette/colour_difference.h"
#include "render/best_dither.h"

namespace bmp16 {
namespace {

// The histogram keeps 5 bits per component.
constexpr int kBits = 5;
constexpr int kBins = 1 << (3 * kBits);
constexpr int kClusteringRounds = 12;

struct Point {
  std::array<double, 3> rgb;  // mean 8-bit colour of the bin
  std::array<double, 3> lab;
  double weight;
};

std::array<double, 3> lab_of(const std::array<double, 3>& rgb) {
  const Lab lab = srgb_to_lab(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
  return {lab.l, lab.a, lab.b};
}

double distance2(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

std::vector<Point> colour_points(const RgbPicture& picture) {
  std::vector<std::uint32_t> count(kBins);
  std::vector<std::array<std::uint32_t, 3>> sum(kBins);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* p = picture.row(y);
    for (int x = 0; x < picture.width; ++x, p += 3) {
      const int bin = (p[0] >> (8 - kBits)) << (2 * kBits) | (p[1] >> (8 - kBits)) << kBits | p[2] >> (8 - kBits);
      ++count[bin];
      for (int c = 0; c < 3; ++c) sum[bin][c] += p[c];
    }
  }
  std::vector<Point> points;
  for (int bin = 0; bin < kBins; ++bin) {
    if (count[bin] == 0) continue;
    Point point;
    for (int c = 0; c < 3; ++c) point.rgb[c] = static_cast<double>(sum[bin][c]) / count[bin];
    point.lab = lab_of(point.rgb);
    point.weight = count[bin];
    points.push_back(point);
  }
  return points;
}

// Weighted k-means in CIELAB, seeded greedily: each seed is the point that
// most outweighs its distance to the seeds so far (weight × distance²), so
// small clusters far from the rest, the picture's extremes, get a seed too.
// Returns the clusters' mean colours in 8-bit RGB.
std::vector<std::array<double, 3>> cluster(const std::vector<Point>& points) {
  std::vector<std::array<double, 3>> centre;
  std::vector<double> nearest(points.size(), 1e300);
  size_t first = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    if (points[i].weight > points[first].weight) first = i;
  }
  centre.push_back(points[first].lab);
  while (centre.size() < 16 && centre.size() < points.size()) {
    size_t pick = 0;
    double pick_score = -1.0;
    for (size_t i = 0; i < points.size(); ++i) {
      nearest[i] = std::min(nearest[i], distance2(points[i].lab, centre.back()));
      const double score = points[i].weight * nearest[i];
      if (score > pick_score) {
        pick_score = score;
        pick = i;
      }
    }
    if (pick_score <= 0.0) break;
    centre.push_back(points[pick].lab);
  }
  const size_t k = centre.size();
  std::vector<size_t> member(points.size());
  std::vector<std::array<double, 3>> rgb(k);
  for (int round = 0; round < kClusteringRounds; ++round) {
    std::vector<std::array<double, 3>> lab_sum(k, {0, 0, 0}), rgb_sum(k, {0, 0, 0});
    std::vector<double> weight(k, 0.0);
    for (size_t i = 0; i < points.size(); ++i) {
      size_t best = 0;
      double best_d = distance2(points[i].lab, centre[0]);
      for (size_t j = 1; j < k; ++j) {
        const double d = distance2(points[i].lab, centre[j]);
        if (d < best_d) {
          best_d = d;
          best = j;
        }
      }
      weight[best] += points[i].weight;
      for (int c = 0; c < 3; ++c) {
        lab_sum[best][c] += points[i].weight * points[i].lab[c];
        rgb_sum[best][c] += points[i].weight * points[i].rgb[c];
      }
    }
    for (size_t j = 0; j < k; ++j) {
      if (weight[j] == 0.0) continue;  // keeps its place
      for (int c = 0; c < 3; ++c) {
        centre[j][c] = lab_sum[j][c] / weight[j];
        rgb[j][c] = rgb_sum[j][c] / weight[j];
      }
    }
  }
  return rgb;
}

RegisterColour register_colour(const std::array<double, 3>& rgb) {
  auto component = [](double v) {
    return static_cast<std::uint8_t>(nearest_register_component(static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)))));
  };
  return {component(rgb[0]), component(rgb[1]), component(rgb[2])};
}

RegisterPalette from_rgb(const std::vector<std::array<double, 3>>& colours) {
  RegisterPalette palette{};
  for (size_t j = 0; j < colours.size() && j < 16; ++j) palette[j] = register_colour(colours[j]);
  return palette;
}

// The colours pushed away from the picture's mean colour by `factor`: the
// clustering's means lie inside the picture's range, and a dithered picture
// can only mix what lies inside the palette's hull.
std::vector<std::array<double, 3>> spread(const std::vector<std::array<double, 3>>& colours,
                                          const std::array<double, 3>& mean, double factor) {
  std::vector<std::array<double, 3>> out = colours;
  for (auto& c : out) {
    for (int ch = 0; ch < 3; ++ch) c[ch] = std::clamp(mean[ch] + factor * (c[ch] - mean[ch]), 0.0, 255.0);
  }
  return out;
}

// How much each colour of a drawing is used: the count of its pixels and
// the sum of their colours in the picture.
struct Usage {
  std::array<std::array<std::int64_t, 3>, 16> sum{};
  std::array<std::int64_t, 16> count{};
};

Usage usage_of(const RgbPicture& picture, const std::vector<std::uint8_t>& drawing) {
  Usage usage;
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* p = picture.row(y);
    const std::uint8_t* indices = &drawing[static_cast<size_t>(y) * picture.width];
    for (int x = 0; x < picture.width; ++x) {
      ++usage.count[indices[x]];
      for (int c = 0; c < 3; ++c) usage.sum[indices[x]][c] += p[3 * x + c];
    }
  }
  return usage;
}

// Each colour moved to the mean of the pixels drawn in it.
RegisterPalette moved_to_means(const Usage& usage, const RegisterPalette& palette) {
  RegisterPalette out = palette;
  for (int j = 0; j < 16; ++j) {
    if (usage.count[j] == 0) continue;
    std::array<double, 3> mean;
    for (int c = 0; c < 3; ++c) mean[c] = static_cast<double>(usage.sum[j][c]) / static_cast<double>(usage.count[j]);
    out[j] = register_colour(mean);
  }
  return out;
}

// A large area of one colour that no register colour shows exactly is drawn
// in the nearest register colour with the error left over, and that error
// comes out as scattered pixels of some far colour. With a second register
// colour on the other side of the area's colour, the two mix to it with
// hardly any noise. This gives the most used colour such a partner, in the
// place of the least used one.
enum class Partnered { kMostUsed, kMostStray };

RegisterPalette with_partner(const Usage& usage, const RegisterPalette& palette, Partnered which) {
  const auto& sum = usage.sum;
  const auto& count = usage.count;
  int most = 0;
  double most_stray = -1.0;
  std::array<double, 3> partner{};
  for (int j = 0; j < 16; ++j) {
    if (count[j] == 0) continue;
    const int shown[3] = {shown_component(palette[j].red), shown_component(palette[j].green),
                          shown_component(palette[j].blue)};
    std::array<double, 3> reflected;
    double stray = 0.0;
    for (int c = 0; c < 3; ++c) {
      const double mean = static_cast<double>(sum[j][c]) / static_cast<double>(count[j]);
      stray += (mean - shown[c]) * (mean - shown[c]);
      reflected[c] = 2.0 * mean - shown[c];
    }
    // The most used colour that strays at all, or the one whose pixels
    // stray most, counted over all of them.
    stray = which == Partnered::kMostUsed ? (stray > 0.25 ? static_cast<double>(count[j]) : 0.0)
                                          : stray * static_cast<double>(count[j]);
    if (stray > most_stray) {
      most_stray = stray;
      most = j;
      partner = reflected;
    }
  }
  const int least = static_cast<int>(std::min_element(count.begin(), count.end()) - count.begin());
  RegisterPalette out = palette;
  if (least == most) return out;
  out[least] = register_colour(partner);
  return out;
}

// Draws candidate palettes on a picture and keeps the one whose drawing
// comes closest to it.
class Judge {
 public:
  Judge(const RgbPicture& picture, int reduction)
      : picture_(picture), difference_(picture, reduction),
        drawing_(static_cast<size_t>(picture.width) * picture.height) {}

  // True when `candidate` is the best so far; a palette already judged is
  // not drawn again.
  bool operator()(const RegisterPalette& candidate) {
    if (std::find(judged_.begin(), judged_.end(), candidate) != judged_.end()) return false;
    judged_.push_back(candidate);
    draw_best_dither(picture_, candidate, [&](int y, const std::uint8_t* indices, const int*) {
      std::copy(indices, indices + picture_.width, drawing_.begin() + static_cast<long>(y) * picture_.width);
    });
    const double score = difference_.of(drawing_, candidate);
    if (score >= best_score_) return false;
    best_score_ = score;
    best_ = candidate;
    std::swap(best_drawing_, drawing_);
    drawing_.resize(best_drawing_.size());
    return true;
  }

  const RegisterPalette& best() const { return best_; }
  Usage usage() const { return usage_of(picture_, best_drawing_); }

 private:
  RgbPicture picture_;
  BlurredDifference difference_;
  std::vector<std::uint8_t> drawing_, best_drawing_;
  std::vector<RegisterPalette> judged_;
  RegisterPalette best_{};
  double best_score_ = 1e300;
};

// The picture at half its width and height, each pixel the mean of four.
std::vector<std::uint8_t> halved(const RgbPicture& picture) {
  const int width = picture.width / 2, height = picture.height / 2;
  std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* upper = picture.row(2 * y);
    const std::uint8_t* lower = picture.row(2 * y + 1);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int i = 6 * x + c;
        rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<std::uint8_t>((upper[i] + upper[i + 3] + lower[i] + lower[i + 3] + 2) / 4);
      }
    }
  }
  return rgb;
}

}  // namespace

RegisterPalette choose_best_palette(const RgbPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return RegisterPalette{};
  const std::vector<Point> points = colour_points(picture);
  std::array<double, 3> mean{};
  double total = 0.0;
  for (const Point& p : points) {
    total += p.weight;
    for (int c = 0; c < 3; ++c) mean[c] += p.weight * p.rgb[c];
  }
  for (double& m : mean) m /= total;

  // The clusterings are first compared on the picture at half size, a
  // quarter of the work each, and the three best of them again at full
  // size (a picture too small to halve well is used as it is).
  const bool halve = picture.width >= 64 && picture.height >= 64;
  const std::vector<std::uint8_t> small_rgb = halve ? halved(picture) : std::vector<std::uint8_t>{};
  const RgbPicture small = halve ? RgbPicture{small_rgb.data(), picture.width / 2, picture.height / 2} : picture;
  const BlurredDifference small_difference(small, halve ? 2 : 1);
  std::vector<std::uint8_t> small_drawing(static_cast<size_t>(small.width) * small.height);

  // The clustering with each colour weighed by its count, by the count's
  // square root and by its fourth root (rare colours, the picture's extremes
  // among them, weigh more), each spread out from the mean colour by a few
  // factors.
  struct Candidate {
    double score;
    int clustering;
    double factor;
  };
  std::vector<std::vector<std::array<double, 3>>> clusterings;
  std::vector<Candidate> candidates;
  for (double exponent : {1.0, 0.5, 0.25}) {
    std::vector<Point> weighed = points;
    for (Point& p : weighed) p.weight = std::pow(p.weight, exponent);
    clusterings.push_back(cluster(weighed));
    for (double factor : {1.0, 1.3, 1.6}) {
      // Three of the nine never won on bench/quality's photographs: left out.
      if ((exponent == 1.0 && factor == 1.6) || (exponent != 1.0 && factor == 1.0)) continue;
      const RegisterPalette palette = from_rgb(spread(clusterings.back(), mean, factor));
      draw_best_dither(small, palette, [&](int y, const std::uint8_t* indices, const int*) {
        std::copy(indices, indices + small.width, small_drawing.begin() + static_cast<long>(y) * small.width);
      });
      candidates.push_back({small_difference.of(small_drawing, palette), static_cast<int>(clusterings.size()) - 1, factor});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score < b.score; });

  // At full size: the three best, finer spreads around the winner, one
  // round of moving each colour to the mean of its pixels, and partners for
  // colours that their pixels stray from.
  Judge judge(picture, 1);
  const Candidate* winner = &candidates[0];
  for (size_t i = 0; i < 3 && i < candidates.size(); ++i) {
    if (judge(from_rgb(spread(clusterings[candidates[i].clustering], mean, candidates[i].factor)))) winner = &candidates[i];
  }
  for (double factor : {winner->factor - 0.15, winner->factor + 0.15}) {
    judge(from_rgb(spread(clusterings[winner->clustering], mean, factor)));
  }
  judge(moved_to_means(judge.usage(), judge.best()));
  for (int round = 0; round < 3; ++round) {
    const Usage usage = judge.usage();
    const RegisterPalette before = judge.best();
    const bool used = judge(with_partner(usage, before, Partnered::kMostUsed));
    const bool stray = judge(with_partner(usage, before, Partnered::kMostStray));
    if (!used && !stray) break;  // a later round would try the same again
  }
  return judge.best();
}

}  // namespace bmp16
