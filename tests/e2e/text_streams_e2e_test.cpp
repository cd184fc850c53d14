// The console and the report file are text streams: where the system ends a
// line with CR LF (Windows), each line feed of the texts is written as CR LF,
// the progress line's carriage returns stay single, and no other byte
// differs. The list itself is read byte for byte under each flavour's rules.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using namespace trevik;

TEST(TextStreams, ConsoleAndReportFileBytes) {
  test::TempDir dir;
  // A CR LF line end, dropped by both flavours, and a lone carriage return,
  // which the DOS flavour drops and the OS/2 flavour keeps.
  dir.write("three.lst", "ALPHA.ZIP a\rz\nALPHA1.ZIP b\r\nBRAVO.ZIP c\n");
  test::RunOptions in_dir;
  in_dir.working_directory = dir.path().string();
  for (const test::Executable& exe : test::executables()) {
    SCOPED_TRACE(exe.name);
    const std::string leader = std::string("  ALPHA.ZIP a") + (std::string(exe.name) == "Trevik2" ? "\rz" : "z");
    const std::string console = test::banner(exe) +
                                "Reading filelist 'three.lst' ...\n"
                                "Found 3 files, 0 skipped and 0 area tags.\n"
                                "Press ^C to abort!\n\n"
                                "066%  (**none**)\r" +
                                test::WIPE;
    const std::string report =
        "\nFiles with similar names:\n\n"
        "Area: **none**\n"
        "  ALPHA1.ZIP b\n" +
        leader +
        "\n"
        "\n"
        "\n\nAreas with possible dupes:\n\n"
        "**none**: 0001\n"
        "\n\nStatistics:\n\n"
        "Files checked:             3\n"
        "No. of skipped files:      0\n"
        "Areas checked for dupes:   0\n"
        "Max. filesize difference:  disabled\n"
        "Min. filesize:             disabled\n"
        "No. of possible dupes:     1\n";

    const test::ProgramResult on_screen = test::run_program(exe.path, {"three.lst"}, in_dir);
    EXPECT_EQ(on_screen.exit_status, 0);
    EXPECT_EQ(on_screen.raw_out, test::console_text(console + report + "freeing memory..\n"));

    const test::ProgramResult to_file = test::run_program(exe.path, {"-oreport.txt", "three.lst"}, in_dir);
    EXPECT_EQ(to_file.exit_status, 0);
    EXPECT_EQ(to_file.raw_out, test::console_text(console + "1 dupes found.\nfreeing memory..\n"));
    EXPECT_EQ(test::read_file((dir.path() / "report.txt").string()), test::console_text(report));
  }
}

// The helper that the expectations above rest on.
TEST(TextStreams, ConsoleTextOfThisSystem) {
  const std::string text = "a\n\r\rb\r\n\n";
  EXPECT_EQ(test::console_text(text), test::CR_LF_LINE_ENDS ? "a\r\n\r\rb\r\r\n\r\n" : text);
  EXPECT_EQ(test::from_console_text(test::console_text(text)), text);
  if (test::CR_LF_LINE_ENDS) {
    EXPECT_EQ(test::from_console_text("a\nb\r\n"), "a\nb\r\n");  // a bare line feed: unchanged
  }
}

}  // namespace
