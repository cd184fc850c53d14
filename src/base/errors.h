// Error codes, their messages, and the exception that carries a code from the
// point of failure to the recovery point of the running phase.
#pragma once

#include <cstdint>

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

/// Prints "\nERROR: " or "\nFATAL: " on standard output, flushes it, then the
/// message on standard error. A code above 100 ends the program with it.
void report_error(ErrorCode code);

}  // namespace trevik
