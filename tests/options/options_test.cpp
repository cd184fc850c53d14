// Command-line parsing into the run's settings.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "options/settings.h"
#include "support/console_capture.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

// The two parts of an error reach different streams: this prefix is expected on standard output
// and the message itself on standard error. Tests must compare them separately, never as one
// joined text.
const std::string kErrorPrefix = "\nERROR: ";
// Shared by unknown options, an incomplete -f and a percentage above 100, so a match on this text
// does not tell which check refused the argument.
const std::string kBadParameter = "invalid parameter found! Try -? to get help.\n";
const std::string kAreaLength = "invalid length of area tag.\n";

// Every field in one text, so a mismatch shows which field differs.
std::string describe(const Settings& s) {
  std::string text;
  // The brackets make blanks at the ends and empty values visible: a trigger "Files in " prints as
  // [Files in ], an empty one as [].
  text += "list_file=[" + s.list_file + "]\n";
  text += "output_file=[" + s.output_file + "]\n";
  text += "area_trigger=[" + s.area_trigger + "]\n";
  text += "area_tag_length=" + std::to_string(s.area_tag_length) + "\n";
  text += "skip_extension_count=" + std::to_string(s.skip_extension_count) + "\n";
  // The count is printed unclamped above, while the loop also stops at the table size, so a count
  // that is too large shows up as a mismatch instead of a read past the table. Slots beyond the
  // count are not printed: what a clearing option leaves behind in them does not matter.
  for (int i = 0; i < s.skip_extension_count && i < SKIP_EXTENSIONS_MAX; ++i) {
    text += "  ext[" + s.skip_extensions[static_cast<std::size_t>(i)] + "]\n";
  }
  text += "skip_area_count=" + std::to_string(s.skip_area_count) + "\n";
  for (int i = 0; i < s.skip_area_count && i < SKIP_AREAS_MAX; ++i) {
    text += "  area[" + s.skip_areas[static_cast<std::size_t>(i)] + "]\n";
  }
  text += "size_column=" + std::to_string(s.size_column) + "\n";
  text += "min_size=" + std::to_string(s.min_size) + "\n";
  text += "max_size_difference=" + std::to_string(s.max_size_difference) + "\n";
  return text;
}

// What one parse left behind: whether the run may go on, the text on each stream kept apart, and a
// copy of the settings that outlives the call.
struct ParseResult {
  bool goes_on;
  std::string out;
  std::string err;
  Settings settings;
};

// Parses `args` (without the program name) into fresh settings, as the
// OS/2 build does.
ParseResult parse(const std::vector<std::string>& args) {
  // The first entry stands for the program name, so an empty args still gives a count of 1. The
  // pointers borrow from the strings in args, which must stay alive and unchanged until
  // parse_options returns. No null pointer ends the array; its length is passed as the count.
  std::vector<const char*> argv{"Trevik2"};
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  test::ConsoleCapture console;
  Settings settings;
  // The real system is asked about arguments that begin with '/', so where paths begin that way,
  // cases such as "/a12" count as options only while the machine has no top folder of that name.
  const PhaseOutcome parsed = parse_options(static_cast<int>(argv.size()), argv.data(), settings, OS2_FLAVOUR, console,
                                            platform::real_system());
  return {parsed.ok(), console.out(), console.err(), settings};
}

// Replaces the whole list as describe() sees it: the count becomes the number of values and the
// first slots are overwritten, while later slots keep their old text. The index is not checked
// here, so values must not hold more than SKIP_EXTENSIONS_MAX entries.
void set_extensions(Settings& s, const std::vector<std::string>& values) {
  s.skip_extension_count = static_cast<std::int32_t>(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    s.skip_extensions[i] = values[i];
  }
}

// Works like set_extensions, with SKIP_AREAS_MAX as the limit. The area list starts out empty, so
// one pattern gives a count of 1, whereas the extension list starts with three entries.
void set_skip_areas(Settings& s, const std::vector<std::string>& values) {
  s.skip_area_count = static_cast<std::int32_t>(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    s.skip_areas[i] = values[i];
  }
}

// ---------------------------------------------------------------------------
// Options that let the run go on: the settings must equal the defaults with
// the listed changes, and nothing is printed.

struct AcceptedCase {
  // Also becomes the last part of the test's name, so it must be unique within the suite and hold
  // only letters, digits or underscores.
  const char* name;
  std::vector<std::string> args;
  // Applied to default settings to build the expected result. It needs to name only what differs
  // from the defaults; an empty body expects no change at all.
  std::function<void(Settings&)> change;
};

// Named in test listings by its name, not by its bytes.
void PrintTo(const AcceptedCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kLongName = std::string(150, 'n') + ".lst";  // beyond 128 characters

std::vector<AcceptedCase> accepted_cases() {
  // Gives -E.1 to -E.8. The three default extensions and .1 to .7 fill the ten slots, so .8 must
  // be dropped without a message and without stopping the run.
  std::vector<std::string> eight_extensions;
  for (int i = 1; i <= 8; ++i) {
    eight_extensions.push_back("-E." + std::to_string(i));
  }
  std::vector<std::string> twenty_one_patterns;
  // One pattern more than the table holds: P1 to P20 are stored and P21 is dropped silently.
  for (int i = 1; i <= 21; ++i) {
    twenty_one_patterns.push_back("-SP" + std::to_string(i));
  }
  std::vector<std::string> twenty_patterns_expected;
  for (int i = 1; i <= 20; ++i) {
    twenty_patterns_expected.push_back("P" + std::to_string(i));
  }

  // Letter case matters throughout: -a sets the length of the area tag and -A the trigger text.
  // Each row is parsed into its own fresh settings, so rows cannot affect each other and may be
  // reordered freely.
  return {
      {"Defaults", {"files.lst"}, [](Settings& s) { s.list_file = "files.lst"; }},
      {"NoListFile", {"-a5"}, [](Settings& s) { s.area_tag_length = 5; }},
      {"LaterListFileReplacesEarlier", {"first.lst", "second.lst"}, [](Settings& s) { s.list_file = "second.lst"; }},
      {"LongListFileNameKeptWhole", {kLongName}, [](Settings& s) { s.list_file = kLongName; }},

      {"OutputFile",
       {"-oreport.txt", "x.lst"},
       [](Settings& s) {
         s.output_file = "report.txt";
         s.list_file = "x.lst";
       }},
      {"OutputAloneResetsEarlierOutput", {"-oreport.txt", "-o"}, [](Settings&) {}},
      {"LaterOutputReplacesEarlier", {"-oa.txt", "-ob.txt"}, [](Settings& s) { s.output_file = "b.txt"; }},
      {"LongOutputNameKeptWhole", {"-o" + kLongName}, [](Settings& s) { s.output_file = kLongName; }},

      {"AreaLengthStopsAtFirstNonDigit", {"-a12abc"}, [](Settings& s) { s.area_tag_length = 12; }},
      {"AreaLengthNegative", {"-a-1"}, [](Settings& s) { s.area_tag_length = -1; }},
      {"AreaLengthLeadingBlanks", {"-a  7"}, [](Settings& s) { s.area_tag_length = 7; }},
      {"AreaLengthPlusSign", {"-a+80"}, [](Settings& s) { s.area_tag_length = 80; }},
      {"AreaLengthLaterReplacesEarlier", {"-a10", "-a20"}, [](Settings& s) { s.area_tag_length = 20; }},
      {"AreaLengthHugeHeldAtLimit", {"-a99999999999"}, [](Settings& s) { s.area_tag_length = INT32_MAX; }},
      {"AreaLengthHugeNegativeHeldAtLimit", {"-a-99999999999"}, [](Settings& s) { s.area_tag_length = INT32_MIN; }},

      {"Trigger", {"-AFiles in "}, [](Settings& s) { s.area_trigger = "Files in "; }},
      {"TriggerCutAt40",
       {"-A" + std::string(40, 't') + "overflow"},
       [](Settings& s) { s.area_trigger = std::string(40, 't'); }},
      {"TriggerDash", {"-A-"}, [](Settings& s) { s.area_trigger = ""; }},
      {"TriggerDashWithRest", {"-A-x"}, [](Settings& s) { s.area_trigger = ""; }},
      {"TriggerEmptyValue", {"-A"}, [](Settings& s) { s.area_trigger = ""; }},
      {"TriggerLaterReplacesEarlier", {"-A-", "-AGroup:"}, [](Settings& s) { s.area_trigger = "Group:"; }},

      {"ExtensionAdded",
       {"-E.ZIP"},
       [](Settings& s) {
         // A new extension goes behind the three defaults and does not replace them; only -E-
         // empties the list first.
         set_extensions(s, {".GIF", ".JPG", ".BMP", ".ZIP"});
       }},
      {"ExtensionCutAt4",
       {"-E.JPEG"},
       [](Settings& s) {
         // The limit of four characters includes the dot: ".JPEG" has five and is stored as
         // ".JPE".
         set_extensions(s, {".GIF", ".JPG", ".BMP", ".JPE"});
       }},
      {"ExtensionEmptyValueAdded",
       {"-E"},
       [](Settings& s) {
         // An empty value is not ignored: it takes a slot of its own and raises the count from 3
         // to 4.
         set_extensions(s, {".GIF", ".JPG", ".BMP", ""});
       }},
      {"ExtensionDashClears", {"-E-"}, [](Settings& s) { set_extensions(s, {}); }},
      {"ExtensionDashWithRestClears", {"-E-x"}, [](Settings& s) { set_extensions(s, {}); }},
      {"ExtensionClearThenAdd", {"-E-", "-E.ZIP"}, [](Settings& s) { set_extensions(s, {".ZIP"}); }},
      {"ExtensionTableFullIgnoresEighth", eight_extensions,
       [](Settings& s) {
         set_extensions(s, {".GIF", ".JPG", ".BMP", ".1", ".2", ".3", ".4", ".5", ".6", ".7"});
       }},

      {"SkipArea", {"-SADULT"}, [](Settings& s) { set_skip_areas(s, {"ADULT"}); }},
      {"SkipAreaCutAt20",
       {"-S" + std::string(20, 'p') + "overflow"},
       [](Settings& s) { set_skip_areas(s, {std::string(20, 'p')}); }},
      {"SkipAreaEmptyValueAdded", {"-S"}, [](Settings& s) { set_skip_areas(s, {""}); }},
      {"SkipAreaDashClears", {"-SA", "-SB", "-S-"}, [](Settings& s) { set_skip_areas(s, {}); }},
      {"SkipAreaDashWithRestClears", {"-SA", "-S-x"}, [](Settings& s) { set_skip_areas(s, {}); }},
      {"SkipAreaClearThenAdd", {"-SA", "-S-", "-SB"}, [](Settings& s) { set_skip_areas(s, {"B"}); }},
      {"SkipAreaTableFullIgnoresTwentyFirst", twenty_one_patterns,
       [twenty_patterns_expected](Settings& s) { set_skip_areas(s, twenty_patterns_expected); }},

      {"SizeOptions",
       {"-f30,1000,20"},
       [](Settings& s) {
         s.size_column = 30;
         s.min_size = 1000;
         s.max_size_difference = 20;
       }},
      {"SizeOptionsBlanksBeforeNumbers",
       {"-f 30, 1000,\t20"},
       [](Settings& s) {
         // Blanks and tabs are skipped before a number but not before a comma: "-f1 ,2,3" is among
         // the refused cases.
         s.size_column = 30;
         s.min_size = 1000;
         s.max_size_difference = 20;
       }},
      {"SizeOptionsPercentage100",
       {"-f1,2,100"},
       [](Settings& s) {
         // 100 is the highest percentage accepted; the refused cases hold 101. There is no
         // matching lower limit at zero, as the next case takes -5.
         s.size_column = 1;
         s.min_size = 2;
         s.max_size_difference = 100;
       }},
      {"SizeOptionsNegativePercentage", {"-f0,0,-5"}, [](Settings& s) { s.max_size_difference = -5; }},
      {"SizeOptionsNegativeMinimum",
       {"-f10,-3,0"},
       [](Settings& s) {
         // The third number, 0, needs no line here because it equals the default. For the same
         // reason the case above does not list its two zeros.
         s.size_column = 10;
         s.min_size = -3;
       }},
      {"SizeOptionsJunkAfterThirdIgnored",
       {"-f1,2,3xyz,9"},
       [](Settings& s) {
         // The third number ends at the first character that is not a digit, so "3xyz,9" gives 3,
         // and a fourth number is no error.
         s.size_column = 1;
         s.min_size = 2;
         s.max_size_difference = 3;
       }},
      {"SizeOptionsLaterReplaceEarlier",
       {"-f1,2,3", "-f4,5,6"},
       [](Settings& s) {
         s.size_column = 4;
         s.min_size = 5;
         s.max_size_difference = 6;
       }},
      {"SizeOptionsHugeHeldAtLimit",
       {"-f99999999999,-99999999999,0"},
       [](Settings& s) {
         // Values outside 32 bits are held at the nearest limit and do not wrap: 99999999999 is
         // above 2147483647 and becomes that limit.
         s.size_column = INT32_MAX;
         s.min_size = INT32_MIN;
       }},

      {"SlashPrefix",
       {"/oout.txt", "/a12", "/E.ZIP", "/SX", "/A-", "/f5,6,7", "x.lst"},
       [](Settings& s) {
         s.output_file = "out.txt";
         s.area_tag_length = 12;
         set_extensions(s, {".GIF", ".JPG", ".BMP", ".ZIP"});
         set_skip_areas(s, {"X"});
         s.area_trigger = "";
         s.size_column = 5;
         s.min_size = 6;
         s.max_size_difference = 7;
         s.list_file = "x.lst";
       }},
      {"OptionsAndListFileInAnyOrder",
       {"x.lst", "-a3", "y.lst", "-E-"},
       [](Settings& s) {
         // The later name wins even with options between the two, and an option after the last
         // name still takes effect.
         s.list_file = "y.lst";
         s.area_tag_length = 3;
         set_extensions(s, {});
       }},
  };
}

class AcceptedOptions : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedOptions, SetTheSettingsSilently) {
  const AcceptedCase& c = GetParam();
  // Starts from the same defaults as the settings inside parse(), so a changed default moves both
  // sides together, except where a case spells out the full list.
  Settings expected;
  c.change(expected);

  const ParseResult result = parse(c.args);

  EXPECT_TRUE(result.goes_on);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(describe(result.settings), describe(expected));
}

INSTANTIATE_TEST_SUITE_P(Options, AcceptedOptions, ::testing::ValuesIn(accepted_cases()),
                         [](const ::testing::TestParamInfo<AcceptedCase>& info) {
                           // Gives names such as
                           // Options/AcceptedOptions.SetTheSettingsSilently/Defaults, so a single
                           // case can be picked with a test filter.
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Options that stop the run with an error message.

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

// Named in test listings by its name, not by its bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<RefusedCase> refused_cases() {
  // For -a, a value without a number is treated like an explicit 0 and gets the same message,
  // although -1 is accepted. Several rows are accepted options in the other letter case, such as
  // -e for -E and -O for -o, to pin down that the two are not interchangeable.
  return {
      {"AreaLengthZero", {"-a0", "x.lst"}, kAreaLength},
      {"AreaLengthAlone", {"-a"}, kAreaLength},
      {"AreaLengthNotANumber", {"-aX"}, kAreaLength},
      {"AreaLengthSignOnly", {"-a-"}, kAreaLength},

      {"SizeOptionsTwoNumbers", {"-f1,2"}, kBadParameter},
      {"SizeOptionsOneNumber", {"-f1"}, kBadParameter},
      {"SizeOptionsNoValue", {"-f"}, kBadParameter},
      {"SizeOptionsBlankBeforeComma", {"-f1 ,2,3"}, kBadParameter},
      {"SizeOptionsNotNumbers", {"-fa,b,c"}, kBadParameter},
      {"SizeOptionsPercentageAbove100", {"-f0,0,101"}, kBadParameter},

      {"LowerV", {"-v"}, kBadParameter},
      {"LowerE", {"-e.ZIP"}, kBadParameter},
      {"LowerS", {"-sX"}, kBadParameter},
      {"UpperO", {"-Oout.txt"}, kBadParameter},
      {"UpperH", {"-H"}, kBadParameter},
      {"UnknownWithSlash", {"/x"}, kBadParameter},
      {"LoneDash", {"-"}, kBadParameter},
      {"LoneSlash", {"/"}, kBadParameter},
      {"UnknownAfterListFile", {"x.lst", "-z"}, kBadParameter},

      // The first stopping option ends the parsing: later ones are never seen.
      {"UnknownBeforeAreaLengthZero", {"-z", "-a0"}, kBadParameter},
      {"AreaLengthZeroBeforeUnknown", {"-a0", "-z"}, kAreaLength},
      {"BadSizeOptionsBeforeUnknown", {"-f1", "-z"}, kBadParameter},
      {"UnknownBeforeInformation", {"-z", "-V"}, kBadParameter},
  };
}

class RefusedOptions : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOptions, StopTheRunWithOneMessage) {
  const RefusedCase& c = GetParam();

  const ParseResult result = parse(c.args);

  EXPECT_FALSE(result.goes_on);
  // Compared for equality, not searched: a second error after the first would repeat the prefix
  // and fail here.
  EXPECT_EQ(result.out, kErrorPrefix);
  EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Options, RefusedOptions, ::testing::ValuesIn(refused_cases()),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Help and information: the run stops, the text goes to standard output, and
// nothing after the option is examined.

struct HelpCase {
  const char* name;
  std::vector<std::string> args;
  // Only the beginning is compared, so the rest of the text may change without touching these
  // cases.
  std::string out_begins_with;
};

// Named in test listings by its name, not by its bytes.
void PrintTo(const HelpCase& c, std::ostream* out) {
  *out << c.name;
}

// Names the program that parse() passes in, together with its flavour; a change there means
// checking this text too.
const std::string kUsageStart = "usage:  Trevik2 [Options [..]] filename\noptions:\n";
const std::string kInfoStart = "Important note: Trevik compares each entry of the file list with each other.\n";

std::vector<HelpCase> help_cases() {
  // "/hnosuchfolder/files.lst" is read as /h with the rest ignored, because its top folder does
  // not exist. In the rows with a faulty option after the help option, an error would show that
  // parsing had gone on too far.
  return {
      {"QuestionMark", {"-?"}, kUsageStart},
      {"LowerH", {"-h"}, kUsageStart},
      {"SlashH", {"/h"}, kUsageStart},
      {"PathBeginningWithSlashHInAMissingFolder", {"/hnosuchfolder/files.lst"}, kUsageStart},
      {"Information", {"-V"}, kInfoStart},
      {"SlashInformation", {"/V"}, kInfoStart},
      {"UnknownAfterInformation", {"-V", "-z"}, kInfoStart},
      {"AreaLengthZeroAfterInformation", {"-V", "-a0"}, kInfoStart},
      {"UnknownAfterUsage", {"x.lst", "-?", "-z"}, kUsageStart},
  };
}

class HelpOptions : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpOptions, StopTheRunWithTheirText) {
  const HelpCase& c = GetParam();

  const ParseResult result = parse(c.args);

  EXPECT_FALSE(result.goes_on);
  // If the output is shorter than expected, substr returns what there is, so the check fails with
  // a readable difference and does not throw.
  EXPECT_EQ(result.out.substr(0, c.out_begins_with.size()), c.out_begins_with);
  // Searched in standard output because that is where the error prefix goes; an empty error stream
  // alone would not rule it out.
  EXPECT_EQ(result.out.find("ERROR"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Options, HelpOptions, ::testing::ValuesIn(help_cases()),
                         [](const ::testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(ParseOptions, NoArgumentStopsSilently) {
  // Passes the program name alone. The run stops as it does for help, but with no text, and the
  // settings keep their defaults.
  const ParseResult result = parse({});
  EXPECT_FALSE(result.goes_on);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(describe(result.settings), describe(Settings{}));
}

TEST(ParseOptions, StartsWithoutOutputFile) {
  Settings settings;
  // A leftover value proves that parse_options clears the field itself. The parse() helper cannot
  // show this, since it starts from fresh settings, so the function is called directly.
  settings.output_file = "left.over";
  const char* argv[] = {"Trevik2", "x.lst"};
  test::ConsoleCapture console;

  EXPECT_TRUE(parse_options(2, argv, settings, OS2_FLAVOUR, console, platform::real_system()).ok());
  EXPECT_EQ(settings.output_file, "");
  EXPECT_EQ(settings.list_file, "x.lst");
}

}  // namespace

namespace {

// Where paths begin with '/', an argument that names an existing file or
// directory, or any path under an existing top folder, is the list; any
// other argument beginning with '/' stays an option.
TEST(ParseOptions, ExistingAbsolutePathIsTheListFile) {
  test::TempDir dir;
  // The file must really exist, because the parser asks the system whether an argument names
  // something. The missing name below is never created, but the folder that holds it is.
  const std::string list = dir.write("files.lst", "ALPHA.ZIP\n");
  const std::string folder = dir.path().string();
  const std::string missing = (dir.path() / "missing.lst").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string list_file;
    std::string output_file;
  };
  const std::vector<Case> cases {
    {"file", {list}, list, ""}, {"directory", {folder}, folder, ""},
#if defined(_WIN32)
        {"device", {"NUL"}, "NUL", ""},
#else
        {"device", {"/dev/null"}, "/dev/null", ""},
#endif
        {"second argument replaces a relative one", {"other.lst", list}, list, ""},
        {"relative after absolute", {list, "other.lst"}, "other.lst", ""},
        {"missing file in an existing folder", {missing}, missing, ""},
        {"with options around it", {"/oreport.txt", list, "-a40"}, list, "report.txt"},
  };
  // The row "/oreport.txt" relies on there being no such entry at the top of the file system; it
  // is then read as -o with "report.txt".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult result = parse(c.args);
    EXPECT_TRUE(result.goes_on);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(result.settings.list_file, c.list_file);
    EXPECT_EQ(result.settings.output_file, c.output_file);
  }

#if !defined(_WIN32)
  // A typo in a folder below an existing top folder: still the list, which
  // the load pass then cannot open (read as -o, it named "pt/bbss/...").
  const std::string top = folder.substr(0, folder.find('/', 1));
  // The search starts at index 1 to pass the leading slash: a folder "/tmp/abc" gives the top
  // "/tmp" and the name "/tmp/no such folder/files.lst". Only the top folder has to exist for this
  // to count as the list.
  const std::string mistyped = top + "/no such folder/files.lst";
  const ParseResult typo = parse({mistyped});
  EXPECT_TRUE(typo.goes_on);
  EXPECT_EQ(typo.settings.list_file, mistyped);
  EXPECT_EQ(typo.settings.output_file, "");

  // Under a top folder that does not exist, an option: -o with the rest of
  // the argument, -S with "OS/2", and a letter that is none.
  const std::string absent_o = test::absent_top_folder("oreport");
  const std::string absent_s = test::absent_top_folder("SOS");
  const ParseResult result = parse({absent_o + "/x.txt", absent_s + "/2", "/E.GIF", list});
  EXPECT_TRUE(result.goes_on);
  // substr(2) drops the slash and the option letter: a folder name "/oreport" leaves
  // "report/x.txt". The expectation is built from the name the helper returned, not from a fixed
  // text.
  EXPECT_EQ(result.settings.output_file, absent_o.substr(2) + "/x.txt");
  EXPECT_EQ(result.settings.skip_area_count, 1);
  // "/SOS" would give "OS/2" here. The pattern has to stay within the 20 characters that are kept,
  // or the stored text would be cut and differ.
  EXPECT_EQ(result.settings.skip_areas[0], absent_s.substr(2) + "/2");
  // .GIF is already among the three defaults, yet it is added again as the fourth entry:
  // duplicates are not filtered out.
  EXPECT_EQ(result.settings.skip_extension_count, 4);
  EXPECT_EQ(result.settings.skip_extensions[3], ".GIF");
  EXPECT_EQ(result.settings.list_file, list);
  const ParseResult refused = parse({test::absent_top_folder("srv") + "/no/such/files.lst"});
#else
  // Windows paths begin with a drive letter or a backslash: every argument
  // that begins with '/' is an option.
  const ParseResult refused = parse({"/srv/no/such/files.lst"});
#endif
  // Both branches above end in an option letter 's', which is unknown in lower case, so the
  // argument is refused and not taken as -S.
  EXPECT_FALSE(refused.goes_on);
  EXPECT_EQ(refused.out, kErrorPrefix);
  EXPECT_EQ(refused.err, kBadParameter);
}

}  // namespace
