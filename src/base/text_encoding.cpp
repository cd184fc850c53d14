#include "base/text_encoding.h"

namespace trevik {

namespace {

constexpr Charset ALL_CHARSETS[] = {Charset::cp437, Charset::cp850, Charset::cp866, Charset::latin1, Charset::utf8};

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

// TODO(helper): the decoders below are placeholders until the tables land.
void append_utf8(std::string& out, std::string_view bytes, Charset) {
  out += bytes;
}

void append_json_string(std::string& out, std::string_view bytes, Charset charset) {
  out += '"';
  append_utf8(out, bytes, charset);
  out += '"';
}

void append_csv_field(std::string& out, std::string_view bytes, Charset charset) {
  append_utf8(out, bytes, charset);
}

}  // namespace trevik
