// Both executables reading list files: how a list that cannot be read ends
// the run, a small list read to the end, and where the two flavours read the
// same bytes differently.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fifo.h"
#include "support/run_program.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::banner;
using trevik::test::WIPE;

namespace {

std::string reading(const std::string& path) {
  return "Reading filelist '" + path + "' ...\n";
}

// The lists are given by names relative to the working directory, as the
// reading line shows them.
struct FailureCase {
  const char* name;
  std::string path;
  int status;
  const char* message;
};

TEST(ReaderEndToEnd, ListThatCannotBeReadEndsTheRun) {
  test::TempDir dir;
  std::string many_areas;
  for (int i = 1; i <= 200; ++i) {
    many_areas += "Area : Area number " + std::to_string(i) + "\n";
  }
  dir.write("many_areas.lst", many_areas);
  std::filesystem::create_directory(dir.path() / "folder.lst");
#if !defined(_WIN32)
  test::FifoWithWriter fifo(dir, "list.fifo");
  fifo.write_bytes("ALPHA.ZIP\n");
#endif
  const std::vector<FailureCase> cases {
    {"missing list", "missing.lst", 2, "unable to open file.\n"},
        {"directory", "folder.lst", test::DIRECTORY_AS_LIST.code, test::DIRECTORY_AS_LIST.message},
#if !defined(_WIN32)
        {"pipe", "list.fifo", 4, "fatal: tell operation failed!\n"},
#endif
        {"200 areas", "many_areas.lst", 5, "too many areas tags!\n"},
  };
  test::RunOptions in_dir;
  in_dir.working_directory = dir.path().string();
  for (const test::Executable& exe : test::executables()) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(std::string(exe.name) + ": " + c.name);
      const test::ProgramResult result = test::run_program(exe.path, {c.path}, in_dir);
      EXPECT_EQ(result.out, banner(exe.name) + reading(c.path) + "\nERROR: ");
      EXPECT_EQ(result.err, c.message);
      EXPECT_EQ(result.exit_status, c.status);
      EXPECT_EQ(result.term_signal, 0);
    }
  }
}

TEST(ReaderEndToEnd, SmallListWithoutDupes) {
  test::TempDir dir;
  test::RunOptions in_dir;
  in_dir.working_directory = dir.path().string();
  const std::string path = "small.lst";
  dir.write(path,
            "Area : Main files\n"
            "ALPHA.ZIP   1000 first\n"
            "BRAVO.ZIP   2000 second\n"
            "  with a description\n"
            "PHOTO.GIF   3000 skipped\n"
            "CHARLIE.ZIP 4000 third\n");
  for (const test::Executable& exe : test::executables()) {
    SCOPED_TRACE(exe.name);
    const test::ProgramResult result = test::run_program(exe.path, {path}, in_dir);
    // One progress line after the first of three entries, naming the area
    // of the second.
    EXPECT_EQ(result.out, banner(exe.name) + reading(path) +
                              "Found 3 files, 1 skipped and 1 area tags.\n"
                              "Press ^C to abort!\n\n"
                              "033%  (Main files)\r" +
                              WIPE + "no dupes found.\nfreeing memory..\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
  }
}

struct FlavourCase {
  const char* name;
  std::string bytes;
  std::string dos_out;  // after "Reading filelist ..."
  std::string os2_out;
};

// The screen report of one group: TOOLS1.ZIP leads the other two.
std::string tools_report(const std::string& arj_line) {
  return "\nFiles with similar names:\n\n"
         "Area: **none**\n"
         "  " +
         arj_line +
         "\n"
         "  TOOLS1.LZH\n"
         "  TOOLS1.ZIP\n"
         "\n"
         "\n\nAreas with possible dupes:\n\n"
         "**none**: 0002\n"
         "\n\nStatistics:\n\n"
         "Files checked:             3\n"
         "No. of skipped files:      0\n"
         "Areas checked for dupes:   0\n"
         "Max. filesize difference:  disabled\n"
         "Min. filesize:             disabled\n"
         "No. of possible dupes:     2\n"
         "freeing memory..\n";
}

TEST(ReaderEndToEnd, FlavoursReadCarriageReturnAndCtrlZDifferently) {
  const std::string tail = "no dupes found.\nfreeing memory..\n";
  const std::vector<FlavourCase> cases{
      // DOS: a Ctrl-Z met while looking for an entry ends the list. OS/2:
      // it is the first character of an entry line, and the key leaves it out.
      {"ctrl-z at a line start",
       "Area : Main\nALPHA.ZIP a\n\n\x1a"
       "BRAVO.ZIP b\nCHARLIE.ZIP c\n",
       "Found 1 files, 0 skipped and 1 area tags.\nPress ^C to abort!\n\n" + WIPE + tail,
       "Found 3 files, 0 skipped and 1 area tags.\nPress ^C to abort!\n\n033%  (Main)\r" + WIPE + tail},
      // DOS: a Ctrl-Z behind an entry ends that entry only, and the list goes
      // on behind it. OS/2 reads the same three names, one of them with a
      // Ctrl-Z before it, which its report line shows.
      {"ctrl-z behind an entry",
       "TOOLS1.ZIP\n\x1a"
       "TOOLS1.ARJ\nTOOLS1.LZH\n",
       "Found 3 files, 0 skipped and 0 area tags.\nPress ^C to abort!\n\n" + WIPE + tools_report("TOOLS1.ARJ"),
       "Found 3 files, 0 skipped and 0 area tags.\nPress ^C to abort!\n\n" + WIPE +
           tools_report("\x1a"
                        "TOOLS1.ARJ")},
      // DOS drops the lone carriage return in the area name; OS/2 keeps it.
      {"lone cr in an area name", "Area : Ma\rin\nALPHA.ZIP a\nBRAVO.ZIP b\n",
       "Found 2 files, 0 skipped and 1 area tags.\nPress ^C to abort!\n\n050%  (Main)\r" + WIPE + tail,
       "Found 2 files, 0 skipped and 1 area tags.\nPress ^C to abort!\n\n050%  (Ma\rin)\r" + WIPE + tail},
  };
  test::TempDir dir;
  test::RunOptions in_dir;
  in_dir.working_directory = dir.path().string();
  const std::string path = "flavour.lst";
  for (const FlavourCase& c : cases) {
    dir.write(path, c.bytes);
    for (const test::Executable& exe : test::executables()) {
      SCOPED_TRACE(std::string(exe.name) + ": " + c.name);
      const bool dos = std::string(exe.name) == "trevik";
      const test::ProgramResult result = test::run_program(exe.path, {path}, in_dir);
      EXPECT_EQ(result.out, banner(exe.name) + reading(path) + (dos ? c.dos_out : c.os2_out));
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exit_status, 0);
    }
  }
}

// `start` padded with `fill` to `length` characters.
std::string padded(const std::string& start, std::size_t length, char fill) {
  std::string text = start;
  text.resize(length, fill);
  return text;
}

// Lines of 249, 250 and 300 characters as area, entry and continuation
// lines. Each tail behind the 249th character would start an entry, or feed
// the size column, if it were read as a line; each line of 249 or more
// characters keeps the continuation lines behind it. The size column 250
// lies in the first continuation line, and the minimum size drops every
// entry that did not get its own.
TEST(ReaderEndToEnd, LongLinesAreOneLineEach) {
  const std::string area = padded(padded("Area : Tools", 249, '.') + "XTOOLS.ZIP", 300, '.');
  const std::string tools1 = padded("TOOLS1.ZIP  one", 249, 'a');
  const std::string tools1_more = padded(padded("  7000 ", 249, 'b') + "TOOLS3.ZIP  3000", 300, 'b');
  const std::string tools4 = padded("TOOLS4.ZIP  four", 249, 'c') + "d";
  const std::string tools7 = padded(padded("TOOLS7.ZIP  seven", 249, 'e') + " 9", 300, 'e');
  const std::string list =
      area + "\n" + tools1 + "\n" + tools1_more + "\n" + tools4 + "\n  5000\n" + tools7 + "\n  8000\n";
  const std::string area_name = padded("Tools", 35, '.');
  const std::string expected =
      "Found 3 files, 0 skipped and 1 area tags.\n"
      "Press ^C to abort!\n\n" +
      WIPE +
      "\nFiles with similar names:\n\n"
      "Area: " +
      area_name +
      "\n"
      "  " +
      tools4.substr(0, 249) +
      "\n"
      "  " +
      tools7.substr(0, 249) +
      "\n"
      "  " +
      tools1 +
      "\n"
      "\n"
      "\n\nAreas with possible dupes:\n\n" +
      area_name +
      ": 0002\n"
      "\n\nStatistics:\n\n"
      "Files checked:             3\n"
      "No. of skipped files:      0\n"
      "Areas checked for dupes:   1\n"
      "Max. filesize difference:  disabled\n"
      "Min. filesize:             10\n"
      "No. of possible dupes:     2\n"
      "freeing memory..\n";
  test::TempDir dir;
  test::RunOptions in_dir;
  in_dir.working_directory = dir.path().string();
  for (const bool crlf : {false, true}) {
    std::string bytes;
    for (const char c : list) {
      if (c == '\n' && crlf) {
        bytes += '\r';
      }
      bytes += c;
    }
    dir.write("long.lst", bytes);
    for (const test::Executable& exe : test::executables()) {
      SCOPED_TRACE(std::string(exe.name) + (crlf ? " CR LF" : " LF"));
      const test::ProgramResult result = test::run_program(exe.path, {"-f250,10,0", "long.lst"}, in_dir);
      EXPECT_EQ(result.out, banner(exe.name) + reading("long.lst") + expected);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exit_status, 0);
    }
  }
}

// An argument that begins with "/" and names an existing file or directory
// is the list file; any other stays an option, as scripts written for DOS
// expect.
TEST(ReaderEndToEnd, ExistingAbsolutePathIsTheList) {
  test::TempDir dir;
  const std::string list = dir.write("files.lst", "ALPHA.ZIP a\nBRAVO.ZIP b\n");
  const std::string found_two = "Found 2 files, 0 skipped and 0 area tags.\nPress ^C to abort!\n\n050%  (**none**)\r" +
                                WIPE + "no dupes found.\nfreeing memory..\n";
  const std::string found_none = "Found 0 files, 0 skipped and 0 area tags.\nPress ^C to abort!\n\n" + WIPE +
                                 "no dupes found.\nfreeing memory..\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string list;  // as the reading line names it
    std::string after_reading;
    const char* err;
    int status;
  };
  const std::vector<Case> cases {
    {"file", {list}, list, found_two, "", 0}, {"second argument", {"other.lst", list}, list, found_two, "", 0},
#if defined(_WIN32)
        {"empty device", {"NUL"}, "NUL", found_none, "", 0},
#else
        {"empty device", {"/dev/null"}, "/dev/null", found_none, "", 0},
#endif
        {"directory", {dir.path().string()},           dir.path().string(),
         "\nERROR: ", test::DIRECTORY_AS_LIST.message, test::DIRECTORY_AS_LIST.code},
  };
  test::RunOptions in_dir;
  in_dir.working_directory = dir.path().string();
  for (const test::Executable& exe : test::executables()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(exe.name) + ": " + c.name);
      const test::ProgramResult result = test::run_program(exe.path, c.arguments, in_dir);
      EXPECT_EQ(result.out, banner(exe.name) + reading(c.list) + c.after_reading);
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.exit_status, c.status);
    }
  }

  // "/o" and a path that names nothing: the report goes to that path, taken
  // relative to the working directory.
  dir.write("same.lst", "ALPHA.ZIP a\nALPHA1.ZIP b\n");
  std::filesystem::create_directory(dir.path() / "ut");
  for (const test::Executable& exe : test::executables()) {
    SCOPED_TRACE(exe.name);
    std::filesystem::remove(dir.path() / "ut" / "dupes.txt");
    const test::ProgramResult result = test::run_program(exe.path, {"/out/dupes.txt", "same.lst"}, in_dir);
    EXPECT_EQ(result.out, banner(exe.name) + reading("same.lst") +
                              "Found 2 files, 0 skipped and 0 area tags.\nPress ^C to abort!\n\n" + WIPE +
                              "1 dupes found.\nfreeing memory..\n");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(test::read_console_text((dir.path() / "ut" / "dupes.txt").string()),
              "\nFiles with similar names:\n\n"
              "Area: **none**\n"
              "  ALPHA1.ZIP b\n"
              "  ALPHA.ZIP a\n"
              "\n"
              "\n\nAreas with possible dupes:\n\n"
              "**none**: 0001\n"
              "\n\nStatistics:\n\n"
              "Files checked:             2\n"
              "No. of skipped files:      0\n"
              "Areas checked for dupes:   0\n"
              "Max. filesize difference:  disabled\n"
              "Min. filesize:             disabled\n"
              "No. of possible dupes:     1\n");
  }
}

}  // namespace
