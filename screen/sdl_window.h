// The desktop window (SDL2): shows the display through the 16 registers,
// scaled by a whole number and letterboxed (scaled down and smoothed in a
// window smaller than the screen), and delivers key presses by the rules of
// KeyPresses. Alt+Enter and F11 switch full screen; closing the window ends
// the run. At the name prompt a blinking text cursor is drawn over the
// picture (never into the display). A run that ended by itself, not by a
// key, leaves the window open on its last screen until a key or a close.
//
// Drawing stays live: presents handle the window's events every few
// milliseconds and every look handles them; the picture is redrawn at most
// about 60 times a second, and always before a look waits for a key.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "screen/backend.h"
#include "screen/sdl_keys.h"
#include "screen/sdl_x11_window_watch.h"

namespace bmp16 {

class Console;

// The whole-number scale the window opens at: the largest at which 640 x 480
// fits into the given area, and at least 1.
int opening_scale(int area_width, int area_height);

// Where the picture goes in a drawable area, centred with the rest black:
// the largest whole-number scale that fits; in an area smaller than 640 x 480,
// the largest size of the screen's shape that fits (at least 1 x 1), so the
// whole screen is always seen.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};
PictureRect fit_picture(int area_width, int area_height);

class SdlWindow : public ScreenBackend {
 public:
  // Opens the window; nothing, with SDL's reason in `error`, when it cannot.
  static std::unique_ptr<SdlWindow> open(std::string& error);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  std::optional<KeyPress> look(KeyLook why) override;
  void take_typed_ahead(std::deque<KeyPress>& pending) override;
  bool interactive() const override { return true; }
  void present(const Display& display) override;
  bool closed() const override { return closed_; }
  // True when the window was closed by another program destroying it, not
  // by the person (the run ended as for a close all the same).
  bool destroyed() const { return x11_watch_.window_gone(); }
  // True when the display itself went away (the X server ended): the run
  // ended as for a close, and the window is left alone from then on.
  bool display_lost() const { return x11_watch_.display_lost(); }
  void restore() override;

  // The title names the program and, once it gives a name, the file shown
  // (asked each time the window draws).
  void title_from(std::function<std::string()> file_name) { file_name_ = std::move(file_name); }
  // Where the name prompt's cursor stands (read each time the window draws).
  void cursor_from(const Console& console) { console_ = &console; }
  // Keys that count as typed before the run starts, oldest first.
  void type_ahead(const std::string& characters);

  // After the run: true when it ended by itself rather than by a key or a
  // close (a refused file), so restore() left the window open on the last
  // screen.
  bool kept_open() const { return kept_open_; }
  // Shows the last screen, its title saying that the program has ended,
  // until a key is pressed or the window is closed; then closes it.
  void wait_until_dismissed();

  bool full_screen() const { return full_screen_; }
  // How many times the picture was drawn into the window.
  long frames_drawn() const { return frames_drawn_; }

 protected:
  SdlWindow() = default;
  // Initialises SDL and opens the window; false with the reason in `error`.
  // SDL's drivers that show nothing (dummy, offscreen) count as no display
  // unless `invisible_ok`.
  bool start(std::string& error, bool invisible_ok);
  // Called each time a look is about to wait for events.
  virtual void about_to_wait() {}

 private:
  void handle_events();
  void toggle_full_screen();
  void update_title();
  void draw();
  void draw_cursor(const PictureRect& r);
  bool cursor_shown() const;
  int ms_to_next_blink() const;
  void close_window();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool sdl_started_ = false;

  KeyPresses keys_;
  X11WindowWatch x11_watch_;  // takes X errors until after SDL_Quit: ends after the destructor's body
  bool closed_ = false;
  bool full_screen_ = false;
  int windowed_width_ = kScreenWidth;  // the size to come back to from full screen
  int windowed_height_ = kScreenHeight;
  // Without a window manager: where the window stood before full screen.
  std::optional<SDL_Rect> unmanaged_windowed_;

  const Display* display_ = nullptr;  // the display last presented
  bool stale_ = false;                // the window does not show it yet
  std::chrono::steady_clock::time_point last_draw_{};
  std::chrono::steady_clock::time_point last_events_{};
  long frames_drawn_ = 0;

  std::function<std::string()> file_name_;
  std::string title_;
  bool ended_ = false;  // the title says that the program has ended

  // The cursor blinks while the name prompt waits for a key; it is shown
  // as each wait starts.
  const Console* console_ = nullptr;
  bool at_name_prompt_ = false;
  std::chrono::steady_clock::time_point blink_start_{};
  bool cursor_drawn_ = false;

  // The key the run last took came from a key wait or a poll: the run may
  // have ended on it.
  bool last_key_could_end_ = false;
  bool kept_open_ = false;
};

}  // namespace bmp16
