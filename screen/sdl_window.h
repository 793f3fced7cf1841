// The desktop window (SDL2): shows the display through the 16 registers,
// scaled by a whole number and letterboxed, and delivers key presses by the
// rules of KeyPresses. Alt+Enter and F11 switch full screen; closing the
// window ends the run.
//
// Drawing stays live: presents handle the window's events every few
// milliseconds and every look handles them; the picture is redrawn at most
// about 60 times a second, and always before a look waits for a key.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "screen/backend.h"
#include "screen/sdl_keys.h"

namespace bmp16 {

// The whole-number scale the window opens at: the largest at which 640 x 480
// fits into the given area, and at least 1.
int opening_scale(int area_width, int area_height);

// Where the picture goes in a drawable area: the largest whole-number scale
// that fits (at least 1), centred; the rest is black.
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
  void restore() override;

  // The title names the program and, once it is not empty, this file name
  // (read each time the window presents).
  void title_from(const std::string& file_name) { file_name_ = &file_name; }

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

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool sdl_started_ = false;

  KeyPresses keys_;
  bool closed_ = false;
  bool full_screen_ = false;
  int windowed_width_ = kScreenWidth;  // the size to come back to from full screen
  int windowed_height_ = kScreenHeight;

  const Display* display_ = nullptr;  // the display last presented
  bool stale_ = false;                // the window does not show it yet
  std::chrono::steady_clock::time_point last_draw_{};
  std::chrono::steady_clock::time_point last_events_{};
  long frames_drawn_ = 0;

  const std::string* file_name_ = nullptr;
  std::string title_;
};

}  // namespace bmp16
