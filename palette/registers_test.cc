/*
 * Loads 15 of the 16 standard colours into a console on a memory screen and reads the registers
 * back from its display.
 */
#include "palette/registers.h"

#include <gtest/gtest.h>

#include "palette/standard_palette.h"
#include "screen/memory_screen.h"

namespace bmp16 {
namespace {

TEST(LoadRegisters, TheFirstCountRegistersTakeTheColoursDividedBy4) {
  MemoryScreen screen;
  Console con(screen);
  con.set_screen_mode();
  // Read before the load, so the last check compares register 15 with what the mode set left
  // there.
  const Rgb6 default15 = con.display().registers[15];
  load_registers(con, StandardPalette, 15);
  EXPECT_EQ(con.display().registers[6], (Rgb6{32, 32, 0}));
  EXPECT_EQ(con.display().registers[7], (Rgb6{48, 48, 48}));
  EXPECT_EQ(con.display().registers[13], (Rgb6{63, 0, 63}));
  EXPECT_EQ(con.display().registers[14], (Rgb6{63, 63, 0}));  // 255 / 4
  EXPECT_EQ(con.display().registers[15], default15);          // beyond the count: untouched
}

}  // namespace
}  // namespace bmp16
