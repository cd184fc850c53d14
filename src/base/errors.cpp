/*
 * Turns error codes into exceptions and console text. A raised PhaseError unwinds to
 * with_recovery_point, which then calls report_error; the form without a message looks up the
 * code's text and hands it to the other, which prints.
 */
#include "base/errors.h"

#include "base/output.h"

namespace trevik {

const char* error_message(ErrorCode code) {
  switch (code) {
    case ErrorCode::no_memory:
      return "not enough memory!\n";
    case ErrorCode::open:
      return "unable to open file.\n";
    case ErrorCode::read:
      return "read operation failed!\n";
    case ErrorCode::tell:
      return "fatal: tell operation failed!\n";
    case ErrorCode::too_many_areas:
      return "too many areas tags!\n";
    case ErrorCode::bad_parameter:
      return "invalid parameter found! Try -? to get help.\n";
    case ErrorCode::create_output:
      return "unable to create output file.\n";
    case ErrorCode::write:
      return "write operation failed.\n";
    case ErrorCode::user_abort:
      return "*** user abort ***\n";
    case ErrorCode::area_length:
      return "invalid length of area tag.\n";
    case ErrorCode::no_break_handler:
      return "can not install ^C handler!\n";
    case ErrorCode::none:
      break;
  }
  // Reached for `none`, so callers must check for null.
  return nullptr;
}

void raise_phase_error(ErrorCode code) {
  // The empty message makes with_recovery_point fall back to the code's own text.
  throw PhaseError{code, {}};
}

void raise_phase_error(ErrorCode code, std::string message) {
  throw PhaseError{code, std::move(message)};
}

void report_error(const Console& console, ErrorCode code) {
  const char* message = error_message(code);
  // A string_view must not be built from a null pointer, so a code without text passes an empty
  // one.
  report_error(console, code, message != nullptr ? message : "");
}

void report_error(const Console& console, ErrorCode code, std::string_view message) {
  Writer& out = console.out;
  // For example, user_abort (9) prints ERROR and no_break_handler (101) prints FATAL.
  out.write(exit_status(code) < 100 ? "\nERROR: " : "\nFATAL: ");
  // A terminal showing both streams must show the prefix before the message.
  out.flush();
  if (!message.empty()) {
    Writer& err = console.err;
    err.write(message);
    err.flush();
  }
}

}  // namespace trevik
