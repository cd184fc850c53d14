// Both builds on six file lists published by others (tests/data/real). The
// figures and groups checked here were worked out by reading the lists:
// which lines are entries, which keys are too short, which names lie within
// the distance of their leader, which sizes the filter keeps.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::banner;
using trevik::test::Executable;
using trevik::test::executables;
using trevik::test::ProgramResult;
using trevik::test::read_file;
using trevik::test::real_path;
using trevik::test::run_program;
using trevik::test::statistics;
using trevik::test::RunOptions;
using trevik::test::TempDir;
using trevik::test::WIPE;

namespace {

RunOptions in_real_data() {
  RunOptions options;
  // The lists are named relative to their folder, as the reading line and
  // the expected texts show them.
  options.working_directory = real_path("");
  return options;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The one line of `list` that begins with `start`, as the report prints it:
// without its CR, cut to 249 characters, with a line end.
std::string reported_line(const std::string& list, const std::string& start) {
  std::size_t begin = list.compare(0, start.size(), start) == 0 ? 0 : list.find("\n" + start);
  if (begin == std::string::npos) {
    ADD_FAILURE() << "no line begins with " << start;
    return "";
  }
  if (begin != 0) {
    ++begin;
  }
  if (list.find("\n" + start, begin) != std::string::npos) {
    ADD_FAILURE() << "more than one line begins with " << start;
  }
  std::size_t end = list.find('\n', begin);
  std::string text = list.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (!text.empty() && text.back() == '\r') {
    text.pop_back();
  }
  return text.substr(0, 249) + "\n";
}

// One reported entry: the name of its area and how its line begins.
struct Entry {
  std::string area;
  std::string line_start;
};

// A group as the report shows it: members in list order, then the leader.
std::string group_text(const std::string& list, const std::vector<Entry>& group) {
  std::string text;
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (i == 0 || group[i].area != group[i - 1].area) {
      text += "Area: " + group[i].area + "\n";
    }
    text += "  " + reported_line(list, group[i].line_start);
  }
  return text + "\n";
}

void expect_group(const std::string& report, const std::string& list, const std::vector<Entry>& group) {
  const std::string text = group_text(list, group);
  const std::size_t at = report.find("\n" + text);
  ASSERT_NE(at, std::string::npos) << "group of " << group.back().line_start << " not reported as\n" << text;
  // Nothing more belongs to the group: the next group or section follows.
  const std::string rest = report.substr(at + 1 + text.size());
  EXPECT_TRUE(rest.rfind("Area: ", 0) == 0 || rest.rfind("\n\nAreas with possible dupes:\n\n", 0) == 0)
      << "group of " << group.back().line_start << " goes on with\n"
      << rest.substr(0, 200);
}

// Each progress line is "NNN%  (area)\r", the percentage never falling.
void expect_progress_lines(const std::string& progress) {
  int last_percent = 0;
  std::size_t at = 0;
  while (at < progress.size()) {
    const std::size_t end = progress.find('\r', at);
    ASSERT_NE(end, std::string::npos) << progress.substr(at, 100);
    const std::string line = progress.substr(at, end - at);
    ASSERT_GE(line.size(), 8u) << line;
    const std::string digits = line.substr(0, 3);
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << line;
    EXPECT_EQ(line.substr(3, 4), "%  (") << line;
    EXPECT_EQ(line.back(), ')') << line;
    const int percent = std::stoi(digits);
    EXPECT_GE(percent, last_percent);
    EXPECT_LT(percent, 100);
    last_percent = percent;
    at = end + 1;
  }
}

struct RealRun {
  const char* name;
  const char* list;
  std::vector<std::string> options;
  int files;
  int skipped;
  int areas;
  const char* max_difference;
  const char* min_size;
  int dupes;
  std::string area_counts;  // the start of the per-area section
  std::vector<std::vector<Entry>> groups;
  std::vector<std::string> absent;  // texts the report must not hold
};

const std::string UPLOADS = R"(\jsage\znode3\uploads)";
const std::string SF_UPLOADS = R"(path: \jsage\znode3\uploads)";
const std::string BASIC = R"(\beehive\basic)";

std::vector<Entry> in_area(const std::string& area, const std::vector<std::string>& starts) {
  std::vector<Entry> entries;
  for (const std::string& start : starts) {
    entries.push_back({area, start});
  }
  return entries;
}

const std::vector<RealRun>& real_runs() {
  static const std::vector<RealRun> runs{
      // 219 lines begin with a letter or digit; the area line, CP/M. and
      // T12.LBR (keys of three characters) are no entries; "Sage ZNODE-3
      // Uploads" before the area line and the "Name" heading are.
      // ZXD166.Z80, ZXD166.ZZ0 and their leader ZXD162.LBR (38400, 18816,
      // 27904: mean 28373, deviations 27, 34) fall to the 20 % filter.
      {"PcbOneAreaWithSizeFilter",
       "walnut-cpm_PCB_DIR226",
       {"-Apath: ", "-f13,0,20"},
       216,
       0,
       1,
       "20 %",
       "disabled",
       10,
       UPLOADS + ": 0010\n",
       {in_area(UPLOADS, {"ORDER.SZS ", "ORDER.LBR "}), in_area(UPLOADS, {"SWZ10.LBR ", "SWX10.LBR "})},
       {"ZXD166", "ZXD162"}},
      // Descriptions on one line, 123 of them longer than 249 characters.
      // 218 lines begin with a letter or digit; the area line, CP/M and
      // T12.LBR (keys of three characters) are no entries, and the three
      // lines of dashes give empty keys: 215 entries. The tails of the long
      // lines are passed over, so none of them is an entry. The report cuts
      // the long lines at 249 characters and ends each with a line end.
      {"SpitfireLongLinesWholeLineAreaName",
       "walnut-cpm_SF_SFFILES.226",
       {"-Apath:", "-a-1"},
       215,
       0,
       1,
       "disabled",
       "disabled",
       32,
       SF_UPLOADS + ": 0032\n",
       {in_area(SF_UPLOADS, {"ORDER.SZS ", "ORDER.LBR "}), in_area(SF_UPLOADS, {"SWZ10.LBR ", "SWX10.LBR "})},
       {}},
      // Without area lines every line is read: the area titles become
      // entries too (their size is 0, the group's mean 0). Of 23449 lines
      // that begin with neither a blank, a tab nor a line end, 2948 give keys
      // of fewer than four characters, and C64RS232.GIF and FLAG.GIF are
      // skipped.
      // BLANK1.CST (7808 against a mean of 10965, deviation 29) leaves the
      // group of BLANK.CST; BLOCK.PAS is one step from the member BLACK.LBR
      // but two from BLANK.CST and does not join.
      {"IndexWithoutAreasWithSizeFilter",
       "walnut-cpm_00-INDEX.TXT",
       {"-A-", "-f13,0,20"},
       20499,
       2,
       0,
       "20 %",
       "disabled",
       4648,
       "**none**: 4648\n",
       {in_area("**none**", {"Programs in Basic", "Programming Tools"}),
        in_area("**none**", {"BLACK.LBR ", "BLANK.CST "})},
       {"BLANK1.CST"}},
      // 110 of the 602 areas lie outside \simtel and \cpm. BLANK.CST draws
      // BLANK1.CST from its own area and BLACK.LBR from another.
      {"RbbsSkipAreasAndMinimumSize",
       "walnut-cpm_RBBS_ALL.DIR",
       {"-Apath: ", R"(-S\simtel)", R"(-S\cpm)", "-f13,1024,0"},
       5512,
       2,
       110,
       "disabled",
       "1024",
       2381,
       "",
       {{{BASIC, "BLANK1.CST "}, {R"(\lambda\misc)", "BLACK.LBR "}, {BASIC, "BLANK.CST "}},
        {{R"(\zsys\znode-12\a)", "BUZZ.LBR "}, {BASIC, "BUZZZ.MWB "}}},
       {R"(Area: \simtel)", R"(Area: \cpm)"}},
      // 842 entry lines, 14 with keys under four characters. Case counts
      // inside a key: TSBAT72 is five steps from tsbat50 and leads its own
      // group; tsbat79c is three steps from tsbat50 and joins none.
      {"FilesBbsMixedCase",
       "BFDS_FILES.BBS",
       {"-A-"},
       828,
       0,
       0,
       "disabled",
       "disabled",
       168,
       "**none**: 0168\n",
       {in_area("**none**",
                {"tsbat54.zip ", "tsbat58.zip ", "tsbat63.zip ", "tsbat66.zip ", "tsbat67.zip ", "tsbat68.zip ",
                 "tsbat69.zip ", "tsbat74.zip ", "tsbat76.zip ", "tsbat77.zip ", "tsbat78.zip ", "tsbat79.zip ",
                 "tsbat80.zip ", "tsbat81.zip ", "tsbat82.zip ", "tsbat50.zip "}),
        in_area("**none**", {"TSBAT73.ZIP ", "TSBAT72.ZIP "})},
       {"tsbat79c.zip"}},
  };
  return runs;
}

void PrintTo(const RealRun& run, std::ostream* out) {
  *out << run.name;
}

class RealListReport : public ::testing::TestWithParam<RealRun> {};

TEST_P(RealListReport, ScreenAndFileReports) {
  const RealRun& run = GetParam();
  const std::string list = read_file(real_path(run.list));
  std::vector<std::string> arguments = run.options;
  arguments.push_back(run.list);
  const std::string head = "Reading filelist '" + std::string(run.list) + "' ...\nFound " + std::to_string(run.files) +
                           " files, " + std::to_string(run.skipped) + " skipped and " + std::to_string(run.areas) +
                           " area tags.\nPress ^C to abort!\n\n";

  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult screen = run_program(exe.path, arguments, in_real_data());
    EXPECT_EQ(screen.err, "");
    EXPECT_EQ(screen.exit_status, 0);
    ASSERT_EQ(screen.out.substr(0, banner(exe).size() + head.size()), banner(exe) + head);
    const std::size_t progress_start = banner(exe).size() + head.size();
    const std::size_t wipe = screen.out.find(WIPE, progress_start);
    ASSERT_NE(wipe, std::string::npos);
    const std::string progress = screen.out.substr(progress_start, wipe - progress_start);
    expect_progress_lines(progress);
    ASSERT_TRUE(ends_with(screen.out, "freeing memory..\n"));
    const std::size_t report_start = wipe + WIPE.size();
    const std::string report =
        screen.out.substr(report_start, screen.out.size() - report_start - std::string("freeing memory..\n").size());

    ASSERT_EQ(report.rfind("\nFiles with similar names:\n\n", 0), 0u);
    EXPECT_TRUE(
        ends_with(report, statistics(run.files, run.skipped, run.areas, run.max_difference, run.min_size, run.dupes)));
    EXPECT_NE(report.find("\n\nAreas with possible dupes:\n\n" + run.area_counts), std::string::npos);
    for (const std::vector<Entry>& group : run.groups) {
      expect_group(report, list, group);
    }
    for (const std::string& text : run.absent) {
      EXPECT_EQ(report.find(text), std::string::npos) << text;
    }

    TempDir dir;
    const std::string output = (dir.path() / "dupes.txt").string();
    std::vector<std::string> with_output = arguments;
    with_output.insert(with_output.begin(), "-o" + output);
    const ProgramResult file = run_program(exe.path, with_output, in_real_data());
    EXPECT_EQ(file.out,
              banner(exe) + head + progress + WIPE + std::to_string(run.dupes) + " dupes found.\nfreeing memory..\n");
    EXPECT_EQ(file.err, "");
    EXPECT_EQ(file.exit_status, 0);
    EXPECT_EQ(trevik::test::read_console_text(output), report);
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, RealListReport, ::testing::ValuesIn(real_runs()),
                         [](const ::testing::TestParamInfo<RealRun>& info) { return std::string(info.param.name); });

// Both walnut-cpm lists have 602 "path: " lines: the 200th named area stops
// the load pass.
TEST(RealListAreas, TooManyAreas) {
  const std::vector<std::pair<std::string, std::string>> runs{{"walnut-cpm_00-INDEX.TXT", "-Apath:"},
                                                              {"walnut-cpm_RBBS_ALL.DIR", "-Apath: "}};
  for (const Executable& exe : executables()) {
    for (const auto& [list, trigger] : runs) {
      SCOPED_TRACE(std::string(exe.name) + " " + list);
      const ProgramResult result = run_program(exe.path, {trigger, list}, in_real_data());
      EXPECT_EQ(result.out, banner(exe) + "Reading filelist '" + list + "' ...\n\nERROR: ");
      EXPECT_EQ(result.err, "too many areas tags!\n");
      EXPECT_EQ(result.exit_status, 5);
    }
  }
}

// The FidoNet list indents every entry by one blank, so no line starts an
// entry: its one area line is counted, and nothing is compared.
TEST(RealListAreas, IndentedEntriesGiveNoFiles) {
  TempDir dir;
  const std::string output = (dir.path() / "dupes.txt").string();
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    for (const bool to_file : {false, true}) {
      std::vector<std::string> arguments{"-AArea: ", "BFDSLIST.TXT"};
      if (to_file) {
        arguments.insert(arguments.begin(), "-o" + output);
      }
      const ProgramResult result = run_program(exe.path, arguments, in_real_data());
      EXPECT_EQ(result.out, banner(exe) +
                                "Reading filelist 'BFDSLIST.TXT' ...\n"
                                "Found 0 files, 0 skipped and 1 area tags.\n"
                                "Press ^C to abort!\n\n" +
                                WIPE + "no dupes found.\nfreeing memory..\n");
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exit_status, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

// SHA-256, to show that the lists are the published files, unchanged.
std::string sha256_hex(const std::string& data) {
  static const std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  std::array<std::uint32_t, 8> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string message = data;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  message += static_cast<char>(0x80);
  while (message.size() % 64 != 56) {
    message += '\0';
  }
  for (int shift = 56; shift >= 0; shift -= 8) {
    message += static_cast<char>((bits >> shift) & 0xff);
  }
  const auto rotate = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int b = 0; b < 4; ++b) {
        w[i] = (w[i] << 8) | static_cast<unsigned char>(message[block + static_cast<std::size_t>(4 * i + b)]);
      }
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = h;
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotate(v[4], 6) ^ rotate(v[4], 11) ^ rotate(v[4], 25);
      const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const std::uint32_t t1 = v[7] + s1 + choice + k[i] + w[i];
      const std::uint32_t s0 = rotate(v[0], 2) ^ rotate(v[0], 13) ^ rotate(v[0], 22);
      const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (int i = 0; i < 8; ++i) {
      h[static_cast<std::size_t>(i)] += v[static_cast<std::size_t>(i)];
    }
  }
  std::string hex;
  char digits[9];
  for (const std::uint32_t word : h) {
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

TEST(RealListFiles, ListsAreThePublishedFiles) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::vector<std::pair<std::string, std::string>> lists{
      {"walnut-cpm_00-INDEX.TXT", "4c56fa2f43538eefec12ee9e7ffe7ce599fd7494e7931a8aaa4c4adab7f83c06"},
      {"walnut-cpm_RBBS_ALL.DIR", "c506d8ea95a5bc6887b11df3ad32869bcfa8d8843d559513f38f70998c92d74d"},
      {"walnut-cpm_PCB_DIR226", "8857052ff2efbfd4fac515df92ab4ea80ec770d6a4793f025ea78a313a43f86a"},
      {"walnut-cpm_SF_SFFILES.226", "0022c0f241de40bcc7d8e7f9d33f99fd3672f8553fe6e150be0f00741e54c6ba"},
      {"BFDSLIST.TXT", "42e54ee4f46f90311db1c0a1b3a14d673192f7338998bbb0e866c910aee6c8eb"},
      {"BFDS_FILES.BBS", "9283c76eaa02dcdb4e02a2d01b0dbb51f779abc1b87ee3811097bba427629013"}};
  for (const auto& [name, hash] : lists) {
    EXPECT_EQ(sha256_hex(read_file(real_path(name))), hash) << name;
  }
}

}  // namespace
