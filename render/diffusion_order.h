// The order in which error diffusion visits the pixels, written once over
// any per-pixel step: the plain one below (the rule of diffusion_rule.h)
// and the vector kernel of error_diffusion_avx2.cc.
//
// Rows are diffused several at a time, as a wavefront: row j of a group (0
// is the lowest, drawn first) runs kUpperLag * j pixels behind row 0. Pixel
// x of a row needs only pixels up to x + 1 of the row below it, so the
// rows' chains of carries run side by side, two rows to a vector step,
// instead of one after the other. The single error row per channel is
// shared exactly as in one-row order: a row's pixel x reads entry x, which
// the row below finished two steps before and no longer changes, and
// touches entries x and x - 1, which the row below no longer reads.
//
// What anyone can see stays in one-row order: the lowest row is drawn and
// presented first; then, for each further row of the group, a key is looked
// for, a failed read of that row reported, and the row drawn and presented.
// Reading the later rows early is invisible, and a run that ends before one
// of them never shows it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/int_width.h"
#include "base/progress.h"
#include "bitmap/row_source.h"
#include "render/diffusion_rule.h"
#include "render/repeat_finder.h"
#include "render/row_loop.h"

namespace bmp16 {

// How many pixels a row runs behind the row below it. Pixel x of a row
// needs entry x, which the row below finishes at its pixel x + 1; three
// pixels behind, that entry was stored a whole step earlier, so no step
// waits on a store just before it, only on its own carry (two pixels
// behind, the wait for the store slows a vector step down).
constexpr int kUpperLag = 3;

// Rows per group: two vector steps of two rows each, whose chains of
// carries overlap (see docs/performance.md for what groups of two gave).
constexpr int kGroupRows = 4;

// The per-pixel step as the row order uses it: step(rows, carry, x, source)
// diffuses pixel x and gives its colour, with the carry in `CarryState`.
// step_pair(rows, carries, x, source, lower_row, upper_row) diffuses pixel x
// of the lower row and pixel x - kUpperLag of the upper row, x - kUpperLag
// >= 1, with the carries of both rows in `PairCarry` (join and split
// convert). This one is the rule itself, pixel after pixel.
template <Bleeding kBleeding, typename Nearest>
struct PlainStep {
  using CarryState = Carry;
  struct PairCarry {
    Carry lower, upper;
  };
  const ScreenColours& palette;
  Nearest nearest;
  std::int16_t step(ErrorRows& rows, Carry& carry, int x, const Colour& source) const {
    return diffuse_step<kBleeding>(rows, carry, x, source, palette, nearest);
  }
  void join(const Carry& lower, const Carry& upper, PairCarry& both) const { both = {lower, upper}; }
  void split(const PairCarry& both, Carry& lower, Carry& upper) const {
    lower = both.lower;
    upper = both.upper;
  }
  template <typename Source>
  std::array<std::int16_t, 2> step_pair(ErrorRows& rows, PairCarry& both, int x, const Source& source,
                                        const std::uint8_t* lower_row, const std::uint8_t* upper_row) const {
    return {step(rows, both.lower, x, source(lower_row, x)),
            step(rows, both.upper, x - kUpperLag, source(upper_row, x - kUpperLag))};
  }
};

// One diffusion of a picture: where its rows come from and go, and which
// rows and columns it covers.
struct DiffusionRun {
  RowSource& rows;
  Progress& progress;
  std::int16_t first_row;  // the y of the bottom row of the file
  std::int16_t last;       // the last column
  bool key_check;          // 24-bit pictures: a pending key ends the run before each row
};

// The rows of a group: the file's rows, read ahead, and their colours.
struct GroupRows {
  std::array<RowBuffer, kGroupRows> file_rows;
  std::array<std::array<std::uint8_t, kPictureWidth>, kGroupRows> colours;
};

// Past the end of the file every group of rows is the same group of zero
// rows, so the error rows run into a cycle (RepeatFinder). When the group of
// `rows` rows drawn from y down has taken them once round a cycle of `cycle`
// groups, the groups still to come wholly below the screen (from y - rows
// down to row 480) are passed over in whole cycles, each row with its key
// check; the rows after them are the same as if they had been diffused.
// Gives the y of the last group passed over (y itself when there is none).
inline std::int16_t pass_over_cycles(DiffusionRun& run, std::int16_t y, int rows, std::int32_t cycle) {
  const std::int32_t groups_below = (y - (kScreenHeight - 1) - rows) / rows;
  const std::int32_t skipped = groups_below / cycle * cycle;
  if (run.key_check) {
    for (std::int32_t i = 0; i < rows * skipped; ++i) run.progress.stop_on_key();
  }
  return wrap16(y - rows * skipped);
}

// Diffuses and draws rows y down to y - kRows + 1.
template <int kRows, typename Step, typename Source>
void diffuse_group(DiffusionRun& run, ErrorRows& rows, std::int16_t y, const Source& source, const Step& step,
                   GroupRows& group) {
  const int last = run.last;
  const std::uint8_t* file_row[kRows];
  bool read[kRows];
  for (int j = 0; j < kRows; ++j) {
    std::uint8_t* buffer = group.file_rows[static_cast<std::size_t>(j)].data();
    file_row[j] = buffer;
    if (j == 0) {
      run.rows.read_row_or_fail(buffer);
      read[j] = true;
    } else {
      read[j] = run.rows.read_row(buffer);
    }
  }

  typename Step::CarryState carry[kRows]{};
  const auto draw = [&group](int j, int x, std::int16_t k) {
    group.colours[static_cast<std::size_t>(j)][static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(k);
  };
  // Column c of the wavefront: pixel c - kUpperLag * j of each row j that has it.
  const auto column = [&](int c) {
    for (int j = 0; j < kRows; ++j) {
      const int x = c - kUpperLag * j;
      if (x < 0 || x > last) continue;
      if (x == 0) {
        for (int ch = 0; ch < 3; ++ch) rows.at(ch, -1) = 0;  // every row starts afresh
      }
      draw(j, x, step.step(rows, carry[j], x, source(file_row[j], x)));
    }
  };
  // From column `full` on every row is under way (the last row began just
  // before), up to column `last`, where the first row ends.
  constexpr int full = kUpperLag * (kRows - 1) + 1;
  int c = 0;
  for (; c < full && c <= last + full - 1; ++c) column(c);
  if constexpr (kRows == 1) {
    for (; c <= last; ++c) draw(0, c, step.step(rows, carry[0], c, source(file_row[0], c)));
  } else {
    typename Step::PairCarry pairs[kRows / 2];
    for (int j = 0; j < kRows; j += 2) step.join(carry[j], carry[j + 1], pairs[j / 2]);
    for (; c <= last; ++c) {
      for (int j = 0; j < kRows; j += 2) {
        const int x = c - kUpperLag * j;
        const std::array<std::int16_t, 2> k =
            step.step_pair(rows, pairs[j / 2], x, source, file_row[j], file_row[j + 1]);
        draw(j, x, k[0]);
        draw(j + 1, x - kUpperLag, k[1]);
      }
    }
    for (int j = 0; j < kRows; j += 2) step.split(pairs[j / 2], carry[j], carry[j + 1]);
  }
  for (; c <= last + full - 1; ++c) column(c);

  for (int j = 0; j < kRows; ++j) {
    if (j > 0) {
      if (run.key_check) run.progress.stop_on_key();
      if (!read[j]) run.rows.fail_row_read();
    }
    run.progress.draw_row(y - j, group.colours[static_cast<std::size_t>(j)].data(), last + 1);
  }
}

// Diffuses and draws the rows from run.first_row up to y = 1 (the top
// screen row is never drawn), with `source(row, x)` giving the colour of
// pixel x of a row of the file; the file stands at the pixel rows.
template <typename Step, typename Source>
void diffuse_rows(DiffusionRun& run, const Source& source, const Step& step_tables) {
  // A local copy stays in registers; through the reference its tables would
  // be loaded again after every byte the loop stores.
  const Step step = step_tables;
  ErrorRows rows;  // every entry 0
  GroupRows group;

  RepeatFinder repeats;
  bool passed_over = false;

  for (std::int16_t y = run.first_row; y >= 1;) {
    if (run.key_check) run.progress.stop_on_key();
    const bool zero_rows = run.rows.at_end();  // every row of the group reads as zero bytes only
    // Whole groups while the rows last; the last one to three rows in
    // groups of two and one.
    int rows_in_group = 1;
    if (y >= kGroupRows) {
      rows_in_group = kGroupRows;
      diffuse_group<kGroupRows>(run, rows, y, source, step, group);
    } else if (y >= 2) {
      rows_in_group = 2;
      diffuse_group<2>(run, rows, y, source, step, group);
    } else {
      diffuse_group<1>(run, rows, y, source, step, group);
    }
    // Only whole groups enter the search, and only below the screen.
    if (rows_in_group == kGroupRows && zero_rows && !passed_over &&
        below_screen(static_cast<std::int16_t>(y - rows_in_group + 1))) {
      if (std::optional<std::int32_t> cycle = repeats.after_step(rows)) {
        y = pass_over_cycles(run, y, rows_in_group, *cycle);
        passed_over = true;
      }
    }
    y = static_cast<std::int16_t>(y - rows_in_group);
  }
}

}  // namespace bmp16
