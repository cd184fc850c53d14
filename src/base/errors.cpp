#include "base/errors.h"

#include <cstdlib>

#include "base/output.h"

namespace trevik {

const char* error_message(ErrorCode code) {
  switch (code) {
    case ERR_NO_MEMORY:
      return "not enough memory!\n";
    case ERR_OPEN:
      return "unable to open file.\n";
    case ERR_READ:
      return "read operation failed!\n";
    case ERR_TELL:
      return "fatal: tell operation failed!\n";
    case ERR_TOO_MANY_AREAS:
      return "too many areas tags!\n";
    case ERR_BAD_PARAMETER:
      return "invalid parameter found! Try -? to get help.\n";
    case ERR_CREATE_OUTPUT:
      return "unable to create output file.\n";
    case ERR_WRITE:
      return "write operation failed.\n";
    case ERR_USER_ABORT:
      return "*** user abort ***\n";
    case ERR_AREA_LENGTH:
      return "invalid length of area tag.\n";
    case ERR_NO_BREAK_HANDLER:
      return "can not install ^C handler!\n";
    default:
      return nullptr;
  }
}

void raise_phase_error(ErrorCode code) {
  throw PhaseError{code};
}

void report_error(const Console& console, ErrorCode code) {
  Writer& out = console.out;
  out.write(code < 100 ? "\nERROR: " : "\nFATAL: ");
  // A terminal showing both streams must show the prefix before the message.
  out.flush();
  if (const char* message = error_message(code)) {
    Writer& err = console.err;
    err.write(message);
    err.flush();
  }
  if (code > 100) {
    std::exit(code);
  }
}

}  // namespace trevik
