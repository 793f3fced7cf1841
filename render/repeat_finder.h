// Finds when the error rows of a diffusion start to repeat.
//
// Past the end of the file every row reads as zero bytes, so every step of
// the diffusion (it diffuses a group of rows at a time) maps the error rows
// through the same function: from some step on they run through a cycle. Once its
// length is known, whole cycles of rows that are drawn below the screen can
// be passed over without changing anything that is drawn after them. The
// search is Brent's: one saved state, compared after every step and replaced
// after 1, 2, 4, 8, ... steps, so it costs one comparison per step and finds
// the cycle within about twice the steps it takes to enter it plus its length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "render/diffusion_rule.h"

namespace bmp16 {

class RepeatFinder {
 public:
  // Call after each step over the same input. Gives the cycle length, in
  // steps, once the error rows hold a state they held that many steps before.
  std::optional<std::int32_t> after_step(const ErrorRows& rows) {
    if (!saved_) {
      saved_ = rows;
      return std::nullopt;
    }
    ++distance_;
    if (same_state(rows, *saved_)) return distance_;
    if (distance_ == span_) {
      saved_ = rows;
      span_ *= 2;
      distance_ = 0;
    }
    return std::nullopt;
  }

 private:
  // Entry -1 is not part of the state: every row sets it to 0 first.
  static bool same_state(const ErrorRows& a, const ErrorRows& b) {
    return std::equal(a.entries.begin() + 1, a.entries.end(), b.entries.begin() + 1);
  }

  std::optional<ErrorRows> saved_;
  std::int32_t span_ = 1;      // steps between two replacements of the saved state
  std::int32_t distance_ = 0;  // steps since the saved state
};

}  // namespace bmp16
