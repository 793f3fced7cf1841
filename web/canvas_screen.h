// The page's screen: the display drawn on a <canvas>, key presses from the
// page's keyboard handler (web/page.js), one run after another.
//
// The viewer runs on the browser's only thread. A look that waits hands the
// thread back to the browser until a key arrives (ASYNCIFY); so does a long
// stretch of drawing from time to time, so that the canvas shows the picture
// growing and keys typed meanwhile reach the next poll. Keys typed while the
// viewer is busy queue up in the page and wait their turn, oldest first.
// When a run ends, the canvas keeps its last screen (the page says beside it
// how the run ended); one screen serves one run.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "screen/backend.h"

namespace bmp16 {

class Console;

class CanvasScreen : public ScreenBackend {
 public:
  std::optional<KeyPress> look(KeyLook why) override;
  void take_typed_ahead(std::deque<KeyPress>& pending) override;
  bool interactive() const override { return true; }
  void present(const Display& display) override;
  // True once the page asked for a new run (start again, a file added): the
  // run ends at once.
  bool closed() const override;

  // Draws the display on the canvas now.
  void draw(const Display& display);

  // The console whose text and cursor the page is told of at each look that
  // waits: it mirrors the text for screen readers and draws the name
  // prompt's cursor over the canvas (not on it, so it is in no saved picture).
  void watch(const Console& console) { console_ = &console; }
  // Called before each look that waits, before the page is told of it.
  std::function<void()> before_wait;

 private:
  void tell_looking(KeyLook why);

  const Console* console_ = nullptr;
  std::string text_;  // the console's rows, '\n' between them, as last told
  const Display* display_ = nullptr;  // the display last presented
  bool stale_ = false;                // the canvas does not show it yet
  std::chrono::steady_clock::time_point last_yield_ = std::chrono::steady_clock::now();
  std::array<std::uint32_t, kScreenWidth * kScreenHeight> rgba_{};
};

}  // namespace bmp16
