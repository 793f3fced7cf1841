#include "web/canvas_screen.h"

#include <emscripten.h>

#include "screen/console.h"

namespace bmp16 {
namespace {

// The page's side of the screen is Module.page (web/page.js).

// `why` is the KeyLook of the look that takes it, -1 for keys typed ahead.
EM_JS(int, page_take_key, (int why), { return Module.page.takeKey(why); });
// `text` is the console's 30 rows, one byte a character (ISO-8859-1, as the
// font draws them), '\n' between rows; the cursor's row and column count from 1.
EM_JS(void, page_looking, (int why, const char* text, int text_size, int cursor_row, int cursor_column), {
  Module.page.looking(why, String.fromCharCode.apply(null, HEAPU8.subarray(text, text + text_size)),
                      cursor_row, cursor_column);
});
EM_JS(int, page_restart_requested, (), { return Module.page.restartRequested() ? 1 : 0; });
EM_JS(void, page_show, (const std::uint32_t* rgba), { Module.page.show(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4)); });
// Resolves at the next key press or when a new run is asked for.
EM_ASYNC_JS(void, page_wait_for_input, (), { await Module.page.nextInput(); });

// While the viewer draws without looking at the keyboard, it hands the
// browser its thread at most this often: often enough that the canvas shows
// the picture growing and a key can interrupt a 24-bit picture, rarely
// enough that a 640 x 480 picture is drawn in one go.
constexpr std::chrono::milliseconds kYieldInterval{33};

}  // namespace

void CanvasScreen::draw(const Display& display) {
  // The registers' colours once, then one table look-up per pixel. The
  // canvas takes bytes R, G, B, A in memory order (little-endian words).
  std::uint32_t colours[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) {
    const Rgb6& r = display.registers[static_cast<std::size_t>(i)];
    colours[i] = 0xFF000000u | static_cast<std::uint32_t>(eight_bit_component(r.blue)) << 16 |
                 static_cast<std::uint32_t>(eight_bit_component(r.green)) << 8 | eight_bit_component(r.red);
  }
  for (std::size_t i = 0; i < rgba_.size(); ++i) rgba_[i] = colours[display.pixels[i] & 15];
  page_show(rgba_.data());
  stale_ = false;
}

std::optional<KeyPress> CanvasScreen::look(KeyLook why) {
  for (;;) {
    if (closed()) return std::nullopt;
    const int key = page_take_key(static_cast<int>(why));
    if (key >= 0) return KeyPress{static_cast<char>(key)};
    if (why == KeyLook::kPoll) return std::nullopt;
    if (stale_ && display_ != nullptr) draw(*display_);
    if (before_wait) before_wait();
    tell_looking(why);
    page_wait_for_input();
    last_yield_ = std::chrono::steady_clock::now();
  }
}

void CanvasScreen::tell_looking(KeyLook why) {
  text_.clear();
  int row = 0, column = 0;
  if (console_ != nullptr) {
    for (const std::string& r : console_->text()) {
      text_ += r;
      text_ += '\n';
    }
    text_.pop_back();
    row = console_->cursor_row();
    column = console_->cursor_column();
  }
  page_looking(static_cast<int>(why), text_.data(), static_cast<int>(text_.size()), row, column);
}

void CanvasScreen::take_typed_ahead(std::deque<KeyPress>& pending) {
  for (int key = page_take_key(-1); key >= 0; key = page_take_key(-1)) pending.push_back({static_cast<char>(key)});
}

void CanvasScreen::present(const Display& display) {
  display_ = &display;
  stale_ = true;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_yield_ < kYieldInterval) return;
  draw(display);
  emscripten_sleep(0);
  last_yield_ = std::chrono::steady_clock::now();
}

bool CanvasScreen::closed() const { return page_restart_requested() != 0; }

}  // namespace bmp16
