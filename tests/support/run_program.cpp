// The parts of running a program that do not depend on the system.
#include "support/run_program.h"

namespace trevik::test {

const std::vector<Executable>& executables() {
  static const std::vector<Executable> all{{"trevik", TREVIK_DOS_EXE}, {"Trevik2", TREVIK_OS2_EXE}};
  return all;
}

std::string banner(const std::string& executable_name) {
  const std::string name = executable_name == "Trevik2" ? "Trevik/2" : "Trevik";
  return name + " V1.03  Finds probable duplicates in BBS file lists.\n\n";
}

// Plays the text into lines at a moving column, so "abc\rX" gives "Xbc". It starts with one empty
// line so that back() is valid from the first character.
std::vector<std::string> screen_lines(const std::string& text) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (const char c : text) {
    std::string& line = lines.back();
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line += c;
      }
      ++column;
    }
  }
  for (std::string& line : lines) {
    // For a line of blanks only, the search returns npos, and npos + 1 wraps to 0, so the whole
    // line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
  }
  // Only one line is dropped: "a\n\n" still gives "a" and an empty line.
  if (lines.back().empty()) {
    lines.pop_back();  // behind the last line end
  }
  return lines;
}

}  // namespace trevik::test
