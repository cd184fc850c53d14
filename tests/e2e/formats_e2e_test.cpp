// The documents for scripts (--format=json, csv and names), the other long
// options and the ignore files, run through both executables: where each
// document goes with and without -o, what it holds for a list of every kind
// of line, how it is replaced whole or not at all, and what the long options
// print and refuse. The expected documents in tests/data/formats were
// written out by hand from the list beside them.
#if !defined(_WIN32)
#include <sys/stat.h>
#include <utime.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::banner;
using trevik::test::console_text;
using trevik::test::data_path;
using trevik::test::Executable;
using trevik::test::executables;
using trevik::test::name_of;
using trevik::test::ProgramResult;
using trevik::test::read_console_text;
using trevik::test::read_file;
using trevik::test::run_program;
using trevik::test::RunOptions;
using trevik::test::TempDir;
using trevik::test::WIPE;

namespace {

const std::string ERROR_PREFIX = "\nERROR: ";
const std::string FREEING = "freeing memory..\n";

RunOptions in_folder(const std::string& folder) {
  RunOptions options;
  options.working_directory = folder;
  return options;
}

// The lines after the banner up to the search.
std::string head(const std::string& list, int files, int skipped, int areas) {
  return "Reading filelist '" + list + "' ...\nFound " + std::to_string(files) + " files, " + std::to_string(skipped) +
         " skipped and " + std::to_string(areas) + " area tags.\nPress ^C to abort!\n\n";
}

// The names of the files in `folder`, sorted: a document written under a
// temporary name must leave none of it behind.
std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(name_of(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The bytes of a document: JSON ends its lines with a line feed and CSV with
// CR LF everywhere; the names format is a text file of the system.
std::string document_bytes(const std::string& format, const std::string& text) {
  return format == "names" ? console_text(text) : text;
}

// The hand-written JSON documents name the DOS flavour; the OS/2 flavour's
// differ in that name alone.
std::string for_flavour(std::string json, const Executable& exe) {
  const std::string dos = "{\n  \"program\": \"trevik\",\n";
  if (json.rfind(dos, 0) != 0) {
    ADD_FAILURE() << "no DOS program line in\n" << json.substr(0, 100);
    return json;
  }
  return json.replace(0, dos.size(), "{\n  \"program\": \"" + std::string(exe.name) + "\",\n");
}

// board.lst: entries before any area line and in two areas (one named in
// code page 437 box drawing, one with an e acute), CR LF and LF lines, a
// continuation, a decoration line, a skipped extension, a key too short, a
// line of 300 characters, names with a comma and of more than 13
// characters, double quotes, a backslash, a tab, an escape character and a
// last line without its line end. Its sizes stand at column 20.
const std::string BOARD = "board.lst";
const std::string BOARD_SIZES = "-f20,0,0";

std::string board_folder() {
  return data_path("formats");
}

std::string board_head() {
  return head(BOARD, 9, 1, 2);
}

// After MYFILE.ZIP has taken MY,FILE.ZIP, 2 of the 9 entries have their
// group; DOOM11.ZIP, in the box-drawn area, is next.
const std::string BOARD_PROGRESS = "022%  (\xC4\xC4 Games \xC4\xC4)\r" + WIPE;

std::string board_document(const std::string& format, const Executable& exe) {
  const std::string text = read_file(data_path("formats/board." + format));
  return document_bytes(format, format == "json" ? for_flavour(text, exe) : text);
}

struct BoardCase {
  const char* format;
  /// A --charset that leaves the document as without it: the default for
  /// json and csv; any for names, which are the list's bytes undecoded.
  const char* charset;
};

void PrintTo(const BoardCase& c, std::ostream* out) {
  *out << c.format;
}

class BoardDocument : public ::testing::TestWithParam<BoardCase> {};

// Standard output holds the document alone; the console goes to standard
// error. The long options stand anywhere, and a later --format replaces an
// earlier one.
TEST_P(BoardDocument, WithoutOutputFileTheDocumentIsStandardOutput) {
  const std::string format = GetParam().format;
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult result =
        run_program(exe.path, {"--format=csv", BOARD_SIZES, BOARD, "--format=" + format}, in_folder(board_folder()));
    EXPECT_EQ(result.raw_out, board_document(format, exe));
    EXPECT_EQ(result.err, banner(exe) + board_head() + BOARD_PROGRESS + FREEING);
    EXPECT_EQ(result.exit_status, 0);

    const ProgramResult quiet =
        run_program(exe.path, {"--format=" + format, BOARD_SIZES, BOARD, "--no-progress"}, in_folder(board_folder()));
    EXPECT_EQ(quiet.raw_out, board_document(format, exe));
    EXPECT_EQ(quiet.err, banner(exe) + board_head() + FREEING);
    EXPECT_EQ(quiet.exit_status, 0);
  }
}

// With -o the console is that of a text report to a file, and the document
// replaces the file that stood there, leaving nothing else behind.
TEST_P(BoardDocument, OutputFileIsReplacedByTheDocument) {
  const BoardCase& c = GetParam();
  const std::string format = c.format;
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    for (const bool progress : {true, false}) {
      SCOPED_TRACE(progress ? "with progress" : "--no-progress");
      TempDir dir;
      const std::string output = dir.write("dupes.out", std::string(5000, 'x'));
      std::vector<std::string> arguments{"--format=" + format, std::string("--charset=") + c.charset, BOARD_SIZES,
                                         "-o" + output, BOARD};
      if (!progress) {
        arguments.push_back("--no-progress");
      }
      const ProgramResult result = run_program(exe.path, arguments, in_folder(board_folder()));
      EXPECT_EQ(result.out,
                banner(exe) + board_head() + (progress ? BOARD_PROGRESS : "") + "4 dupes found.\n" + FREEING);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(read_file(output), board_document(format, exe));
      EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"dupes.out"});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BoardDocument,
                         ::testing::Values(BoardCase{"json", "cp437"}, BoardCase{"csv", "cp437"},
                                           BoardCase{"names", "latin1"}),
                         [](const ::testing::TestParamInfo<BoardCase>& info) {
                           return std::string(info.param.format);
                         });

// The text format is the report as before; --no-progress leaves out the
// progress line and the line that wipes it.
TEST(TextFormat, NoProgressLeavesOutTheProgressAndItsWipe) {
  const std::string report = read_file(data_path("formats/board.report"));
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult shown = run_program(exe.path, {"--format=text", BOARD_SIZES, BOARD}, in_folder(board_folder()));
    EXPECT_EQ(shown.out, banner(exe) + board_head() + BOARD_PROGRESS + report + FREEING);
    EXPECT_EQ(shown.exit_status, 0);

    const ProgramResult quiet = run_program(exe.path, {"--no-progress", BOARD_SIZES, BOARD}, in_folder(board_folder()));
    EXPECT_EQ(quiet.out, banner(exe) + board_head() + report + FREEING);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.exit_status, 0);

    TempDir dir;
    const std::string output = (dir.path() / "dupes.txt").string();
    const ProgramResult to_file =
        run_program(exe.path, {BOARD_SIZES, "-o" + output, "--no-progress", BOARD}, in_folder(board_folder()));
    EXPECT_EQ(to_file.out, banner(exe) + board_head() + "4 dupes found.\n" + FREEING);
    EXPECT_EQ(to_file.err, "");
    EXPECT_EQ(to_file.exit_status, 0);
    EXPECT_EQ(read_console_text(output), report);
  }
}

// A lone carriage return inside an entry line: the OS/2 flavour keeps it,
// so that JSON escapes it and CSV quotes the field; the DOS flavour drops
// it. Without -f there are no sizes.
TEST(DocumentTexts, LoneCarriageReturnAndNoSizes) {
  TempDir dir;
  dir.write("cr.lst", "ALPHA.ZIP a\rz\nALPHA1.ZIP b\r\nBRAVO.ZIP c\n");
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const bool os2 = std::string(exe.name) == "Trevik2";
    const std::string json =
        "{\n"
        "  \"program\": \"" +
        std::string(exe.name) +
        "\",\n"
        "  \"version\": \"1.03\",\n"
        "  \"list\": \"cr.lst\",\n"
        "  \"charset\": \"cp437\",\n"
        "  \"files_checked\": 3,\n"
        "  \"files_skipped\": 0,\n"
        "  \"area_tags\": 0,\n"
        "  \"size_column\": 0,\n"
        "  \"min_size\": 0,\n"
        "  \"max_size_difference\": 0,\n"
        "  \"possible_dupes\": 1,\n"
        "  \"areas\": [\n"
        "    {\"area\": \"**none**\", \"possible_dupes\": 1}\n"
        "  ],\n"
        "  \"groups\": [\n"
        "    {\"group\": 1, \"entries\": [\n"
        "      {\"role\": \"member\", \"area\": \"**none**\", \"name\": \"ALPHA1.ZIP\", \"size\": null, \"line\": 2, "
        "\"offset\": 14, \"text\": \"ALPHA1.ZIP b\"},\n"
        "      {\"role\": \"leader\", \"area\": \"**none**\", \"name\": \"ALPHA.ZIP\", \"size\": null, \"line\": 1, "
        "\"offset\": 0, \"text\": \"ALPHA.ZIP a" +
        (os2 ? "\\rz" : "z") +
        "\"}\n"
        "    ]}\n"
        "  ]\n"
        "}\n";
    const std::string csv =
        "group,role,area,name,size,line,offset,text\r\n"
        "1,member,**none**,ALPHA1.ZIP,,2,14,ALPHA1.ZIP b\r\n"
        "1,leader,**none**,ALPHA.ZIP,,1,0," +
        std::string(os2 ? "\"ALPHA.ZIP a\rz\"" : "ALPHA.ZIP az") + "\r\n";
    for (const auto& [format, document] : {std::pair{"json", json}, std::pair{"csv", csv}}) {
      SCOPED_TRACE(format);
      const ProgramResult result = run_program(exe.path, {"--no-progress", std::string("--format=") + format, "cr.lst"},
                                               in_folder(dir.path().string()));
      EXPECT_EQ(result.raw_out, document);
      EXPECT_EQ(result.err, banner(exe) + head("cr.lst", 3, 0, 0) + FREEING);
      EXPECT_EQ(result.exit_status, 0);
    }
  }
}

// The area's name C4 82 E2 94 and the line's last byte B3 under each
// charset: the code pages by their tables, latin1 byte for code point,
// UTF-8 with U+FFFD for a sequence that breaks off (E2 94) and for a lone
// continuation byte (B3).
struct CharsetCase {
  const char* option;  ///< nullptr: no --charset
  const char* name;
  const char* area;
  const char* last;
};

void PrintTo(const CharsetCase& c, std::ostream* out) {
  *out << c.name;
}

class DocumentCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(DocumentCharset, AreaAndLineDecoded) {
  const CharsetCase& c = GetParam();
  TempDir dir;
  dir.write("charset.lst", "Area : \xC4\x82\xE2\x94\nDOOM11.ZIP a\xB3\nDOOM12.ZIP b\n");
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const std::string area = c.area;
    const std::string json =
        "{\n"
        "  \"program\": \"" +
        std::string(exe.name) +
        "\",\n"
        "  \"version\": \"1.03\",\n"
        "  \"list\": \"charset.lst\",\n"
        "  \"charset\": \"" +
        c.name +
        "\",\n"
        "  \"files_checked\": 2,\n"
        "  \"files_skipped\": 0,\n"
        "  \"area_tags\": 1,\n"
        "  \"size_column\": 0,\n"
        "  \"min_size\": 0,\n"
        "  \"max_size_difference\": 0,\n"
        "  \"possible_dupes\": 1,\n"
        "  \"areas\": [\n"
        "    {\"area\": \"" +
        area +
        "\", \"possible_dupes\": 1}\n"
        "  ],\n"
        "  \"groups\": [\n"
        "    {\"group\": 1, \"entries\": [\n"
        "      {\"role\": \"member\", \"area\": \"" +
        area +
        "\", \"name\": \"DOOM12.ZIP\", \"size\": null, \"line\": 3, \"offset\": 26, \"text\": "
        "\"DOOM12.ZIP b\"},\n"
        "      {\"role\": \"leader\", \"area\": \"" +
        area +
        "\", \"name\": \"DOOM11.ZIP\", \"size\": null, \"line\": 2, \"offset\": 12, \"text\": "
        "\"DOOM11.ZIP a" +
        c.last +
        "\"}\n"
        "    ]}\n"
        "  ]\n"
        "}\n";
    std::vector<std::string> arguments{"--format=json", "--no-progress", "charset.lst"};
    if (c.option != nullptr) {
      arguments.insert(arguments.begin(), c.option);
    }
    const ProgramResult result = run_program(exe.path, arguments, in_folder(dir.path().string()));
    EXPECT_EQ(result.raw_out, json);
    EXPECT_EQ(result.exit_status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, DocumentCharset,
    ::testing::Values(CharsetCase{nullptr, "cp437", "\u2500\u00E9\u0393\u00F6", "\u2502"},
                      CharsetCase{"--charset=cp437", "cp437", "\u2500\u00E9\u0393\u00F6", "\u2502"},
                      CharsetCase{"--charset=cp850", "cp850", "\u2500\u00E9\u00D4\u00F6", "\u2502"},
                      CharsetCase{"--charset=cp866", "cp866", "\u2500\u0412\u0442\u0424", "\u2502"},
                      CharsetCase{"--charset=latin1", "latin1", "\u00C4\u0082\u00E2\u0094", "\u00B3"},
                      CharsetCase{"--charset=utf-8", "utf-8", "\u0102\uFFFD", "\uFFFD"}),
    [](const ::testing::TestParamInfo<CharsetCase>& info) {
      std::string name = info.param.option == nullptr ? "default" : info.param.name;
      name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
      return name;
    });

// A list without dupes: with -o the document without groups replaces the
// old file (unlike a text report, which leaves it alone); without -o it is
// standard output.
TEST(DocumentWithoutDupes, DocumentWithoutGroups) {
  TempDir dir;
  dir.write("unique.lst", "ALPHA.ZIP  first\nBRAVO.ZIP  second\n");
  const std::string console = head("unique.lst", 2, 0, 0) + "050%  (**none**)\r" + WIPE + "no dupes found.\n" + FREEING;
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const std::string json =
        "{\n"
        "  \"program\": \"" +
        std::string(exe.name) +
        "\",\n"
        "  \"version\": \"1.03\",\n"
        "  \"list\": \"unique.lst\",\n"
        "  \"charset\": \"cp437\",\n"
        "  \"files_checked\": 2,\n"
        "  \"files_skipped\": 0,\n"
        "  \"area_tags\": 0,\n"
        "  \"size_column\": 0,\n"
        "  \"min_size\": 0,\n"
        "  \"max_size_difference\": 0,\n"
        "  \"possible_dupes\": 0,\n"
        "  \"areas\": [],\n"
        "  \"groups\": []\n"
        "}\n";
    const std::vector<std::pair<std::string, std::string>> documents{
        {"json", json}, {"csv", "group,role,area,name,size,line,offset,text\r\n"}, {"names", ""}};
    for (const auto& [format, document] : documents) {
      SCOPED_TRACE(format);
      const std::string output = dir.write("old." + format, "an older document\n");
      const ProgramResult to_file =
          run_program(exe.path, {"--format=" + format, "-o" + output, "unique.lst"}, in_folder(dir.path().string()));
      EXPECT_EQ(to_file.out, banner(exe) + console);
      EXPECT_EQ(to_file.err, "");
      EXPECT_EQ(to_file.exit_status, 0);
      EXPECT_EQ(read_file(output), document);

      const ProgramResult shown =
          run_program(exe.path, {"--format=" + format, "unique.lst"}, in_folder(dir.path().string()));
      EXPECT_EQ(shown.raw_out, document);
      EXPECT_EQ(shown.err, banner(exe) + console);
      EXPECT_EQ(shown.exit_status, 0);
    }
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"old.csv", "old.json", "old.names", "unique.lst"}));
  }
}

// The document, or the report, passes a file size limit halfway: the write
// fails, the temporary file goes, and the old file stays as it was.
TEST(DocumentFailure, WriteFailureKeepsTheOldFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no file size limit for one process, like RLIMIT_FSIZE";
#else
  // What a run to `output` prints when writing the document fails.
  auto failed_document_console = [](const Executable& exe) {
    return banner(exe) + board_head() + BOARD_PROGRESS + "4 dupes found.\n" + ERROR_PREFIX + FREEING;
  };
  for (const Executable& exe : executables()) {
    for (const std::string format : {"json", "csv", "text"}) {
      SCOPED_TRACE(std::string(exe.name) + " " + format);
      TempDir dir;
      const std::string old_document = "an older document\n";
      const std::string output = dir.write("dupes." + format, old_document);
      struct utimbuf old_times {};
      old_times.actime = 1000000000;
      old_times.modtime = 1000000000;
      ASSERT_EQ(utime(output.c_str(), &old_times), 0);
      RunOptions options = in_folder(board_folder());
      // Both documents are longer than a kilobyte.
      options.file_size_limit = 1024;
      const ProgramResult result =
          run_program(exe.path, {"--format=" + format, BOARD_SIZES, "-o" + output, BOARD}, options);
      EXPECT_EQ(result.out, failed_document_console(exe));
      EXPECT_EQ(result.err, "write operation failed.\n");
      EXPECT_EQ(result.exit_status, 8);
      EXPECT_EQ(read_file(output), old_document);
      struct stat status {};
      ASSERT_EQ(stat(output.c_str(), &status), 0);
      EXPECT_EQ(status.st_mtime, 1000000000);
      EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"dupes." + format});
    }
  }
#endif
}

TEST(DocumentFailure, OutputFileInMissingFolder) {
  TempDir dir;
  const std::string output = (dir.path() / "missing" / "dupes.json").string();
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult result =
        run_program(exe.path, {"--format=json", BOARD_SIZES, "-o" + output, BOARD}, in_folder(board_folder()));
    // Refused before the list is read.
    EXPECT_EQ(result.out, banner(exe) + "\nERROR: ");
    EXPECT_EQ(result.err, "unable to create output file.\n");
    EXPECT_EQ(result.exit_status, 7);
    EXPECT_TRUE(files_in(dir.path()).empty());
  }
}

// -o naming the list is refused before the list is read, in every format.
TEST(DocumentFailure, OutputFileThatIsTheList) {
  const std::string list = read_file(data_path("formats/" + BOARD));
  for (const Executable& exe : executables()) {
    for (const std::string format : {"text", "json", "csv", "names"}) {
      SCOPED_TRACE(std::string(exe.name) + " " + format);
      TempDir dir;
      const std::string copy = dir.write("files.lst", list);
      const ProgramResult result =
          run_program(exe.path, {"--format=" + format, "-ofiles.lst", "files.lst"}, in_folder(dir.path().string()));
      EXPECT_EQ(result.out, banner(exe) + ERROR_PREFIX);
      EXPECT_EQ(result.err, "unable to create output file.\n");
      EXPECT_EQ(result.exit_status, 7);
      EXPECT_EQ(read_file(copy), list);
      EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"files.lst"});
    }
  }
}

std::string usage_of(const Executable& exe) {
  const bool dos = std::string(exe.name) == "trevik";
  return std::string("usage:  ") + (dos ? "TREVIK" : "Trevik2") +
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
}

const std::string LONG_OPTIONS =
    "\nlong options:\n"
    "--format=FORMAT\ttext (the default), json, csv or names: the groups\n"
    "\t\tfor scripts and spreadsheets. Without -o the document alone\n"
    "\t\tgoes to standard output, the rest to standard error.\n"
    "--charset=NAME\thow json and csv read the list's characters: cp437\n"
    "\t\t(the default), cp850, cp866, latin1 or utf-8.\n"
    "--ignore=FILE\tnames on one line of FILE are never a pair (the names\n"
    "\t\tformat writes such lines); may be given more than once.\n"
    "--no-progress\tno progress line.\n"
    "--help\t\tthis text.\n"
    "--version\tthe version and the licence.\n";

std::string version_of(const Executable& exe) {
  return std::string(exe.name) +
         " 1.03\n"
         "Copyright (c) 2026 the trevik developers\n"
         "Released under the MIT licence: see the file LICENSE.\n";
}

struct StopCase {
  std::vector<std::string> args;
  enum { help, version, usage } what;
};

// The first option that stops the run ends it, and prints as in text mode
// on standard output whatever --format came before it.
TEST(LongOptions, HelpAndVersion) {
  const std::vector<StopCase> cases{
      {{"--help"}, StopCase::help},
      {{"--help", "-x", "missing.lst"}, StopCase::help},
      {{"--format=json", "missing.lst", "--help"}, StopCase::help},
      {{"--version"}, StopCase::version},
      {{"--version", "-?"}, StopCase::version},
      {{"--format=csv", "--version", "--fromat=x"}, StopCase::version},
      {{"-?", "--version"}, StopCase::usage},
      {{"--format=json", "-?"}, StopCase::usage},
  };
  for (const Executable& exe : executables()) {
    for (const StopCase& c : cases) {
      std::string trace = exe.name;
      for (const std::string& arg : c.args) {
        trace += " " + arg;
      }
      SCOPED_TRACE(trace);
      TempDir empty;
      const ProgramResult result = run_program(exe.path, c.args, in_folder(empty.path().string()));
      switch (c.what) {
        case StopCase::help:
          EXPECT_EQ(result.out, banner(exe) + usage_of(exe) + LONG_OPTIONS);
          EXPECT_EQ(result.exit_status, 0);
          break;
        case StopCase::version:
          EXPECT_EQ(result.out, version_of(exe));
          EXPECT_EQ(result.exit_status, 0);
          break;
        case StopCase::usage:
          EXPECT_EQ(result.out, banner(exe) + usage_of(exe));
          EXPECT_EQ(result.exit_status, 6);
          break;
      }
      EXPECT_EQ(result.err, "");
    }
  }
}

struct RefusedCase {
  std::vector<std::string> args;
  std::string message;
};

TEST(LongOptions, RefusedLikeABadLetterOption) {
  const std::string format = "--format takes text, json, csv or names.\n";
  const std::string charset = "--charset takes cp437, cp850, cp866, latin1 or utf-8.\n";
  const std::string ignore = "--ignore takes a file name.\n";
  const auto unknown = [](const std::string& arg) {
    return "unknown option \"" + arg + "\"; --help lists the options.\n";
  };
  const std::vector<RefusedCase> cases{
      {{"--fromat=json", "missing.lst"}, unknown("--fromat=json")},
      {{"missing.lst", "--help=x"}, unknown("--help=x")},
      {{"--no-progress=1", "missing.lst"}, unknown("--no-progress=1")},
      {{"--", "missing.lst"}, unknown("--")},
      {{"--x"}, unknown("--x")},
      {{"--format=json", "--Format=csv", "missing.lst"}, unknown("--Format=csv")},
      {{"--format", "missing.lst"}, format},
      {{"--format=", "missing.lst"}, format},
      {{"--format=JSON", "missing.lst"}, format},
      {{"--format=xml", "missing.lst"}, format},
      {{"--charset=cp1252", "missing.lst"}, charset},
      {{"--charset=UTF-8", "missing.lst"}, charset},
      {{"--charset", "missing.lst"}, charset},
      {{"--ignore", "missing.lst"}, ignore},
      {{"--ignore=", "missing.lst"}, ignore},
      // The first refusal ends the run, before any -V behind it.
      {{"--format=csv", "--charset=koi8", "-V"}, charset},
  };
  for (const Executable& exe : executables()) {
    for (const RefusedCase& c : cases) {
      std::string trace = exe.name;
      for (const std::string& arg : c.args) {
        trace += " " + arg;
      }
      SCOPED_TRACE(trace);
      TempDir empty;
      const ProgramResult result = run_program(exe.path, c.args, in_folder(empty.path().string()));
      EXPECT_EQ(result.out, banner(exe) + ERROR_PREFIX);
      EXPECT_EQ(result.err, c.message);
      EXPECT_EQ(result.exit_status, 6);
    }
  }
}

// An argument that begins with "--" is never the list file: a list named
// so is given with its folder.
TEST(LongOptions, ListNamedLikeALongOption) {
  TempDir dir;
  dir.write("--x", "DOOM11.ZIP  a\nDOOM12.ZIP  b\n");
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult result =
        run_program(exe.path, {"--format=names", "--no-progress", "./--x"}, in_folder(dir.path().string()));
    EXPECT_EQ(result.raw_out, console_text("DOOM12.ZIP DOOM11.ZIP\n"));
    EXPECT_EQ(result.err, banner(exe) + head("./--x", 2, 0, 0) + FREEING);
    EXPECT_EQ(result.exit_status, 0);
  }
}

// DOOM11.ZIP leads DOOM12.ZIP, DOOM13.ZIP and the DOOM11.ZIP of the other
// area; #GAME1.ZIP (key GAME1) leads #GAME2.ZIP.
const std::string IGNORE_LIST =
    "Area : Games\n"
    "DOOM11.ZIP  a\n"
    "DOOM12.ZIP  b\n"
    "DOOM13.ZIP  c\n"
    "#GAME1.ZIP  d\n"
    "#GAME2.ZIP  e\n"
    "Area : Other\n"
    "DOOM11.ZIP  f\n";

struct IgnoreCase {
  const char* name;
  std::vector<std::string> files;  ///< one --ignore for each
  std::string groups;              ///< in the names format
};

void PrintTo(const IgnoreCase& c, std::ostream* out) {
  *out << c.name;
}

class IgnoreFiles : public ::testing::TestWithParam<IgnoreCase> {};

TEST_P(IgnoreFiles, NamesOnOneLineAreNeverAPair) {
  const IgnoreCase& c = GetParam();
  TempDir dir;
  dir.write("games.lst", IGNORE_LIST);
  std::vector<std::string> arguments{"--format=names", "--no-progress", "games.lst"};
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const std::string name = "ignore" + std::to_string(i) + ".txt";
    dir.write(name, c.files[i]);
    arguments.push_back("--ignore=" + name);
  }
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult result = run_program(exe.path, arguments, in_folder(dir.path().string()));
    EXPECT_EQ(result.raw_out, console_text(c.groups));
    EXPECT_EQ(result.err, banner(exe) + head("games.lst", 6, 0, 2) + FREEING);
    EXPECT_EQ(result.exit_status, 0);
  }
}

const std::string ALL_GROUPS = "DOOM12.ZIP DOOM13.ZIP DOOM11.ZIP DOOM11.ZIP\n#GAME2.ZIP #GAME1.ZIP\n";
const std::string DOOM12_APART = "DOOM13.ZIP DOOM11.ZIP DOOM11.ZIP\n#GAME2.ZIP #GAME1.ZIP\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, IgnoreFiles,
    ::testing::Values(
        IgnoreCase{"NoFile", {}, ALL_GROUPS},
        // DOOM13.ZIP still joins DOOM11.ZIP, and so does the other area's
        // DOOM11.ZIP.
        IgnoreCase{"TwoNames", {"DOOM11.ZIP DOOM12.ZIP\n"}, DOOM12_APART},
        IgnoreCase{"CommentsEmptyLinesCaseTabsAndCrLf",
                   {"# DOOM11.ZIP DOOM13.ZIP\n#\tDOOM11.ZIP DOOM11.ZIP\n#\r\n\n  \n\tdoom11.zip\tDoom12.Zip  \r\n"},
                   DOOM12_APART},
        // "#" is a comment only alone or before a blank or tab at the start
        // of a line: here it is a name, and so are the names behind it.
        IgnoreCase{
            "HashInNames", {"#GAME1.ZIP #GAME2.ZIP # DOOM11.ZIP DOOM13.ZIP\n"}, "DOOM12.ZIP DOOM11.ZIP DOOM11.ZIP\n"},
        // Two entries of one name stay apart only when it stands twice.
        IgnoreCase{"SameNameOnce", {"DOOM11.ZIP\n"}, ALL_GROUPS},
        IgnoreCase{
            "SameNameTwice", {"DOOM11.ZIP DOOM11.ZIP\n"}, "DOOM12.ZIP DOOM13.ZIP DOOM11.ZIP\n#GAME2.ZIP #GAME1.ZIP\n"},
        IgnoreCase{"TwoFilesAdd",
                   {"DOOM11.ZIP DOOM12.ZIP\n", "#GAME2.ZIP #GAME1.ZIP\n"},
                   "DOOM13.ZIP DOOM11.ZIP DOOM11.ZIP\n"}),
    [](const ::testing::TestParamInfo<IgnoreCase>& info) { return std::string(info.param.name); });

// The workflow: the names document of a run, read back as an ignore file,
// keeps every one of its groups apart (names of more than 13 characters
// among them).
TEST(IgnoreFileWorkflow, NamesDocumentReadBackLeavesNoDupes) {
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    TempDir dir;
    const std::string review = (dir.path() / "review.txt").string();
    const ProgramResult names =
        run_program(exe.path, {"--format=names", BOARD_SIZES, "-o" + review, BOARD}, in_folder(board_folder()));
    ASSERT_EQ(names.exit_status, 0);
    EXPECT_EQ(read_file(review), board_document("names", exe));

    const ProgramResult again =
        run_program(exe.path, {"--ignore=" + review, "--no-progress", BOARD_SIZES, BOARD}, in_folder(board_folder()));
    EXPECT_EQ(again.out, banner(exe) + board_head() + "no dupes found.\n" + FREEING);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.exit_status, 0);
  }
}

// An ignore file that cannot be read stops the run before the list is read
// (here it does not even exist).
TEST(IgnoreFileWorkflow, UnreadableIgnoreFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  const std::string output = (dir.path() / "dupes.csv").string();
  for (const Executable& exe : executables()) {
    for (const std::string ignore : {"absent.txt", "folder"}) {
      const std::string message = "cannot read the ignore file \"" + ignore + "\".\n";
      struct Run {
        std::vector<std::string> args;
        bool document_on_stdout;
      };
      const std::vector<Run> runs{
          {{"--ignore=" + ignore, "missing.lst"}, false},
          {{"--format=json", "missing.lst", "--ignore=" + ignore}, true},
          {{"--format=csv", "-o" + output, "--ignore=" + ignore, "missing.lst"}, false},
      };
      for (const Run& run : runs) {
        std::string trace = exe.name;
        for (const std::string& arg : run.args) {
          trace += " " + arg;
        }
        SCOPED_TRACE(trace);
        const ProgramResult result = run_program(exe.path, run.args, in_folder(dir.path().string()));
        if (run.document_on_stdout) {
          EXPECT_EQ(result.raw_out, "");
          EXPECT_EQ(result.err, banner(exe) + ERROR_PREFIX + message);
        } else {
          EXPECT_EQ(result.out, banner(exe) + ERROR_PREFIX);
          EXPECT_EQ(result.err, message);
        }
        EXPECT_EQ(result.exit_status, 2);
      }
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"folder"});
  }
}

}  // namespace
