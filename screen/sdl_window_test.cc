// The window's key rules and endings, on SDL's dummy video driver (CTest sets
// SDL_VIDEODRIVER=dummy) with key events injected as SDL would deliver them.
#include "screen/sdl_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "screen/console.h"
#include "screen/run_end.h"

namespace bmp16 {
namespace {

// Stands in for the person at the keyboard: the window calls about_to_wait() when a look finds
// nothing to return, and the override pushes the events that let the wait end.
class TestWindow : public SdlWindow {
 public:
  static std::unique_ptr<TestWindow> make() {
    std::unique_ptr<TestWindow> w(new TestWindow);
    std::string error;
    // ADD_FAILURE, because the ASSERT macros return without a value and do not compile in a
    // function that returns one; the caller still gets the window.
    if (!w->start(error, true)) ADD_FAILURE() << "the window did not open: " << error;
    return w;
  }
  // Runs once, the next time a look is about to wait: the events a person
  // makes while the program waits.
  std::function<void()> while_waiting;
  // Counted on each call of about_to_wait(), callback or not, so 0 means that the keys were
  // already pending.
  int waits = 0;

 private:
  TestWindow() = default;
  void about_to_wait() override {
    ++waits;
    if (!while_waiting) return;
    // Taken out and cleared before it runs, so a further wait cannot push the same events twice. A
    // moved-from std::function has an unspecified value, hence the explicit nullptr.
    std::function<void()> f = std::move(while_waiting);
    while_waiting = nullptr;
    f();
  }
};

SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  // SDLK_F11 is its scancode with the mask bit set, so the test below can recover the position;
  // SDLK_a is plain 'a' and leaves the scancode 0.
  e.key.keysym.sym = sym;
  // Keys named by their position carry it; the others' position does not matter here.
  if ((sym & SDLK_SCANCODE_MASK) != 0) e.key.keysym.scancode = static_cast<SDL_Scancode>(sym & ~SDLK_SCANCODE_MASK);
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) { return key_event(SDL_KEYDOWN, sym, mod); }
SDL_Event repeat(SDL_Keycode sym) { return key_event(SDL_KEYDOWN, sym, KMOD_NONE, true); }
SDL_Event up(SDL_Keycode sym) { return key_event(SDL_KEYUP, sym); }
SDL_Event text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the array holds; the zeroed event supplies the terminator.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}
SDL_Event quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

using Events = std::vector<SDL_Event>;

// The loop copies each event because SDL_PushEvent takes a pointer to non-const. A failed ASSERT
// leaves only this function, and the calling test goes on.
void push(const Events& events) {
  for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// A key that types `typed`: down, its text, up.
Events type_key(SDL_Keycode sym, const char* typed) { return {down(sym), text(typed), up(sym)}; }
Events tap(SDL_Keycode sym) { return {down(sym), up(sym)}; }
Events join(std::initializer_list<Events> parts) {
  Events all;
  for (const Events& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A press without a character adds a NUL byte, so the length of the result is the number of
// presses taken.
std::string characters(SdlWindow& w) {
  std::deque<KeyPress> pending;
  w.take_typed_ahead(pending);
  std::string s;
  for (KeyPress k : pending) s.push_back(k.character);
  return s;
}

TEST(WindowKeys, OnePhysicalPressIsOneKey) {
  struct Case {
    const char* what;
    Events events;
    std::string keys;
  };
  // A press of 0 is written std::string(1, '\0'), since the literal "\0" would convert to an empty
  // string and mean no key at all.
  const std::vector<Case> cases = {
      {"a letter", type_key(SDLK_a, "a"), "a"},
      {"Shift+A is one key", join({{down(SDLK_LSHIFT)}, type_key(SDLK_a, "A"), {up(SDLK_LSHIFT)}}), "A"},
      {"the layout's character, not the key's name", type_key(SDLK_q, "a"), "a"},
      {"a Latin-1 letter", type_key(SDLK_e, "\xC3\xA9"), "\xE9"},
      {"a character beyond Latin-1 is a press of 0", type_key(SDLK_e, "\xE2\x82\xAC"), std::string(1, '\0')},
      {"Enter, Backspace, Esc", join({tap(SDLK_RETURN), tap(SDLK_BACKSPACE), tap(SDLK_ESCAPE), tap(SDLK_KP_ENTER)}),
       "\r\b\x1b\r"},
      {"keys without a character give 0", join({tap(SDLK_LEFT), tap(SDLK_F1), tap(SDLK_PAGEDOWN)}),
       std::string(3, '\0')},
      {"Shift alone counts", tap(SDLK_RSHIFT), std::string(1, '\0')},
      {"Ctrl+C types nothing and is one key", join({{down(SDLK_LCTRL)}, tap(SDLK_c), {up(SDLK_LCTRL)}}),
       std::string(1, '\0')},
      {"a held key repeats nothing",
       {down(SDLK_a), text("a"), repeat(SDLK_a), text("a"), repeat(SDLK_a), text("a"), up(SDLK_a)}, "a"},
      {"text of its own types nothing", {text("z")}, ""},
      {"the keypad types its digits", type_key(SDLK_KP_5, "5"), "5"},
      {"Alt+Enter and F11 are the window's own",
       join({{down(SDLK_LALT), down(SDLK_RETURN, KMOD_LALT), up(SDLK_RETURN), up(SDLK_LALT)}, tap(SDLK_F11)}), ""},
  };
  for (const Case& c : cases) {
    // A new window for each case, so that no pending key or full-screen state carries over from
    // the one before.
    std::unique_ptr<TestWindow> w = TestWindow::make();
    push(c.events);
    EXPECT_EQ(characters(*w), c.keys) << c.what;
  }
}

TEST(WindowKeys, AltEnterAndF11SwitchFullScreen) {
  std::unique_ptr<TestWindow> w = TestWindow::make();
  push({down(SDLK_LALT), down(SDLK_RETURN, KMOD_LALT), up(SDLK_RETURN), up(SDLK_LALT)});
  // Pushed events only sit in SDL's queue; this call makes the window take them, so it must come
  // before full_screen() is read.
  EXPECT_EQ(characters(*w), "");
  EXPECT_TRUE(w->full_screen());
  push(tap(SDLK_F11));
  EXPECT_EQ(characters(*w), "");
  EXPECT_FALSE(w->full_screen());
}

TEST(WindowKeys, KeysTypedWhileBusyWaitInOrder) {
  std::unique_ptr<TestWindow> w = TestWindow::make();
  Console con(*w);
  con.set_screen_mode();
  push(join({type_key(SDLK_x, "x"), tap(SDLK_UP), type_key(SDLK_y, "y"), tap(SDLK_RETURN)}));
  EXPECT_EQ(con.read_key(), 'x');
  // The Up key: poll_key() returns one NUL byte for a key without a character, and an empty string
  // only when no key is pending.
  EXPECT_EQ(con.poll_key(), std::string(1, '\0'));
  EXPECT_EQ(con.read_key(), 'y');
  EXPECT_EQ(con.poll_key(), "\r");
  EXPECT_EQ(con.poll_key(), "");
  EXPECT_EQ(w->waits, 0);  // every key was there already
}

TEST(WindowKeys, ReadLineEditsWithBackspace) {
  std::unique_ptr<TestWindow> w = TestWindow::make();
  Console con(*w);
  con.set_screen_mode();
  push(join({type_key(SDLK_a, "a"), type_key(SDLK_b, "b"), tap(SDLK_BACKSPACE), {down(SDLK_LSHIFT)},
             type_key(SDLK_c, "C"), {up(SDLK_LSHIFT)}}));
  // Enter is held back until the line waits: a, b, Backspace and C leave "aC", and the single wait
  // is the one for Enter.
  w->while_waiting = [] { push(tap(SDLK_RETURN)); };
  EXPECT_EQ(con.read_line(), "aC");
  EXPECT_EQ(w->waits, 1);
}

TEST(WindowKeys, WaitKeyCountsOnlyPressesMadeAfterIt) {
  std::unique_ptr<TestWindow> w = TestWindow::make();
  Console con(*w);
  con.set_screen_mode();
  push(type_key(SDLK_x, "x"));
  // Both keys arrive in one wait. The Shift tap already ends it, so 'y' is left for a later read.
  w->while_waiting = [] { push(join({tap(SDLK_LSHIFT), type_key(SDLK_y, "y")})); };
  con.wait_key();
  EXPECT_EQ(w->waits, 1);  // it waited although 'x' was there
  // The press that ended the wait stays pending behind the earlier key.
  EXPECT_EQ(con.read_key(), 'x');
  // The Shift tap, read as a press of 0 between the two letters.
  EXPECT_EQ(con.read_key(), '\0');
  EXPECT_EQ(con.read_key(), 'y');
  EXPECT_EQ(con.poll_key(), "");
}

TEST(WindowKeys, ClosingTheWindowEndsTheRunAtOnce) {
  struct Case {
    const char* what;
    std::function<void(Console&)> action;
    bool close_while_waiting;
    Ending ending;
    int exit_status;
  };
  // The failure case shows that closing the window does not replace an ending already under way:
  // it stays kFailure with 255, where the other cases give kClosed with 0.
  const std::vector<Case> cases = {
      {"at a prompt", [](Console& c) { c.read_key(); }, true, Ending::kClosed, 0},
      {"at read_line", [](Console& c) { c.read_line(); }, true, Ending::kClosed, 0},
      {"at a key wait", [](Console& c) { c.wait_key(); }, true, Ending::kClosed, 0},
      {"while drawing", [](Console& c) { c.present(); }, false, Ending::kClosed, 0},
      {"at a poll", [](Console& c) { c.poll_key(); }, false, Ending::kClosed, 0},
      {"at a failure's key wait", [](Console& c) { c.fail(63, "seek_pixel_rows"); }, true, Ending::kFailure, 255},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TestWindow> w = TestWindow::make();
    Console con(*w);
    con.set_screen_mode();
    if (c.close_while_waiting) {
      // For actions that block: the close arrives during their wait. The other actions do not
      // wait, so they need it queued beforehand.
      w->while_waiting = [] { push({quit()}); };
    } else {
      push({quit()});
    }
    try {
      c.action(con);
      // Reached only if the action returned, that is, if it did not throw RunEnd on the close.
      ADD_FAILURE() << c.what << ": the run went on";
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.ending, c.ending) << c.what;
      EXPECT_EQ(end.exit_status, c.exit_status) << c.what;
    }
    EXPECT_TRUE(w->closed()) << c.what;
  }
}

TEST(WindowDrawing, PresentsAtMostAbout60TimesASecondAndBeforeEveryWait) {
  std::unique_ptr<TestWindow> w = TestWindow::make();
  Console con(*w);
  con.set_screen_mode();
  const auto start = std::chrono::steady_clock::now();
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) con.set_pixel(x, y, (x + y) % 16);
    con.present();
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const long drawn = w->frames_drawn();
  EXPECT_GE(drawn, 1);
  // With 480 calls of present() in 100 ms, at most 100 / 16 + 2 = 8 frames may be drawn. The 2
  // leaves room for the first frame and for the division rounding down.
  EXPECT_LE(drawn, ms.count() / 16 + 2) << "in " << ms.count() << " ms";
  // The last rows may not be in the window yet; a key wait draws them first.
  w->while_waiting = [&] {
    // Checked inside the hook, so the missing rows must be drawn before the wait begins, not once
    // a key has arrived.
    EXPECT_EQ(w->frames_drawn(), drawn + 1);
    push(type_key(SDLK_a, "a"));
  };
  con.wait_key();
  EXPECT_EQ(w->waits, 1);
}

// The window stays open after the run only when the run ended by itself; a
// key that ended it (at a key wait or while a picture drew) closes it at once.
TEST(WindowEndings, KeptOpenOnlyWhenNoKeyEndedTheRun) {
  struct Case {
    const char* what;
    std::function<void(Console&)> run;  // ends by throwing RunEnd
    bool kept_open;
  };
  const std::vector<Case> cases = {
      {"ended after the name, without a key (a refused file)",
       [](Console& con) {
         con.read_line();
         con.print_text("Unsupported Bpp", true);
         con.end_program();
       },
       true},
      {"ended after an answered prompt", [](Console& con) { con.read_key(); con.end_program(); }, true},
      {"ended by the key of a key wait", [](Console& con) { con.read_line(); con.wait_key(); con.end_program(); }, false},
      {"ended by a key while a picture drew",
       [](Console& con) {
         con.read_line();
         // Stands for drawing a picture: the loop runs until poll_key() hands over the 'b' pushed
         // before the run.
         while (con.poll_key().empty()) {
         }
         con.end_program();
       },
       false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TestWindow> w = TestWindow::make();
    Console con(*w);
    con.set_screen_mode();
    // Answers read_line() with "x"; in the case that only calls read_key(), the 'x' is the answer
    // to the prompt.
    w->type_ahead("x\r");  // as bmp16 FILE types a name
    w->while_waiting = [] { push(type_key(SDLK_a, "a")); };
    // Pressed before any key wait, so wait_key() must not accept it and ends on the 'a' from the
    // hook instead. The refused file never reads it, and its window must still stay open.
    push(type_key(SDLK_b, "b"));
    try {
      c.run(con);
    } catch (const RunEnd&) {
    }
    w->restore();
    EXPECT_EQ(w->kept_open(), c.kept_open) << c.what;
    if (!c.kept_open) continue;
    // Only a key pressed once the run has ended closes it.
    w->while_waiting = [] { push(tap(SDLK_LSHIFT)); };
    w->wait_until_dismissed();
    EXPECT_FALSE(w->kept_open()) << c.what;
    // At least one wait shows that the leftover 'b' did not dismiss the window; the Shift tap
    // comes only from the hook.
    EXPECT_GE(w->waits, 1) << c.what;
  }
}

TEST(WindowGeometry, WholeNumberScaleCentred) {
  struct Case {
    int width, height;
    PictureRect expected;
  };
  // For 1300 x 1000 the scale is the smaller of 1300 / 640 and 1000 / 480, rounded down to 2: 1280
  // x 960, with 20 / 2 = 10 and 40 / 2 = 20 left over at the sides. Below 640 x 480 the scale is a
  // fraction: 639 wide gives 639 * 480 / 640 = 479 rows, and 1 x 1 must still give one pixel.
  const std::vector<Case> cases = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1300, 1000, {10, 20, 1280, 960}},     // the leftover split evenly
      {1920, 1080, {320, 60, 1280, 960}},    // wide: bars left and right
      {1280, 1440, {0, 240, 1280, 960}},     // tall: bars above and below
      {2560, 1440, {320, 0, 1920, 1440}},
      {1279, 959, {319, 239, 640, 480}},     // just short of 2 stays at 1
      {320, 240, {0, 0, 320, 240}},          // smaller than the screen: scaled down, all of it seen
      {639, 480, {0, 0, 639, 479}},
      {400, 400, {0, 50, 400, 300}},         // the screen's shape kept, bars above and below
      {1000, 300, {300, 0, 400, 300}},
      {1, 1, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_picture(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
  // The tighter direction decides: 1920 / 640 is 3 but 1050 / 480 is only 2. A size of 0 x 0 must
  // still give 1, as a scale of 0 would leave no window.
  EXPECT_EQ(opening_scale(1920, 1050), 2);
  EXPECT_EQ(opening_scale(3840, 2160), 4);
  EXPECT_EQ(opening_scale(800, 600), 1);
  EXPECT_EQ(opening_scale(0, 0), 1);
}

// Six bits widen to eight by repeating the top two below: 21 gives 84 + 1 = 0x55. A plain shift
// would take 63 only to 252, short of full brightness.
TEST(WindowDrawing, RegisterComponentsAsShown) {
  EXPECT_EQ(eight_bit_component(0), 0);
  EXPECT_EQ(eight_bit_component(21), 0x55);
  EXPECT_EQ(eight_bit_component(42), 0xAA);
  EXPECT_EQ(eight_bit_component(63), 0xFF);
}

}  // namespace
}  // namespace bmp16
