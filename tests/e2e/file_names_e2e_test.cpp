// File names in any script: a list and a report named in Cyrillic, Greek
// and Chinese are read and written under exactly those names, and the
// reading line shows the name. On Windows the names reach the program as
// wide text, whatever the ANSI code page; elsewhere they are bytes, and the
// same runs hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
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
using trevik::test::path_of;
using trevik::test::ProgramResult;
using trevik::test::read_console_text;
using trevik::test::read_file;
using trevik::test::run_program;
using trevik::test::RunOptions;
using trevik::test::TempDir;
using trevik::test::WIPE;

namespace {

// Names as the test writes them: UTF-8, relative to the working directory.
struct NameCase {
  const char* script;
  std::string folder;  ///< empty, or a folder that holds both files
  std::string list;
  std::string report;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.script;
}

const std::string FIXTURE = "groups_across_areas";

std::string reading(const std::string& name) {
  return "Reading filelist '" + name + "' ...\n";
}

// What the fixture's run with -o prints after the reading line.
std::string console_after_reading() {
  const std::string screen = read_file(data_path("report/" + FIXTURE + ".expected"));
  const std::string head = reading(FIXTURE + ".lst");
  const std::size_t wipe = screen.find(WIPE);
  EXPECT_EQ(screen.rfind(head, 0), 0u);
  return screen.substr(head.size(), wipe + WIPE.size() - head.size()) + "6 dupes found.\nfreeing memory..\n";
}

// The names in `folder`, as the program would spell them.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(name_of(entry.path().filename()));
  }
  return names;
}

std::string in_folder(const NameCase& c, const std::string& name) {
  return c.folder.empty() ? name : c.folder + "/" + name;
}

// Writes the case's list, in its folder when it has one, into `dir`;
// returns the list's name relative to `dir`.
std::string write_list(const TempDir& dir, const NameCase& c, const std::string& bytes) {
  if (!c.folder.empty()) {
    std::filesystem::create_directory(dir.path() / path_of(c.folder));
  }
  const std::string list = in_folder(c, c.list);
  dir.write(list, bytes);
  return list;
}

class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, ListAndReportKeepTheirNames) {
  const NameCase& c = GetParam();
  const std::string list_bytes = read_file(data_path("report/" + FIXTURE + ".lst"));
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    TempDir dir;
    const std::string list = write_list(dir, c, list_bytes);
    const std::string report = in_folder(c, c.report);
    RunOptions options;
    options.working_directory = name_of(dir.path());
    const ProgramResult result = run_program(exe.path, {"-o" + report, list}, options);
    EXPECT_EQ(result.out, banner(exe) + reading(list) + console_after_reading());
    // Into a pipe the name's bytes are those it was given as: UTF-8.
    EXPECT_NE(result.raw_out.find(console_text(reading(list))), std::string::npos);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_console_text(name_of(dir.path()) + "/" + report),
              read_file(data_path("report/" + FIXTURE + ".report")));
    // Exactly the two names, and no look-alike beside them.
    const std::filesystem::path folder = dir.path() / path_of(c.folder);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{c.list, c.report}));
    EXPECT_EQ(read_file(name_of(dir.path()) + "/" + list), list_bytes);
  }
}

TEST_P(FileNames, ReportOverTheListUnderAnotherSpellingIsRefused) {
  const NameCase& c = GetParam();
  const std::string list_bytes = read_file(data_path("report/" + FIXTURE + ".lst"));
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    TempDir dir;
    const std::string list = write_list(dir, c, list_bytes);
    RunOptions options;
    options.working_directory = name_of(dir.path());
    const ProgramResult result = run_program(exe.path, {"-o./" + list, list}, options);
    EXPECT_EQ(result.out, banner(exe) + "\nERROR: ");
    EXPECT_EQ(result.err, "unable to create output file.\n");
    EXPECT_EQ(result.exit_status, 7);
    EXPECT_EQ(read_file(name_of(dir.path()) + "/" + list), list_bytes);
    EXPECT_EQ(names_in(dir.path() / path_of(c.folder)), (std::set<std::string>{c.list}));
  }
}

TEST_P(FileNames, MissingListIsNamedAsGiven) {
  const NameCase& c = GetParam();
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    TempDir dir;
    RunOptions options;
    options.working_directory = name_of(dir.path());
    const std::string list = in_folder(c, c.list);
    const ProgramResult result = run_program(exe.path, {list}, options);
    EXPECT_EQ(result.out, banner(exe) + reading(list) + "\nERROR: ");
    EXPECT_EQ(result.err, "unable to open file.\n");
    EXPECT_EQ(result.exit_status, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, FileNames,
                         ::testing::Values(NameCase{"Cyrillic", "", "файлы.lst", "отчёт.txt"},
                                           NameCase{"Greek", "", "αρχεία.lst", "αναφορά.txt"},
                                           NameCase{"Chinese", "", "文件列表.lst", "重复文件.txt"},
                                           NameCase{"CyrillicFolder", "списки", "Файлы BBS.lst", "дубли.txt"},
                                           // Outside the Basic Multilingual Plane: two UTF-16
                                           // units a character on Windows.
                                           NameCase{"Supplementary", "", "𝔣𝔦𝔩𝔢𝔰.lst", "𝔡𝔲𝔭𝔢𝔰.txt"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.script); });

}  // namespace
