// A private X server (Xvfb) for the window's end-to-end tests, and what a
// person does at it: look at a window, type with xdotool, close the window.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bmp16::testing {

// A screenshot: 0xRRGGBB per pixel, row-major.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

class VirtualScreen {
 public:
  VirtualScreen() = default;
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // Starts Xvfb with one 1280 x 1024 screen on a display number it picks;
  // false, with the reason, when it cannot start.
  bool start(std::string& why);
  // ":N", for DISPLAY.
  const std::string& display_name() const { return name_; }

  // The top-level window whose title starts with `prefix`, waiting for it
  // up to `limit`; 0 when none appeared.
  Window wait_for_window(const std::string& prefix, std::chrono::milliseconds limit);
  std::string title(Window w);
  bool capture(Window w, Screenshot& out);
  // Gives `w` the keyboard, then runs xdotool with `args` (e.g. "type", "abc").
  bool xdotool(Window w, const std::vector<std::string>& args);
  // Resizes `w` at once, as a person dragging its edge does (no waiting for the program).
  void resize_window(Window w, int width, int height);
  // Asks the window to close, as a window manager does when its close button is clicked.
  void close_window(Window w);
  // Ends the server at once, as a crash does (its clients' connections
  // break); this object's own connection is closed first.
  void kill_server();
  // The whole screen, for captures of what a window covers of it.
  Window root() const { return DefaultRootWindow(x_); }

 private:
  pid_t server_ = 0;
  ::Display* x_ = nullptr;
  std::string name_;
};

// Runs `argv` with DISPLAY set to `display` (none when empty) in directory
// `dir`, stdin from /dev/null stdout and stderr into `output_path` (with
// `stdout_closed`, stdout is closed instead, as by `>&-`); returns its pid.
pid_t spawn_in(const std::string& dir, const std::vector<std::string>& argv, const std::string& display,
               const std::vector<std::string>& extra_env, const std::string& output_path, bool stdout_closed = false);
// The exit status once the process ends within `limit`; -1 when it did not
// (it is then killed) or ended by a signal.
int wait_for_exit(pid_t pid, std::chrono::milliseconds limit);
// True when the process is still running after `limit` (it is left running).
bool still_running_after(pid_t pid, std::chrono::milliseconds limit);

}  // namespace bmp16::testing
