// Runs a built executable with arguments and captures what it did.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace trevik::test {

struct ProgramResult {
  /// Standard output and standard error with the system's line ends taken
  /// back to line feeds (see from_console_text), so that one expected text
  /// serves on every system.
  std::string out;
  std::string err;
  /// Standard output byte for byte.
  std::string raw_out;
  int exit_status = -1;  ///< when it exited
  int term_signal = 0;   ///< when a signal ended it
  long max_rss_kb = 0;   ///< the child's peak resident memory, in KiB
};

struct RunOptions {
  /// Where standard output goes; empty means a pipe that is captured.
  std::string stdout_path;
  /// Standard output is a pseudo-terminal (in raw mode: no line end is
  /// translated) whose output is captured, as a person at a console sees it.
  /// POSIX only: Windows has no pseudo-terminals.
  bool on_terminal = false;
  /// When above 0, the largest file the child may write, in bytes
  /// (RLIMIT_FSIZE), with SIGXFSZ ignored: a write past it fails with EFBIG
  /// instead of ending the child. POSIX only.
  long file_size_limit = 0;
  /// Working directory of the child; empty keeps the current one.
  std::string working_directory;
  /// Called with the child's pid and the output so far each time new output
  /// arrives; lets a test send the interrupt key at the right moment. On
  /// Windows the child then gets a console of its own, which the key needs.
  std::function<void(int pid, const std::string& out)> on_output;
};

/// Presses the interrupt key (Ctrl-C) for `pid`, a program that run_program
/// started with on_output: SIGINT on POSIX, a Ctrl-C event on the program's
/// console on Windows. False when it could not be sent; true, and nothing
/// happens, when the program has already ended.
bool send_interrupt(int pid);

/// Runs `program` with `arguments` and waits for it.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const RunOptions& options = {});

/// The two executables, with the names of their flavours.
struct Executable {
  const char* name;
  const char* path;
};
const std::vector<Executable>& executables();

/// The banner an executable prints first: "Trevik" or "Trevik/2" and the rest.
std::string banner(const std::string& executable_name);
inline std::string banner(const Executable& executable) {
  return banner(executable.name);
}

/// What a terminal shows of `text`: a carriage return moves back to the start
/// of the line, where the characters behind it overwrite the old ones;
/// trailing blanks are dropped. One string per line.
std::vector<std::string> screen_lines(const std::string& text);

/// The line that wipes the search's progress line.
inline const std::string WIPE = "\r" + std::string(78, ' ') + "\r";

}  // namespace trevik::test
