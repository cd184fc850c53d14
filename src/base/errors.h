// Error codes, their messages, and the exception that carries a code from the
// point of failure to the recovery point of the running phase.
#pragma once

#include <cstdint>
#include <new>

#include "base/output.h"

namespace trevik {

using ErrorCode = std::uint8_t;

inline constexpr ErrorCode ERR_NONE = 0;
inline constexpr ErrorCode ERR_NO_MEMORY = 1;
inline constexpr ErrorCode ERR_OPEN = 2;
inline constexpr ErrorCode ERR_READ = 3;
inline constexpr ErrorCode ERR_TELL = 4;
inline constexpr ErrorCode ERR_TOO_MANY_AREAS = 5;
inline constexpr ErrorCode ERR_BAD_PARAMETER = 6;
inline constexpr ErrorCode ERR_CREATE_OUTPUT = 7;
inline constexpr ErrorCode ERR_WRITE = 8;
inline constexpr ErrorCode ERR_USER_ABORT = 9;
inline constexpr ErrorCode ERR_AREA_LENGTH = 10;
inline constexpr ErrorCode ERR_NO_BREAK_HANDLER = 101;

/// The message of a code, with its line end; null for a code without one.
const char* error_message(ErrorCode code);

/// Raised deep inside a phase; only the phase's recovery point catches it.
struct PhaseError {
  ErrorCode code;
};

/// Throws PhaseError with `code`.
[[noreturn]] void raise_phase_error(ErrorCode code);

/// Prints "\nERROR: " or "\nFATAL: " on the console's output, flushes it,
/// then the message on its error stream. A code above 100 ends the program
/// with it.
void report_error(const Console& console, ErrorCode code);

/// A phase's recovery point: runs `body`. When it raises a PhaseError, or
/// runs out of memory (ERR_NO_MEMORY), `release` frees what the phase holds,
/// the code is reported on `console` and returned; otherwise 0.
template <typename Body, typename Release>
int with_recovery_point(const Console& console, Body&& body, Release&& release) {
  ErrorCode code = ERR_NONE;
  try {
    body();
    return 0;
  } catch (const PhaseError& error) {
    code = error.code;
  } catch (const std::bad_alloc&) {
    code = ERR_NO_MEMORY;
  }
  release();
  report_error(console, code);
  return code;
}

}  // namespace trevik
