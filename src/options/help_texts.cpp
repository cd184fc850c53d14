// The usage and information texts, byte for byte.
#include "base/output.h"
#include "options/flavour.h"
#include "options/settings.h"

namespace trevik {

// Called for -?, -h and --help; parse_options returns straight after, so arguments behind the
// option are not read.
void print_usage(Writer& out, const Flavour& flavour) {
  // No line feed here: the one that opens the next text ends this line, as in "usage:  Trevik2
  // [Options [..]] filename".
  out.print("usage:  %s [Options [..]] filename", flavour.usage_name);
  // Goes through write, not print, because the text holds a bare percent sign: as a format, "% i"
  // in "<d>% in" would be a conversion without an argument. The default 'Area : ' is spelled out
  // here and must follow Settings::area_trigger.
  out.write(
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
      "-?\t\tThis help page. For further information read the documentation.\n");
}

void print_info(Writer& out, const Flavour& flavour) {
  out.write(
      "Important note: Trevik compares each entry of the file list with each other.\n"
      "So, for big file lists, the program runs very long! A file list with 10.000\n"
      "entries forces Trevik to compare nearly 60 mio. file names! Therefore, you\n"
      "can abort the search by pressing Ctrl-C!\n");
  out.print("Last compiled at %s\n\n", build_date());
  // Null for OS2_FLAVOUR, which then shows two blank lines before the limits; the DOS notice
  // stands between them, as it brings its own line ends.
  if (const char* notice = flavour.extender_notice) {
    out.write(notice);
  }
  out.write("\nSome limits:\n");
  // The limit counts the three preset extensions: seven more -E values fit, or ten after -E- has
  // emptied the table. Further ones are ignored.
  out.print("Max. No. of SkipExtensions: %d\n", SKIP_EXTENSIONS_MAX);
  out.print("Max. No. of SkipAreas:      %d\n", SKIP_AREAS_MAX);
}

}  // namespace trevik

namespace trevik {

// Takes no flavour, since these options are the same in both builds. The format and charset names
// also stand in refusal(), so change both together.
void print_long_options(Writer& out) {
  out.write(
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
      "--version\tthe version and the licence.\n");
}

void print_version(Writer& out, const Flavour& flavour) {
  // Uses program_name, not usage_name: the DOS build prints "trevik" here but "TREVIK" in its
  // usage line.
  out.print("%s %s\n", flavour.program_name, PROGRAM_VERSION);
  out.write(
      "Copyright (c) 2026 the trevik developers\n"
      "Released under the MIT licence: see the file LICENSE.\n");
}

}  // namespace trevik
