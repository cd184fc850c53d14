#include "driver/break_handler.h"

#include <csignal>

#include <signal.h>

namespace trevik {

std::atomic<int> break_requested{0};

extern "C" void break_handler(int signal_number) {
  if (signal_number == SIGINT) {
    break_requested.store(1, std::memory_order_relaxed);
  }
}

bool install_break_handler() {
  struct sigaction action {};
  action.sa_handler = break_handler;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND gives the one-shot delivery; SA_RESTART keeps a read or
  // write that the key interrupts from failing as an I/O error.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace trevik
