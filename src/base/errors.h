// Error codes, their messages, the exception that carries a code from the
// point of failure to the recovery point of the running phase, and the one
// shape of a phase's result.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "base/output.h"

namespace trevik {

/// What ended a phase. Each code is also the exit status the run ends with.
enum class ErrorCode : std::uint8_t {
  none = 0,
  no_memory = 1,
  open = 2,
  read = 3,
  tell = 4,
  too_many_areas = 5,
  bad_parameter = 6,
  create_output = 7,
  write = 8,
  user_abort = 9,
  area_length = 10,
  no_break_handler = 101,  ///< fatal: the run cannot start
};

/// The exit status of a run that `code` ends.
inline int exit_status(ErrorCode code) {
  return static_cast<int>(code);
}

/// The message of a code, with its line end; null for a code without one.
const char* error_message(ErrorCode code);

/// Raised deep inside a phase; only the phase's recovery point catches it.
struct PhaseError {
  ErrorCode code;
  /// What the recovery point says in place of the code's own message, with
  /// its line end; empty for that message.
  std::string message;
};

/// Throws PhaseError with `code`.
[[noreturn]] void raise_phase_error(ErrorCode code);

/// Throws PhaseError with `code` and a message that tells what failed.
[[noreturn]] void raise_phase_error(ErrorCode code, std::string message);

/// Prints "\nERROR: " or, for a code of 100 and above, "\nFATAL: " on the
/// console's output, flushes it, then the message on its error stream.
/// Ending the run is the caller's part.
void report_error(const Console& console, ErrorCode code);

/// As report_error, with `message` (and its line end) in place of the
/// code's own: for a refusal that can say what was wrong.
void report_error(const Console& console, ErrorCode code, std::string_view message);

/// How a phase ended: ErrorCode::none when the run goes on, or the code
/// that ended the phase, reported by then. Every phase returns this, or a
/// result derived from it that adds what the phase found; none may be
/// dropped unread.
struct [[nodiscard]] PhaseOutcome {
  ErrorCode error = ErrorCode::none;
  bool ok() const { return error == ErrorCode::none; }
};

/// A phase's recovery point: runs `body`. When it raises a PhaseError, or
/// runs out of memory (ErrorCode::no_memory), `release` frees what the phase
/// holds, the code is reported on `console` and returned; otherwise
/// ErrorCode::none.
template <typename Body, typename Release>
[[nodiscard]] ErrorCode with_recovery_point(const Console& console, Body&& body, Release&& release) {
  ErrorCode code = ErrorCode::none;
  std::string message;
  try {
    body();
    return ErrorCode::none;
  } catch (PhaseError& error) {
    code = error.code;
    message = std::move(error.message);
  } catch (const std::bad_alloc&) {
    code = ErrorCode::no_memory;
  }
  release();
  if (message.empty()) {
    report_error(console, code);
  } else {
    report_error(console, code, message);
  }
  return code;
}

}  // namespace trevik
