// The program's start: banner, help texts, option errors and their exit
// status, run through both executables.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using trevik::test::Executable;
using trevik::test::ProgramResult;
using trevik::test::RunOptions;
using trevik::test::TempDir;

// Goes to standard output while the message after it goes to standard error, so a failing run is
// checked in two halves: this prefix ends the expected `out`, and the message alone is the
// expected `err`.
const std::string kErrorPrefix = "\nERROR: ";
const std::string kBadParameter = "invalid parameter found! Try -? to get help.\n";
const std::string kAreaLength = "invalid length of area tag.\n";
// Shared by `cannot_open` and the last test; unlike the two messages above it comes with exit
// status 2, not 6.
const std::string kCannotOpen = "unable to open file.\n";

// The texts each executable prints before it does any work.
struct FlavourTexts {
  // Ends with a blank line and begins every expected output here, whether the run helps, refuses
  // or fails to open the list.
  std::string banner;
  std::string usage;
  // The information text is kept in two parts because the line between them changes with each
  // build and can only be matched by its form.
  std::string info_before_date;  ///< up to the build-date line
  std::string info_after_date;   ///< everything behind the build-date line
};

// Builds the expected texts from the executable's name alone. The two flavours differ in the
// banner, the program name in the usage line and one paragraph about the DOS extender; the rest is
// shared, so a change to an option's help text is made once for both.
FlavourTexts texts_of(const std::string& executable_name) {
  // Only the exact name "trevik" selects the DOS texts; any other name gets the OS/2 ones.
  const bool dos = executable_name == "trevik";
  FlavourTexts texts;
  texts.banner = std::string(dos ? "Trevik" : "Trevik/2") + " V1.03  Finds probable duplicates in BBS file lists.\n\n";
  texts.usage = std::string("usage:  ") + (dos ? "TREVIK" : "Trevik2") +
                " [Options [..]] filename"
                "\noptions:\n"
                "-o<file>\tRedirect output to the given file.\n"
                "-a<len>\t\tLength of the area description (tag). If the length\n"
                "\t\tis not specified, the whole line is used as area tag!\n"
                "-A<trigger>\tThis option specifies a pattern for the area tag\n"
                "\t\tmatching. The default is 'Area : '. To use blanks, put the\n"
                "\t\twhole option into double qoutes (\"-AArea : \")!\n"
                "-A-\t\tThis option disables the area tag filter.\n"
                "-E<ext>\t\tFiles having this extension are skipped (e.g.: -E.GIF)\n"
                "-E-\t\tIgnore previously defined Skip Extensions.\n"
                "-f<p>,<s>,<d>\tOnly files with a file size bigger than <s> are considered\n"
                "\t\tas dupes. <p> is the start column of the file size. All files\n"
                "\t\twhich vary more than <d>% in file size are ignored! The\n"
                "\t\t'functions' <s> or <d> can be disabled by setting them to 0.\n"
                "-S<area>\tAll areas containing this pattern are excluded from\n"
                "\t\tsearching. They are declared as so called 'Skip Area'.\n"
                "-S-\t\tIgnore previously defined Skip Areas.\n"
                "-V\t\tSome more information.\n"
                "-?\t\tThis help page. For further information read the documentation.\n";
  texts.info_before_date =
      "Important note: Trevik compares each entry of the file list with each other.\n"
      "So, for big file lists, the program runs very long! A file list with 10.000\n"
      "entries forces Trevik to compare nearly 60 mio. file names! Therefore, you\n"
      "can abort the search by pressing Ctrl-C!\n";
  // The date line brings its own line end, so this newline makes a blank line after it. The OS/2
  // flavour then has a second one straight away, where the DOS flavour has its extender paragraph
  // in between.
  texts.info_after_date = std::string("\n") +
                          (dos ? "This version runs under the DOS extender PMODE/W,\n"
                                 "by Thomas Pytel and Charles Scheffold.\n"
                               : "") +
                          "\nSome limits:\n"
                          "Max. No. of SkipExtensions: 10\n"
                          "Max. No. of SkipAreas:      20\n";
  return texts;
}

// What a run must produce. When `date_line` is set, standard output is `out`,
// then a build-date line, then `out_after_date`.
struct Expected {
  std::string out;
  std::string err;
  int status;
  // While this is false, `out` is the whole of standard output and `out_after_date` is not looked
  // at.
  bool date_line = false;
  std::string out_after_date;
};

// The day takes a blank as its first character because the compiler's date pads single digits, as
// in "Jan  5 1999". Each part thus has a fixed width, which lets `output_matches` cut the line out
// by length.
const std::regex kDateLine("Last compiled at (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4}\n");
// `sizeof` counts the terminating NUL of the literal, hence the 1 taken off: 17 characters up to
// the month, 11 of date and the line end make 29. The placeholder must stay as long as a real date
// line.
constexpr std::size_t kDateLineLength = sizeof "Last compiled at Mmm dd yyyy\n" - 1;

::testing::AssertionResult output_matches(const std::string& actual, const Expected& expected) {
  if (!expected.date_line) {
    if (actual == expected.out) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected:\n[" << expected.out << "]\nactual:\n[" << actual << "]";
  }
  // Where the date line must begin, as everything before it is fixed text.
  const std::size_t head = expected.out.size();
  // The total length is compared first, and the && chain stops there on a mismatch. Without that,
  // `substr` and `compare` would throw on an output shorter than `head` instead of reporting a
  // failed match. With the length right, the output is exactly three pieces: fixed text, 29
  // characters of date line, fixed text.
  const bool ok = actual.size() == head + kDateLineLength + expected.out_after_date.size() &&
                  actual.compare(0, head, expected.out) == 0 &&
                  std::regex_match(actual.substr(head, kDateLineLength), kDateLine) &&
                  actual.compare(head + kDateLineLength, std::string::npos, expected.out_after_date) == 0;
  if (ok) {
    return ::testing::AssertionSuccess();
  }
  // The date is shown as a placeholder, since no particular date is expected; a difference at that
  // place in the actual text matters only if it breaks the pattern.
  return ::testing::AssertionFailure() << "expected:\n[" << expected.out << "Last compiled at Mmm dd yyyy\n"
                                       << expected.out_after_date << "]\nactual:\n[" << actual << "]";
}

// Help ends with status 6, the same as a refused option, so the status cannot tell the two apart;
// the empty standard error and the usage text do.
Expected usage_of(const FlavourTexts& t) {
  return {t.banner + t.usage, "", 6, false, ""};
}

Expected info_of(const FlavourTexts& t) {
  return {t.banner + t.info_before_date, "", 6, true, t.info_after_date};
}

// Nothing but the banner precedes the error: options are refused before the reading line is
// printed.
Expected refused(const FlavourTexts& t, const std::string& message) {
  return {t.banner + kErrorPrefix, message, 6, false, ""};
}

// Options accepted, then the load pass cannot open `list_file`.
Expected cannot_open(const FlavourTexts& t, const std::string& list_file) {
  // The reading line is expected although the open fails, because the program announces the list
  // first. With no list file given, the name between the quotes is empty.
  return {t.banner + "Reading filelist '" + list_file + "' ...\n" + kErrorPrefix, kCannotOpen, 2, false, ""};
}

// `name` is used only in the failure trace; `args` are passed in the order written, which several
// cases depend on.
struct DriverCase {
  std::string name;
  std::vector<std::string> args;
  Expected expected;
};

// Every case runs in an empty directory, so "missing.lst" does not exist.
std::vector<DriverCase> cases_for(const FlavourTexts& t) {
  // Order decides between information and refusal: {"-V", "-v"} expects the information with no
  // error, while {"-x", "-V"} expects the refusal. Options behind a list file still count, so
  // {"missing.lst", "-?"} gives the help and no reading line.
  return {
      {"no argument", {}, usage_of(t)},
      {"-?", {"-?"}, usage_of(t)},
      {"-h", {"-h"}, usage_of(t)},
      {"/h", {"/h"}, usage_of(t)},
      // A path whose folder is missing is an option ("/SOS/2" skips OS/2's
      // areas): here /h, the help.
      {"path beginning with /h in a missing folder", {"/hnosuchfolder/files.lst"}, usage_of(t)},
      {"-? after a list file", {"missing.lst", "-?"}, usage_of(t)},

      {"-V", {"-V"}, info_of(t)},
      {"/V", {"/V"}, info_of(t)},
      {"unknown option after -V", {"-V", "-v"}, info_of(t)},
      {"bad -a after -V", {"-V", "-a0"}, info_of(t)},

      {"-v", {"-v"}, refused(t, kBadParameter)},
      {"-e", {"-e.ZIP"}, refused(t, kBadParameter)},
      {"-s", {"-sFOO"}, refused(t, kBadParameter)},
      {"-O", {"-Oout.txt"}, refused(t, kBadParameter)},
      {"-H", {"-H"}, refused(t, kBadParameter)},
      {"lone -", {"-"}, refused(t, kBadParameter)},
      {"lone /", {"/"}, refused(t, kBadParameter)},
      {"unknown option after the list file", {"missing.lst", "-x"}, refused(t, kBadParameter)},
      {"-V after an unknown option", {"-x", "-V"}, refused(t, kBadParameter)},

      {"-a alone", {"-a", "missing.lst"}, refused(t, kAreaLength)},
      {"-a0", {"-a0", "missing.lst"}, refused(t, kAreaLength)},
      {"-aX", {"-aX", "missing.lst"}, refused(t, kAreaLength)},
      {"-a-1 accepted", {"-a-1", "missing.lst"}, cannot_open(t, "missing.lst")},
      {"-a12abc accepted", {"-a12abc", "missing.lst"}, cannot_open(t, "missing.lst")},

      {"-f with two numbers", {"-f1,2", "missing.lst"}, refused(t, kBadParameter)},
      {"-f blank before comma", {"-f1 ,2,3", "missing.lst"}, refused(t, kBadParameter)},
      {"-f0,0,101", {"-f0,0,101", "missing.lst"}, refused(t, kBadParameter)},
      {"-f0,0,-5 accepted", {"-f0,0,-5", "missing.lst"}, cannot_open(t, "missing.lst")},
      {"-f10,-3,0 accepted", {"-f10,-3,0", "missing.lst"}, cannot_open(t, "missing.lst")},

      {"only options, no list file", {"-a5", "-E-"}, cannot_open(t, "")},
      {"/SOS/2 is an option", {"/SOS/2"}, cannot_open(t, "")},
      {"later list file replaces earlier", {"first.lst", "missing.lst"}, cannot_open(t, "missing.lst")},
  };
}

// Puts each argument in quotes, so an empty one or one with blanks stays visible in the trace:
// {"-f1 ,2,3", "missing.lst"} becomes '-f1 ,2,3' 'missing.lst'.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    // The parentheses around the quoted argument make it a std::string first; adding the separator
    // to the bare quote would be adding two character pointers, which does not compile.
    text += (text.empty() ? "" : " ") + ("'" + arg + "'");
  }
  return text;
}

TEST(DriverE2e, StartOfTheRunOnBothExecutables) {
  for (const Executable& executable : trevik::test::executables()) {
    const FlavourTexts texts = texts_of(executable.name);
    for (const DriverCase& c : cases_for(texts)) {
      // Names the executable, the case and its arguments in each failure below, as all cases share
      // one test body.
      SCOPED_TRACE(std::string(executable.name) + ": " + c.name + " [" + joined(c.args) + "]");
      // Made anew for each case, so nothing one run leaves behind can be found by the next.
      const TempDir empty_dir;
      RunOptions options;
      options.working_directory = empty_dir.path().string();

      const ProgramResult result = trevik::test::run_program(executable.path, c.args, options);

      // These checks are EXPECT, not ASSERT, so one wrong case does not keep the remaining ones
      // from running.
      EXPECT_TRUE(output_matches(result.out, c.expected));
      EXPECT_EQ(result.err, c.expected.err);
      EXPECT_EQ(result.term_signal, 0);
      EXPECT_EQ(result.exit_status, c.expected.status);
    }
  }
}

// A mistyped list file at an absolute path is named as missing: its top
// folder exists, so it is no option, also with the typo in a folder.
TEST(DriverE2e, MissingFileInAnExistingFolderIsTheListFile) {
  // One directory serves all runs here, because none of the lists named below is ever created in
  // it.
  const TempDir dir;
  std::vector<std::string> lists{(dir.path() / "flies.lst").string()};
#if !defined(_WIN32)
  // Here the folder "bbss" is missing too, but the first folder of the absolute path still exists,
  // and that is what must keep the path from being read as an option.
  lists.push_back((dir.path() / "bbss" / "files.lst").string());
#endif
  for (const Executable& executable : trevik::test::executables()) {
    for (const std::string& list : lists) {
      SCOPED_TRACE(std::string(executable.name) + " " + list);
      // The list is named by its full path, so no working directory is set.
      const ProgramResult result = trevik::test::run_program(executable.path, {list}, RunOptions{});
      EXPECT_TRUE(output_matches(result.out, cannot_open(texts_of(executable.name), list)));
      EXPECT_EQ(result.err, kCannotOpen);
      // Status 2 shows that the argument got as far as the load pass; a path taken for an unknown
      // option would end with 6.
      EXPECT_EQ(result.exit_status, 2);
    }
  }
}

}  // namespace
