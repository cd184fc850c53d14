// The two builds of the program differ only in a few texts and in how the
// list file's text stream treats a lone carriage return and Ctrl-Z. The
// difference is this record, chosen by the executable's main().
#pragma once

namespace trevik {

/// How the list file's bytes become lines. Both modes drop a carriage return
/// directly before a line feed.
enum class TextMode {
  /// A lone carriage return and Ctrl-Z are ordinary characters, but a Ctrl-Z
  /// that is the file's last byte is not read.
  os2,
  /// A lone carriage return is dropped and the byte behind it taken as it is;
  /// Ctrl-Z ends the read that meets it.
  dos,
};

struct Flavour {
  const char* banner_name;      ///< "Trevik/2" or "Trevik"
  const char* usage_name;       ///< "Trevik2" or "TREVIK"
  const char* extender_notice;  ///< lines after the build date, or null
  TextMode text_mode;
  const char* program_name;  ///< "Trevik2" or "trevik": in --version and documents
};

/// The version that the banner, --version and the documents give, from
/// the build (the project's version).
inline constexpr const char* PROGRAM_VERSION = TREVIK_VERSION;

extern const Flavour OS2_FLAVOUR;
extern const Flavour DOS_FLAVOUR;

/// The day the executable was built, as "Mmm dd yyyy".
const char* build_date();

}  // namespace trevik
