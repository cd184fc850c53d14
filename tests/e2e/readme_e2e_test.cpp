// The README's example: its first command runs the program on the bundled
// list, and the output it shows must be what that run puts on the screen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using trevik::test::ProgramResult;
using trevik::test::read_file;
using trevik::test::RunOptions;

// The lines of the first fenced block after the heading `heading`.
std::vector<std::string> block_after(const std::string& readme, const std::string& heading) {
  std::vector<std::string> lines;
  // The line ends on both sides make the heading match as a whole line, so "## Example" is not
  // found in a longer heading that begins the same way.
  const std::size_t at = readme.find("\n" + heading + "\n");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no heading " << heading;
    return lines;
  }
  const std::size_t fence = readme.find("\n```", at);
  // Searching from fence + 1 steps over the line end that begins the match, so this finds the end
  // of the fence line and leaves out a language name behind the backticks.
  const std::size_t start = readme.find('\n', fence + 1) + 1;
  const std::size_t end = readme.find("\n```", start);
  std::istringstream block(readme.substr(start, end - start));
  for (std::string line; std::getline(block, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Splits at white space only: quotes get no special treatment, so an argument holding a blank
// would come apart.
std::vector<std::string> words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> result;
  for (std::string word; in >> word;) {
    result.push_back(word);
  }
  return result;
}

TEST(Readme, ExampleShowsWhatTheFirstCommandPrints) {
  const std::string readme = read_file(std::string(TREVIK_SOURCE_DIR) + "/README.md");
  const std::vector<std::string> build = block_after(readme, "## Build and run on the bundled example list");
  ASSERT_EQ(build.size(), 1u);
  // Keeps what follows the last "&& ": "a && b && c d" gives "c d".
  const std::string command = build[0].substr(build[0].rfind("&& ") + 3);
  std::vector<std::string> expected = block_after(readme, "## Example");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.front(), "$ " + command);
  // The prompt line is not program output, so it goes before the comparison.
  expected.erase(expected.begin());

  std::vector<std::string> arguments = words(command);
  // The README's program path is only compared as text; the run below starts TREVIK_DOS_EXE.
  ASSERT_EQ(arguments.front(), "./build/program/src/trevik");
  arguments.erase(arguments.begin());
  RunOptions in_source;
  in_source.working_directory = TREVIK_SOURCE_DIR;
  const ProgramResult result = trevik::test::run_program(TREVIK_DOS_EXE, arguments, in_source);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(trevik::test::screen_lines(result.out), expected);
}

}  // namespace
