#include "screen/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "screen/console.h"
#include "screen/sdl_x11_placement.h"

namespace bmp16 {
namespace {

constexpr char kProgramName[] = "bmp16";
// At most about 60 pictures a second while the program draws.
constexpr std::chrono::milliseconds kFrameInterval{16};
// Presents come as often as every text line or picture row; the window's
// events are handled at most this often there (looks always handle them).
constexpr std::chrono::milliseconds kEventInterval{4};
// How long a waiting look sleeps before it looks at the window again.
constexpr int kWaitSliceMs = 100;
// The name prompt's cursor: on and off this long each.
constexpr std::chrono::milliseconds kBlinkHalf{265};
// The cursor is the bottom two pixel rows of its 8 x 16 cell.
constexpr int kCursorTop = 14;
constexpr int kCursorColour = 15;
constexpr char kEndedTitle[] = " - ended: any key or closing the window closes it";

// Well-formed UTF-8 (overlong forms and surrogates are not checked: the
// title only needs bytes that SDL takes as UTF-8).
bool valid_utf8(const std::string& s) {
  constexpr std::size_t kInvalid = 9;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t more = c < 0x80 ? 0 : c < 0xC2 ? kInvalid : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF5 ? 3 : kInvalid;
    if (more == kInvalid) return false;
    for (; more > 0; --more) {
      if (++i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

// Window titles are UTF-8. A file's name is bytes: most are UTF-8 already;
// any other is taken as Latin-1, the prompt's own characters.
std::string name_as_utf8(const std::string& s) {
  if (valid_utf8(s)) return s;
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

int opening_scale(int area_width, int area_height) {
  return std::max(1, std::min(area_width / kScreenWidth, area_height / kScreenHeight));
}

PictureRect fit_picture(int area_width, int area_height) {
  PictureRect r;
  if (area_width >= kScreenWidth && area_height >= kScreenHeight) {
    const int scale = opening_scale(area_width, area_height);
    r.width = kScreenWidth * scale;
    r.height = kScreenHeight * scale;
  } else {
    const double scale = std::min(static_cast<double>(area_width) / kScreenWidth,
                                  static_cast<double>(area_height) / kScreenHeight);
    r.width = std::max(1, static_cast<int>(std::lround(kScreenWidth * scale)));
    r.height = std::max(1, static_cast<int>(std::lround(kScreenHeight * scale)));
  }
  r.x = (area_width - r.width) / 2;
  r.y = (area_height - r.height) / 2;
  return r;
}

std::unique_ptr<SdlWindow> SdlWindow::open(std::string& error) {
  std::unique_ptr<SdlWindow> w(new SdlWindow);
  if (!w->start(error, false)) return nullptr;
  return w;
}

bool SdlWindow::start(std::string& error, bool invisible_ok) {
  // Ctrl+C in the terminal arrives as a quit event, the same as closing the window.
  // SDL_Quit also after a failed SDL_Init: it releases what the attempt set up.
  sdl_started_ = true;
  x11_watch_.take_errors();  // before SDL_Init, which keeps the handler it finds
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // When no display answers, SDL falls back to drivers that show nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool invisible = driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  if (invisible && !invisible_ok) {
    error = std::string("no display answered; SDL found only its '") + (driver ? driver : "?") + "' video driver";
    return false;
  }

  int scale = 1;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) scale = opening_scale(usable.w, usable.h);
  window_ = SDL_CreateWindow(kProgramName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                             kScreenHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ != nullptr) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
  }
  if (texture_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_ShowWindow(window_);
  x11_watch_.start(window_);
  // With the frame on, the window must still fit the desktop.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (scale > 1 && SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
    int fitting = opening_scale(usable.w - left - right, usable.h - top - bottom);
    if (fitting < scale) SDL_SetWindowSize(window_, kScreenWidth * fitting, kScreenHeight * fitting);
  }
  SDL_RaiseWindow(window_);
  SDL_StartTextInput();
  return true;
}

SdlWindow::~SdlWindow() {
  // A lost display is not asked anything more: closing would wait on it.
  if (display_lost()) return;
  close_window();
  // SDL_Quit closes SDL's X connections with the watch's handler of errors
  // in place (it was there before SDL_Init): what they still asked of the
  // window is answered with errors that the watch takes.
  if (sdl_started_) SDL_Quit();
}

void SdlWindow::restore() {
  // A run that ended by itself (a refused file ends without a key) leaves
  // its message on the screen: the window stays until the person has seen it.
  if (window_ != nullptr && !closed_ && !last_key_could_end_) {
    kept_open_ = true;
    return;
  }
  close_window();
}

void SdlWindow::close_window() {
  if (display_lost()) {
    window_ = nullptr;  // what SDL holds of it goes with the process
    return;
  }
  if (window_ != nullptr) x11_watch_.closing();
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  display_ = nullptr;
}

void SdlWindow::handle_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ||
        x11_watch_.window_gone(e)) {
      closed_ = true;
    } else if (e.type == SDL_WINDOWEVENT) {
      stale_ = true;  // exposed, resized, restored: draw again
    } else if (keys_.handle(e)) {
      toggle_full_screen();
    }
  }
  if (x11_watch_.window_gone() || x11_watch_.display_lost()) closed_ = true;  // an X error said so
}

void SdlWindow::toggle_full_screen() {
  if (window_ == nullptr) return;
  full_screen_ = !full_screen_;
  if (full_screen_) {
    SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
    unmanaged_windowed_ = x11_unmanaged_geometry(window_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    // No window manager carries the request out: the window covers the
    // screen it is on by itself, as SDL already believes it does.
    SDL_Rect screen{};
    if (unmanaged_windowed_ && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) == 0) {
      x11_place_window(window_, screen);
    }
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    // Back at the size it had: not every desktop restores it (X without a
    // window manager leaves SDL believing in the full-screen size).
    SDL_SetWindowSize(window_, windowed_width_, windowed_height_);
    if (unmanaged_windowed_) x11_place_window(window_, *unmanaged_windowed_);
    unmanaged_windowed_.reset();
  }
  stale_ = true;
}

void SdlWindow::type_ahead(const std::string& characters) {
  for (char c : characters) keys_.ready().push_back(KeyPress{c});
}

bool SdlWindow::cursor_shown() const {
  if (!at_name_prompt_ || console_ == nullptr) return false;
  const auto since = std::chrono::steady_clock::now() - blink_start_;
  return (since / kBlinkHalf) % 2 == 0;
}

int SdlWindow::ms_to_next_blink() const {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - blink_start_);
  return static_cast<int>(kBlinkHalf.count() - since.count() % kBlinkHalf.count()) + 1;
}

std::optional<KeyPress> SdlWindow::look(KeyLook why) {
  if (why == KeyLook::kLine && !at_name_prompt_) {
    at_name_prompt_ = true;  // the cursor shows at once, at its new place
    blink_start_ = std::chrono::steady_clock::now();
    stale_ = true;
  }
  for (;;) {
    handle_events();
    if (closed_ || window_ == nullptr) return std::nullopt;
    std::deque<KeyPress>& ready = keys_.ready();
    if (!ready.empty()) {
      KeyPress k = ready.front();
      ready.pop_front();
      at_name_prompt_ = false;
      last_key_could_end_ = why == KeyLook::kWait || why == KeyLook::kPoll;
      return k;
    }
    if (why == KeyLook::kPoll) return std::nullopt;
    if (cursor_shown() != cursor_drawn_) stale_ = true;
    if (stale_) draw();
    about_to_wait();
    SDL_WaitEventTimeout(nullptr, at_name_prompt_ ? std::min(kWaitSliceMs, ms_to_next_blink()) : kWaitSliceMs);
  }
}

void SdlWindow::take_typed_ahead(std::deque<KeyPress>& pending) {
  handle_events();
  std::deque<KeyPress>& ready = keys_.ready();
  pending.insert(pending.end(), ready.begin(), ready.end());
  ready.clear();
}

void SdlWindow::present(const Display& display) {
  display_ = &display;
  stale_ = true;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_events_ >= kEventInterval) {
    handle_events();
    last_events_ = now;
  }
  if (now - last_draw_ >= kFrameInterval) draw();
}

void SdlWindow::wait_until_dismissed() {
  if (!kept_open_) return;
  ended_ = true;
  stale_ = true;
  keys_.ready().clear();  // only a key pressed from now on closes it
  for (;;) {
    handle_events();
    if (closed_ || window_ == nullptr || !keys_.ready().empty()) break;
    if (stale_) draw();
    about_to_wait();
    SDL_WaitEventTimeout(nullptr, kWaitSliceMs);
  }
  kept_open_ = false;
  close_window();
}

void SdlWindow::update_title() {
  std::string title = kProgramName;
  const std::string name = file_name_ ? file_name_() : std::string();
  if (!name.empty()) title += " - " + name_as_utf8(name);
  if (ended_) title += kEndedTitle;
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title_.c_str());
}

void SdlWindow::draw_cursor(const PictureRect& r) {
  cursor_drawn_ = cursor_shown();
  if (!cursor_drawn_) return;
  const int column = std::min(console_->cursor_column(), kTextColumns);
  const int row = console_->cursor_row();
  // The cell's place on the screen, then in the window at the picture's scale.
  const int x0 = (column - 1) * kCellWidth, x1 = x0 + kCellWidth;
  const int y0 = (row - 1) * kCellHeight + kCursorTop, y1 = row * kCellHeight;
  auto across = [&](int x) { return r.x + static_cast<int>(std::lround(static_cast<double>(x) * r.width / kScreenWidth)); };
  auto down = [&](int y) { return r.y + static_cast<int>(std::lround(static_cast<double>(y) * r.height / kScreenHeight)); };
  SDL_Rect cell{across(x0), down(y0), std::max(1, across(x1) - across(x0)), std::max(1, down(y1) - down(y0))};
  const Rgb6& c = display_->registers[kCursorColour];
  SDL_SetRenderDrawColor(renderer_, eight_bit_component(c.red), eight_bit_component(c.green), eight_bit_component(c.blue), 255);
  SDL_RenderFillRect(renderer_, &cell);
}

void SdlWindow::draw() {
  if (display_ == nullptr || window_ == nullptr) return;
  update_title();

  // The registers' colours once, then one table look-up per pixel.
  std::uint32_t colours[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) {
    const Rgb6& r = display_->registers[static_cast<std::size_t>(i)];
    colours[i] = 0xFF000000u | static_cast<std::uint32_t>(eight_bit_component(r.red)) << 16 |
                 static_cast<std::uint32_t>(eight_bit_component(r.green)) << 8 | eight_bit_component(r.blue);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
      const std::uint8_t* in = &display_->pixels[static_cast<std::size_t>(y * kScreenWidth)];
      for (int x = 0; x < kScreenWidth; ++x) out[x] = colours[in[x] & 15];
    }
    SDL_UnlockTexture(texture_);
  }

  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  PictureRect r = fit_picture(w, h);
  // Whole-number scales stay sharp; a smaller picture is smoothed, or its
  // text rows would lose pixel rows.
  SDL_SetTextureScaleMode(texture_, r.width < kScreenWidth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_Rect target{r.x, r.y, r.width, r.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  draw_cursor(r);
  SDL_RenderPresent(renderer_);

  stale_ = false;
  last_draw_ = std::chrono::steady_clock::now();
  ++frames_drawn_;
}

}  // namespace bmp16
