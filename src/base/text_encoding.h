// The list's bytes as Unicode text: the code pages a BBS list comes in,
// decoded to UTF-8, and the quoting of JSON strings and CSV fields.
#pragma once

#include <string>
#include <string_view>

namespace trevik {

/// How the list's bytes are read as characters.
enum class Charset {
  cp437,   ///< the IBM PC's code page, the default
  cp850,   ///< DOS Western Europe
  cp866,   ///< DOS Cyrillic
  latin1,  ///< ISO 8859-1: each byte is the code point of its value
  utf8,    ///< UTF-8; each maximal ill-formed sequence becomes U+FFFD
};

/// "cp437", "cp850", "cp866", "latin1" or "utf-8".
const char* charset_name(Charset charset);

/// The charset that `name` names, exactly as charset_name() writes it;
/// false for any other text.
bool charset_from_name(std::string_view name, Charset& charset);

/// Appends `bytes`, read in `charset`, to `out` as UTF-8. Bytes below 128
/// stay as they are in every charset.
void append_utf8(std::string& out, std::string_view bytes, Charset charset);

/// Appends `bytes`, read in `charset`, as one JSON string (RFC 8259): in
/// double quotes, in UTF-8, with '"', '\\' and the control characters
/// below U+0020 escaped (\b \f \n \r \t, else \u00XX); nothing else is
/// escaped.
void append_json_string(std::string& out, std::string_view bytes, Charset charset);

/// Appends `bytes`, read in `charset`, as one CSV field (RFC 4180), in
/// UTF-8: in double quotes, with each '"' doubled, only when it holds a
/// comma, a double quote, a carriage return or a line feed; else as it is.
void append_csv_field(std::string& out, std::string_view bytes, Charset charset);

}  // namespace trevik
