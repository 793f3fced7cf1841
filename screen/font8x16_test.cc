/*
 * Checks the glyph table that glyph() serves: which codes are blank, which are drawn, how the rows
 * and bits are laid out, and that the upper codes follow Latin-1. The helpers read a glyph as
 * sixteen row bytes, top row first, with bit 7 as the leftmost pixel. The layout tests compare
 * glyphs with each other, mostly against the top and bottom rows of 'x', so they do not depend on
 * exact pixel patterns. The tests share no state and can run in any order.
 */
#include "screen/font8x16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>

namespace bmp16 {
namespace {

bool is_blank(const Glyph& g) {
  return std::all_of(g.begin(), g.end(), [](std::uint8_t row) { return row == 0; });
}

// Column 0 reads bit 7 and column 7 reads bit 0: a row of 0x18 has columns 3 and 4 set. The row
// must be 0 to 15 and the column 0 to 7.
bool pixel(const Glyph& g, int row, int column) {
  return ((g[static_cast<std::size_t>(row)] >> (7 - column)) & 1) != 0;
}

// Gives -1 for a blank glyph, which must not be used as a row index.
int first_drawn_row(const Glyph& g) {
  for (int row = 0; row < 16; ++row) {
    if (g[static_cast<std::size_t>(row)] != 0) return row;
  }
  return -1;
}

int last_drawn_row(const Glyph& g) {
  for (int row = 15; row >= 0; --row) {
    if (g[static_cast<std::size_t>(row)] != 0) return row;
  }
  return -1;
}

// Scans from bit 7 downwards, so 0x18 gives 3; an empty row gives -1.
int leftmost_column(std::uint8_t row) {
  for (int column = 0; column < 8; ++column) {
    if (((row >> (7 - column)) & 1) != 0) return column;
  }
  return -1;
}

// Draws a glyph for failure messages.
std::string picture(const Glyph& g) {
  std::string out;
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 8; ++column) out += pixel(g, row, column) ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST(Font8x16, SpaceAndControlCodesAreBlank) {
  for (int code = 0x00; code <= 0x20; ++code) {
    EXPECT_TRUE(is_blank(glyph(static_cast<unsigned char>(code)))) << "code " << code;
  }
  // 0x7F is DEL, and 0x80 to 0x9F are the control codes of Latin-1's upper half.
  for (int code = 0x7F; code <= 0x9F; ++code) {
    EXPECT_TRUE(is_blank(glyph(static_cast<unsigned char>(code)))) << "code " << code;
  }
  EXPECT_TRUE(is_blank(glyph(0xA0)));  // no-break space
}

TEST(Font8x16, EveryPrintableCharacterIsDrawn) {
  for (int code = 0x21; code <= 0x7E; ++code) {
    EXPECT_FALSE(is_blank(glyph(static_cast<unsigned char>(code)))) << "code " << code;
  }
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
  // not end.
  for (int code = 0xA1; code <= 0xFF; ++code) {
    EXPECT_FALSE(is_blank(glyph(static_cast<unsigned char>(code)))) << "code " << code;
  }
}

TEST(Font8x16, PrintableAsciiGlyphsAreAllDifferent) {
  for (int a = 0x21; a <= 0x7E; ++a) {
    // Starting at a + 1 compares each pair once and keeps a glyph from being compared with itself.
    for (int b = a + 1; b <= 0x7E; ++b) {
      EXPECT_NE(glyph(static_cast<unsigned char>(a)), glyph(static_cast<unsigned char>(b)))
          << "'" << static_cast<char>(a) << "' and '" << static_cast<char>(b) << "'";
    }
  }
}

TEST(Font8x16, VerticalBarIsOneColumnTall) {
  const Glyph& bar = glyph('|');
  const int top = first_drawn_row(bar);
  const int bottom = last_drawn_row(bar);
  // Stops the test on a blank glyph: its -1, cast to size_t below, would be a huge index.
  ASSERT_GE(top, 0) << picture(bar);
  // Both ends count, so a bar from row 2 to row 13 is 12 rows tall.
  EXPECT_GE(bottom - top + 1, 8) << picture(bar);
  const std::uint8_t line = bar[static_cast<std::size_t>(top)];
  // Clearing the lowest set bit leaves 0 only when one bit was set: 0x10 & 0x0F is 0, but 0x18 &
  // 0x17 is 0x10. The top row is known not to be empty.
  EXPECT_EQ(line & (line - 1), 0) << "more than one pixel wide\n" << picture(bar);
  // Each row must equal the top one, so a gap in the bar or a sideways step fails as well.
  for (int row = top; row <= bottom; ++row) {
    EXPECT_EQ(bar[static_cast<std::size_t>(row)], line) << "row " << row << "\n" << picture(bar);
  }
}

TEST(Font8x16, RowsRunTopToBottom) {
  // 'x' spans the x-height and sits on the baseline; '_' is drawn under it,
  // descenders reach below it, and the top bar of 'T' is above it.
  const int baseline = last_drawn_row(glyph('x'));
  // A blank 'x' would give -1, and the "greater than baseline" checks below would then pass for
  // any drawn glyph.
  ASSERT_GT(baseline, 0);
  EXPECT_GT(first_drawn_row(glyph('_')), baseline) << picture(glyph('_'));
  for (char c : std::string("gjpqy")) {
    EXPECT_GT(last_drawn_row(glyph(static_cast<unsigned char>(c))), baseline)
        << c << "\n" << picture(glyph(static_cast<unsigned char>(c)));
  }
  // These letters have no descender and must end exactly on the row where 'x' ends; one row of
  // overshoot fails.
  for (char c : std::string("acemnorsuvwxz")) {
    EXPECT_EQ(last_drawn_row(glyph(static_cast<unsigned char>(c))), baseline)
        << c << "\n" << picture(glyph(static_cast<unsigned char>(c)));
  }
  const Glyph& t = glyph('T');
  const int bar = first_drawn_row(t);
  EXPECT_LT(bar, first_drawn_row(glyph('x')));
  // With the rows upside down, the first drawn row would be the foot of the stem, which has too
  // few pixels to pass.
  EXPECT_GE(std::popcount(t[static_cast<std::size_t>(bar)]), 5) << picture(t);
}

TEST(Font8x16, BitSevenIsTheLeftmostPixel) {
  // 'L' has its upright on the left; '/' starts top right and ends bottom left.
  const Glyph& l = glyph('L');
  // With the bits mirrored, an upright in column 1 would land in column 6 and fail.
  for (int row = first_drawn_row(l); row <= last_drawn_row(l); ++row) {
    EXPECT_LT(leftmost_column(l[static_cast<std::size_t>(row)]), 3)
        << "row " << row << "\n" << picture(l);
  }
  const Glyph& slash = glyph('/');
  // The top end must lie at least three columns to the right of the bottom end: columns 6 and 1
  // pass, since 6 > 1 + 2. A mirrored slash would lean the other way.
  EXPECT_GT(leftmost_column(slash[static_cast<std::size_t>(first_drawn_row(slash))]),
            leftmost_column(slash[static_cast<std::size_t>(last_drawn_row(slash))]) + 2)
      << picture(slash);
}

TEST(Font8x16, LookalikesAreDistinct) {
  EXPECT_NE(glyph('l'), glyph('1'));
  EXPECT_NE(glyph('l'), glyph('I'));
  EXPECT_NE(glyph('l'), glyph('|'));
  EXPECT_NE(glyph('O'), glyph('0'));
}

TEST(Font8x16, UpperHalfIsLatin1) {
  // An accented small letter is its base letter with a mark added above the
  // x-height, so the code must be the Latin-1 one, not a PC code page's.
  struct Pair {
    // Unsigned because values such as 0xE0 do not fit a signed char, and brace initialisation
    // rejects the narrowing.
    unsigned char accented;
    char base;
  };
  const int x_top = first_drawn_row(glyph('x'));
  const int x_bottom = last_drawn_row(glyph('x'));
  for (const Pair& p : {Pair{0xE0, 'a'}, Pair{0xE9, 'e'}, Pair{0xF1, 'n'}, Pair{0xF6, 'o'},
                        Pair{0xFC, 'u'}}) {
    const Glyph& accented = glyph(p.accented);
    const Glyph& base = glyph(static_cast<unsigned char>(p.base));
    // Only the rows that 'x' covers are compared; the mark sits above them.
    for (int row = x_top; row <= x_bottom; ++row) {
      EXPECT_EQ(accented[static_cast<std::size_t>(row)], base[static_cast<std::size_t>(row)])
          << "code " << int{p.accented} << " row " << row << "\n"
          << picture(accented) << "vs '" << p.base << "'\n"
          << picture(base);
    }
    // Without this check, a table that held the plain letter at the accented code would pass.
    EXPECT_LT(first_drawn_row(accented), x_top) << picture(accented);
  }
}

}  // namespace
}  // namespace bmp16
