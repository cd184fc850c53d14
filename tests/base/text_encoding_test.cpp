// The list's bytes as Unicode text: each code page's characters, UTF-8's
// repairs, and the quoting of JSON strings and CSV fields.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/text_encoding.h"

using namespace trevik;
using namespace std::string_literals;

namespace {

// Holds one input and the exact text expected for it, shared by the decoding, JSON and CSV tests.
// For the last two, `utf8` includes the quoting as well as the converted characters. Each test
// loops over a table of these, appends to a string that already holds something, and compares the
// whole string.
struct DecodeCase {
  Charset charset;
  std::string bytes;
  std::string utf8;
};

TEST(TextEncoding, DecodesEachCharset) {
  // The `s` suffix matters where a literal holds \x00: built from a plain literal, the string
  // would end at that byte and test only "A z". The literal "ab\x82" is split before "cd" because
  // c and d are hex digits and would be taken into the escape.
  const DecodeCase cases[] = {
      // ASCII, control characters included, is the same in every charset.
      {Charset::cp437, "A z\x00\x1A\x1F\x7F"s, "A z\x00\x1A\x1F\x7F"s},
      {Charset::cp850, "A z\x00\x1A\x1F\x7F"s, "A z\x00\x1A\x1F\x7F"s},
      {Charset::cp866, "A z\x00\x1A\x1F\x7F"s, "A z\x00\x1A\x1F\x7F"s},
      {Charset::latin1, "A z\x00\x1A\x1F\x7F"s, "A z\x00\x1A\x1F\x7F"s},
      {Charset::utf8, "A z\x00\x1A\x1F\x7F"s, "A z\x00\x1A\x1F\x7F"s},
      // U+00C7, U+2591, U+2554, U+2588, U+00DF, U+00A0.
      {Charset::cp437, "\x80\xB0\xC9\xDB\xE1\xFF", "\xC3\x87\xE2\x96\x91\xE2\x95\x94\xE2\x96\x88\xC3\x9F\xC2\xA0"},
      // U+0131, U+00C1, U+2554, U+2588.
      {Charset::cp850, "\xD5\xB5\xC9\xDB", "\xC4\xB1\xC3\x81\xE2\x95\x94\xE2\x96\x88"},
      // U+0410, U+0440, U+0401, U+2116, U+2554, U+00A0.
      {Charset::cp866, "\x80\xE0\xF0\xFC\xC9\xFF", "\xD0\x90\xD1\x80\xD0\x81\xE2\x84\x96\xE2\x95\x94\xC2\xA0"},
      // U+0080, U+00E9, U+00FF.
      {Charset::latin1, "\x80\xE9\xFF", "\xC2\x80\xC3\xA9\xC3\xBF"},
      // Between plain ASCII, which stays where it is.
      {Charset::cp437,
       "ab\x82"
       "cd",
       "ab\xC3\xA9"
       "cd"},
      {Charset::cp437, "", ""},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(charset_name(c.charset)) + " \"" + c.bytes + "\"");
    // Starting from "x" shows that the call appends: one that cleared or replaced the string would
    // fail even with correct characters.
    std::string out = "x";
    append_utf8(out, c.bytes, c.charset);
    EXPECT_EQ(out, "x" + c.utf8);
  }
}

// Both members are views, so what they point to must outlive the table.
struct Utf8Case {
  std::string_view bytes;
  std::string_view utf8;
};

TEST(TextEncoding, Utf8KeepsWellFormedAndReplacesEachMaximalSubpart) {
  // The number of U+FFFD follows from where a sequence stops being possible. E2 82 is a valid
  // beginning, so both bytes give one. F0 must be followed by 90 to BF, so in F0 80 80 each byte
  // fails by itself and gives three.
  const std::string_view fffd = "\xEF\xBF\xBD";
  // These are named strings, not expressions inside the table, because the table keeps only views
  // and a temporary would be gone before the loop reads it.
  const std::string two = std::string(fffd) + std::string(fffd);
  const std::string three = two + std::string(fffd);
  const std::string four = three + std::string(fffd);
  // The byte that breaks a sequence off is not swallowed: E2 82 41 gives one U+FFFD and then the
  // A.
  const std::string before_a = std::string(fffd) + "A";
  const Utf8Case cases[] = {
      {"\xC3\xA9", "\xC3\xA9"},                                          // U+00E9
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},                                  // U+20AC
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                          // U+1F600
      {"\xED\x9F\xBF\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xF4\x8F\xBF\xBF"},  // U+D7FF, U+10FFFF
      {"\xC0\xAF", two},                                                 // overlong '/'
      {"\xE2\x82", fffd},                                                // cut short by the end
      {"\xF0\x80\x80", three},                                           // overlong
      {"\xED\xA0\x80", three},                                           // a surrogate
      {"\xF4\x90\x80\x80", four},                                        // above U+10FFFF
      {"\xE2\x82\x41", before_a},                                        // cut short by ASCII
      {"\x80", fffd},                                                    // a continuation byte alone
      {"\xFF", fffd},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytes));
    std::string out;
    append_utf8(out, c.bytes, Charset::utf8);
    EXPECT_EQ(out, c.utf8);
  }
}

TEST(TextEncoding, JsonStringEscapesQuoteBackslashAndControls) {
  const DecodeCase cases[] = {
      {Charset::cp437, "", R"("")"},
      {Charset::cp437, "FILE.ZIP", R"("FILE.ZIP")"},
      {Charset::cp437, R"(say "hi")", R"("say \"hi\"")"},
      {Charset::cp437, R"(C:\BBS)", R"("C:\\BBS")"},
      {Charset::cp437, "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {Charset::cp437, "\x00\x01\x1F"s, R"("\u0000\u0001\u001f")"},
      {Charset::cp437, "\x1A", R"("\u001a")"},
      // U+007F and '/' stay as they are; U+00E9 and U+2554 go in as UTF-8.
      {Charset::cp437, "\x7F/\x82\xC9", "\"\x7F/\xC3\xA9\xE2\x95\x94\""},
      {Charset::utf8, "\xC3\xA9\"\xC0", "\"\xC3\xA9\\\"\xEF\xBF\xBD\""},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(charset_name(c.charset)) + " \"" + c.bytes + "\"");
    std::string out = "x";
    append_json_string(out, c.bytes, c.charset);
    EXPECT_EQ(out, "x" + c.utf8);
  }
}

TEST(TextEncoding, CsvFieldQuotedOnlyForCommaQuoteAndLineEnds) {
  // A tab, space, semicolon or apostrophe leaves the field bare, and an empty field stays empty.
  // Once quoted, an inner quote is doubled: say "hi" becomes "say ""hi""".
  const DecodeCase cases[] = {
      {Charset::cp437, "", ""},
      {Charset::cp437, "FILE.ZIP", "FILE.ZIP"},
      {Charset::cp437, "a\tb; c'd", "a\tb; c'd"},
      {Charset::cp437, "a,b", "\"a,b\""},
      {Charset::cp437, R"(say "hi")", R"("say ""hi""")"},
      {Charset::cp437, "a\rb", "\"a\rb\""},
      {Charset::cp437, "a\nb", "\"a\nb\""},
      // U+00E9 and U+2554, unquoted and quoted.
      {Charset::cp437, "\x82\xC9", "\xC3\xA9\xE2\x95\x94"},
      {Charset::cp866, "\x80,\x81", "\"\xD0\x90,\xD0\x91\""},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(charset_name(c.charset)) + " \"" + c.bytes + "\"");
    std::string out = "x";
    append_csv_field(out, c.bytes, c.charset);
    EXPECT_EQ(out, "x" + c.utf8);
  }
}

TEST(TextEncoding, CharsetNamesRoundTrip) {
  // The two arrays are matched by index, so a new charset needs an entry in both and a higher
  // count in the loop and the modulus.
  const Charset all[] = {Charset::cp437, Charset::cp850, Charset::cp866, Charset::latin1, Charset::utf8};
  const std::string_view names[] = {"cp437", "cp850", "cp866", "latin1", "utf-8"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(charset_name(all[i]), names[i]);
    // Starts as a different charset, the next in the array (for i = 4, the first), so a call that
    // returns true without setting it is caught.
    Charset read = all[(i + 1) % 5];
    EXPECT_TRUE(charset_from_name(names[i], read)) << names[i];
    EXPECT_EQ(read, all[i]) << names[i];
  }
}

// Names match exactly: upper case, a trailing space, or a hyphen missing or added is refused, and
// the caller's value must stay as it was.
TEST(TextEncoding, CharsetFromNameRefusesOtherText) {
  for (const std::string_view name : {"CP437", "utf8", "", "cp437 ", "latin-1"}) {
    Charset read = Charset::cp866;
    EXPECT_FALSE(charset_from_name(name, read)) << '"' << name << '"';
    EXPECT_EQ(read, Charset::cp866) << '"' << name << '"';
  }
}

}  // namespace
