#include "palette/optimize_palette_8bit.h"

#include <array>
#include <optional>

#include "base/int_width.h"
#include "palette/build_palette.h"
#include "palette/pair_search.h"

namespace bmp16 {
namespace {

// Squares of pixel counts need more than 64 bits in pictures of more than
// about three billion pixels (possible with a large height over a short file).
__extension__ typedef unsigned __int128 Wide;


void show_progress(Progress& con, int r0, std::int64_t row, std::int32_t height, std::int16_t distinct) {
  con.locate(r0 + 1, 1);
  con.print_number(row * 100 / height, false);
  con.print_text("%", true);
  con.locate(r0, 1);
  con.print_text("Counting Colors: ", false);
  con.print_number(distinct, true);
}

}  // namespace

std::int64_t weighted_distance(std::int64_t d, std::int64_t count_sum, std::int64_t largest) {
  // d is at most 195,075 (components 0..255) and a count at most 640 rows of
  // 2^31 - 1 pixels, so the product stays below 2^63.
  const std::int64_t num = d * count_sum;
  std::int64_t q = num / largest;
  const std::int64_t twice_rem = 2 * (num % largest);
  if (twice_rem > largest || (twice_rem == largest && (q & 1) != 0)) ++q;
  return q;
}

MergeWeights merge_weights(std::int64_t best, std::int64_t blend_limit, std::int64_t c1, std::int64_t c2) {
  MergeWeights m{0, 0, 0};
  if (best <= blend_limit) {
    // c * c / 256 never ends in an exact half, so adding 128 rounds it.
    Wide w1 = (static_cast<Wide>(c1) * static_cast<Wide>(c1) + 128) / 256;
    Wide w2 = (static_cast<Wide>(c2) * static_cast<Wide>(c2) + 128) / 256;
    while (w1 > 32767 || w2 > 32767) {
      w1 /= 2;
      w2 /= 2;
    }
    m = {static_cast<std::int64_t>(w1), static_cast<std::int64_t>(w2), static_cast<std::int64_t>(w1 + w2)};
  }
  if (m.sum < 1) m = {1, 0, 1};
  return m;
}

void optimize_palette_8bit(const BitmapHeader& h, RowSource& rows, Progress& con, FileColours& file_palette,
                           ScreenColours& screen_palette) {
  const int n = colour_table_entries(h);
  const std::int32_t width = h.Width;

  // Counting pass.
  std::array<std::int64_t, 256> counts{};
  std::int16_t distinct = 0;
  RowBuffer row;
  rows.seek_pixel_rows();
  const int r0 = con.current_row();
  for (std::int64_t r = 0; r < h.Height; ++r) {
    if (rows.at_end()) {
      // Every row from here on reads as zero bytes: count them at once
      // rather than reading up to two billion empty rows.
      if (counts[0] == 0) show_progress(con, r0, r, h.Height, ++distinct);
      counts[0] += static_cast<std::int64_t>(width) * (h.Height - r);
      break;
    }
    rows.read_row_or_fail(row.data());
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t v = row[static_cast<std::size_t>(x)];
      if (++counts[v] == 1) show_progress(con, r0, r, h.Height, ++distinct);
    }
  }

  std::int64_t largest = 0;
  for (int i = 0; i < n; ++i) largest = std::max(largest, counts[static_cast<std::size_t>(i)]);

  // Merging, in sweeps: between two clearings of the marks every entry takes
  // part in at most one merge.
  std::array<std::int16_t, 256> marks{};
  bool any_marked = false;
  PairDistances distances(file_palette, n);
  while (distinct > 16) {
    con.locate(std::nullopt, 1);
    con.print_text("Colors now: ", false);
    con.print_number(distinct, false);

    std::optional<MergePair> pair = find_merge_pair(distances, counts, marks, n, largest);
    if (!pair) {
      // No two live entries even with fresh marks (the rest of the count
      // comes from indices beyond the colour table): merging cannot go on.
      if (!any_marked) break;
      marks.fill(0);
      any_marked = false;
      continue;
    }
    const std::size_t i = static_cast<std::size_t>(pair->i);
    const std::size_t j = static_cast<std::size_t>(pair->j);
    marks[i] = marks[j] = 1;
    any_marked = true;

    const std::int16_t blend_limit = wrap16((distinct - 16) / 16 + 8);
    MergeWeights m = merge_weights(pair->w, blend_limit, counts[i], counts[j]);
    Colour& a = file_palette[i];
    const Colour& b = file_palette[j];
    auto blend = [&](std::int16_t x, std::int16_t y) { return wrap16((x * m.w1 + y * m.w2) / m.sum); };
    const Colour merged = {blend(a.red, b.red), blend(a.green, b.green), blend(a.blue, b.blue)};
    if (!(merged == a)) {
      a = merged;
      distances.colour_changed(pair->i, file_palette);
    }
    counts[i] += counts[j];
    counts[j] = 0;
    --distinct;
  }

  // Compaction: the survivors in colour-table order.
  std::size_t k = 0;
  for (int i = 0; i < n && k < 16; ++i) {
    if (counts[static_cast<std::size_t>(i)] == 0) continue;
    screen_palette[k++] = file_palette[static_cast<std::size_t>(i)];
  }
  // Fewer than 16 survivors: the rest repeat entry 0, so no colour that the
  // picture lacks can be chosen and every register shows what is assumed.
  for (std::size_t e = k; e < 16; ++e) screen_palette[e] = k == 0 ? Colour{} : screen_palette[0];
}

}  // namespace bmp16
