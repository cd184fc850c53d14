// Both executables reading list files: how a list that cannot be read ends
// the run, a small list read to the end, and where the two flavours read the
// same bytes differently.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reader/reader_support.h"
#include "support/run_program.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::banner;
using trevik::test::WIPE;

namespace {

std::string reading(const std::string& path) { return "Reading filelist '" + path + "' ...\n"; }

// The lists are given by names relative to the working directory: a
// leading "/" would make an absolute path an option.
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
  test::FifoWithWriter fifo(dir, "list.fifo");
  fifo.write_bytes("ALPHA.ZIP\n");
  const std::vector<FailureCase> cases{
      {"missing list", "missing.lst", 2, "unable to open file.\n"},
      {"directory", "folder.lst", 3, "read operation failed!\n"},
      {"pipe", "list.fifo", 4, "fatal: tell operation failed!\n"},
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

TEST(ReaderEndToEnd, FlavoursReadCarriageReturnAndCtrlZDifferently) {
  const std::string tail = "no dupes found.\nfreeing memory..\n";
  const std::vector<FlavourCase> cases{
      // DOS: the list ends at the Ctrl-Z. OS/2: it is the first character
      // of an entry line, and the key leaves it out.
      {"ctrl-z at a line start", "Area : Main\nALPHA.ZIP a\n\x1a" "BRAVO.ZIP b\nCHARLIE.ZIP c\n",
       "Found 1 files, 0 skipped and 1 area tags.\nPress ^C to abort!\n\n" + WIPE + tail,
       "Found 3 files, 0 skipped and 1 area tags.\nPress ^C to abort!\n\n033%  (Main)\r" + WIPE +
           tail},
      // DOS drops the lone carriage return in the area name; OS/2 keeps it.
      {"lone cr in an area name", "Area : Ma\rin\nALPHA.ZIP a\nBRAVO.ZIP b\n",
       "Found 2 files, 0 skipped and 1 area tags.\nPress ^C to abort!\n\n050%  (Main)\r" + WIPE +
           tail,
       "Found 2 files, 0 skipped and 1 area tags.\nPress ^C to abort!\n\n050%  (Ma\rin)\r" + WIPE +
           tail},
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

}  // namespace
