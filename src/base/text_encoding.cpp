#include "base/text_encoding.h"

#include <array>
#include <cstdint>

namespace trevik {

namespace {

constexpr Charset ALL_CHARSETS[] = {Charset::cp437, Charset::cp850, Charset::cp866, Charset::latin1, Charset::utf8};

// The upper halves (bytes 0x80-0xFF) of the DOS code pages, as the Unicode
// Consortium's mapping tables (VENDORS/MICSFT/PC/CP437.TXT, CP850.TXT,
// CP866.TXT) have them; every code point lies in the Basic Multilingual Plane.
constexpr char16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

constexpr char16_t CP850_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // 0xB0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // 0xC8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // 0xD0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // 0xD8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // 0xE0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // 0xE8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // 0xF0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

constexpr char16_t CP866_HIGH[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0x80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0x88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0x90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0x98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xA0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xE0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xE8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // 0xF8
};

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

/// What the text is written as: the bare characters, the inside of a JSON
/// string, or the inside of a quoted CSV field.
enum class Quoting { bare, json, csv };

/// For each byte, whether it is copied as it is in a run of ASCII: every
/// byte below 128 but those `quoting` escapes.
template <Quoting quoting>
constexpr std::array<bool, 256> plain_bytes() {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 128; ++c) {
    if constexpr (quoting == Quoting::json) {
      plain[c] = c >= 0x20 && c != '"' && c != '\\';
    } else if constexpr (quoting == Quoting::csv) {
      plain[c] = c != '"';
    } else {
      plain[c] = true;
    }
  }
  return plain;
}

/// The bytes that put a CSV field in quotes.
constexpr std::array<bool, 256> CSV_QUOTED = [] {
  std::array<bool, 256> quoted{};
  quoted[','] = quoted['"'] = quoted['\r'] = quoted['\n'] = true;
  return quoted;
}();

/// A character of the Basic Multilingual Plane at or above U+0080.
void append_code_point(std::string& out, char16_t c) {
  if (c < 0x800) {
    const char utf8[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(utf8, 2);
  } else {
    const char utf8[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F))};
    out.append(utf8, 3);
  }
}

/// Appends the UTF-8 sequence that begins at `p`, a byte at or above 0x80,
/// when it is well formed, else one U+FFFD for its maximal subpart: the
/// lead byte and the continuation bytes that still fit it (the Unicode
/// Standard's ch. 3, "U+FFFD Substitution of Maximal Subparts"). Returns
/// the byte after what it took.
const unsigned char* append_utf8_sequence(std::string& out, const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  int more = 0;                           // continuation bytes after the lead
  unsigned char low = 0x80, high = 0xBF;  // the range of the first of them
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    if (lead == 0xE0) {
      low = 0xA0;  // no overlong form
    } else if (lead == 0xED) {
      high = 0x9F;  // no surrogate
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    if (lead == 0xF0) {
      low = 0x90;  // no overlong form
    } else if (lead == 0xF4) {
      high = 0x8F;  // nothing above U+10FFFF
    }
  } else {
    out += REPLACEMENT;  // a continuation byte alone, or no lead byte at all
    return p + 1;
  }
  for (int i = 1; i <= more; ++i) {
    if (p + i == end || p[i] < low || p[i] > high) {
      out += REPLACEMENT;
      return p + i;
    }
    low = 0x80;
    high = 0xBF;
  }
  out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(more + 1));
  return p + more + 1;
}

/// The escape of an ASCII byte that a JSON string does not hold as it is.
void append_json_escape(std::string& out, unsigned char c) {
  char named = 0;
  switch (c) {
    case '"':
    case '\\':
      named = static_cast<char>(c);
      break;
    case '\b':
      named = 'b';
      break;
    case '\f':
      named = 'f';
      break;
    case '\n':
      named = 'n';
      break;
    case '\r':
      named = 'r';
      break;
    case '\t':
      named = 't';
      break;
    default:
      break;
  }
  if (named != 0) {
    const char escape[2] = {'\\', named};
    out.append(escape, 2);
  } else {
    constexpr char HEX[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
    out.append(escape, 6);
  }
}

/// Appends `bytes`, read in `charset`, as UTF-8, with the bytes that
/// `quoting` escapes escaped. Runs of plain ASCII go in by one append each;
/// only the other bytes are looked at one by one.
template <Quoting quoting>
void append_text(std::string& out, std::string_view bytes, Charset charset) {
  static constexpr std::array<bool, 256> PLAIN = plain_bytes<quoting>();
  const char16_t* high_half = charset == Charset::cp437   ? CP437_HIGH
                              : charset == Charset::cp850 ? CP850_HIGH
                              : charset == Charset::cp866 ? CP866_HIGH
                                                          : nullptr;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p != end) {
    const auto* const run = p;
    while (p != end && PLAIN[*p]) {
      ++p;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) {
      break;
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      if constexpr (quoting == Quoting::json) {
        append_json_escape(out, c);
      } else {
        out.append("\"\"", 2);  // only a CSV field's quote stops a run
      }
      ++p;
    } else if (high_half != nullptr) {
      append_code_point(out, high_half[c - 0x80]);
      ++p;
    } else if (charset == Charset::latin1) {
      append_code_point(out, c);
      ++p;
    } else {
      p = append_utf8_sequence(out, p, end);
    }
  }
}

}  // namespace

const char* charset_name(Charset charset) {
  switch (charset) {
    case Charset::cp850:
      return "cp850";
    case Charset::cp866:
      return "cp866";
    case Charset::latin1:
      return "latin1";
    case Charset::utf8:
      return "utf-8";
    case Charset::cp437:
      break;
  }
  return "cp437";
}

bool charset_from_name(std::string_view name, Charset& charset) {
  for (const Charset known : ALL_CHARSETS) {
    if (name == charset_name(known)) {
      charset = known;
      return true;
    }
  }
  return false;
}

void append_utf8(std::string& out, std::string_view bytes, Charset charset) {
  append_text<Quoting::bare>(out, bytes, charset);
}

void append_json_string(std::string& out, std::string_view bytes, Charset charset) {
  out += '"';
  append_text<Quoting::json>(out, bytes, charset);
  out += '"';
}

void append_csv_field(std::string& out, std::string_view bytes, Charset charset) {
  // Every charset keeps the bytes below 128 as they are, and no UTF-8
  // sequence holds one, so the bytes tell whether the text needs quotes.
  bool quoted = false;
  for (const char c : bytes) {
    if (CSV_QUOTED[static_cast<unsigned char>(c)]) {
      quoted = true;
      break;
    }
  }
  if (!quoted) {
    append_text<Quoting::bare>(out, bytes, charset);
    return;
  }
  out += '"';
  append_text<Quoting::csv>(out, bytes, charset);
  out += '"';
}

}  // namespace trevik
