// The palette registers from screen colours: the one rule by which the
// palette phase's colours reach the display.
#pragma once

#include "palette/colour.h"
#include "screen/console.h"

namespace bmp16 {

// Registers 0 .. count - 1 from `colours`, each component divided by 4.
inline void load_registers(Console& console, const ScreenColours& colours, int count) {
  for (int i = 0; i < count; ++i) {
    const Colour& c = colours[static_cast<std::size_t>(i)];
    console.set_palette_register(i, register_component(c.red), register_component(c.green), register_component(c.blue));
  }
}

}  // namespace bmp16
