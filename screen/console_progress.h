// The stages' progress hook on the console: what the driver hands them.
#pragma once

#include "base/progress.h"
#include "screen/console.h"

namespace bmp16 {

// Forwards a stage's progress calls to a borrowed Console, which must outlive this object. Drawing
// a row also presents it, so the picture grows on the display row by row and a closed display ends
// the run between rows.
class ConsoleProgress : public Progress {
 public:
  explicit ConsoleProgress(Console& console) : console_(console) {}
  int current_row() override { return console_.current_row(); }
  void locate(std::optional<int> row, int column) override { console_.locate(row, column); }
  void print_text(std::string_view text, bool line_end) override { console_.print_text(text, line_end); }
  void print_number(std::int64_t n, bool line_end) override { console_.print_number(n, line_end); }
  // Polling never waits, so a stage can call this often; end_program does not return.
  void stop_on_key() override {
    if (!console_.poll_key().empty()) console_.end_program(0);
  }
  void draw_row(int y, const std::uint8_t* colours, int count) override {
    console_.set_row(y, colours, count);
    console_.present();
  }

 private:
  Console& console_;
};

}  // namespace bmp16
