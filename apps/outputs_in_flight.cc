#include "apps/outputs_in_flight.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace bmp16 {
namespace {

// One slot for each of bmp16-convert's jobs at most (each writes one file
// at a time), and a few more.
constexpr int kSlots = 1024 + 16;

// A slot holds nothing, a name, or kTaken once the handler has been there.
const char* const kTaken = reinterpret_cast<const char*>(&kSlots);
std::atomic<const char*> slots[kSlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

void remove_and_end(int signal_number) {
  for (std::atomic<const char*>& slot : slots) {
    const char* path = slot.exchange(kTaken);
    if (path != nullptr && path != kTaken) ::unlink(path);
  }
  // Ends as the signal would have: its default action, unblocked, raised again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);
}

[[noreturn]] void wait_for_the_end() {
  for (;;) ::pause();
}

}  // namespace

int hold_output_name(const char* path) {
  for (int i = 0; i < kSlots; ++i) {
    const char* expected = nullptr;
    if (slots[i].compare_exchange_strong(expected, path)) return i;
    if (expected == kTaken) wait_for_the_end();  // no file is made once the handler ran
  }
  return -1;
}

void release_output_name(int slot) {
  if (slot < 0) return;
  // Once the handler has taken the name it may still be reading it.
  if (slots[slot].exchange(nullptr) == kTaken) wait_for_the_end();
}

void remove_outputs_in_flight_on_signals() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = remove_and_end;
    sigemptyset(&handler.sa_mask);
    // The other signals wait while the table is emptied.
    sigaddset(&handler.sa_mask, SIGINT);
    sigaddset(&handler.sa_mask, SIGTERM);
    sigaddset(&handler.sa_mask, SIGHUP);
    ::sigaction(signal_number, &handler, nullptr);
  }
}

}  // namespace bmp16
