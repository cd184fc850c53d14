// The interrupt key: a one-shot handler that only raises a flag the search polls.
#pragma once

#include <atomic>

namespace trevik {

/// Set by break_handler, never cleared during a run. Lock-free, so a signal
/// handler may write it and any thread may read it.
extern std::atomic<int> break_requested;
static_assert(std::atomic<int>::is_always_lock_free);

/// Sets break_requested when `signal_number` is the interrupt signal.
extern "C" void break_handler(int signal_number);

/// Installs break_handler for SIGINT alone, one-shot: the default action is
/// restored as the signal is delivered, so a second Ctrl-C ends the program.
/// False when the system refuses.
bool install_break_handler();

}  // namespace trevik
