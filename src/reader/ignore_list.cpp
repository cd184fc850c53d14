#include "reader/ignore_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "reader/load_pass.h"

namespace trevik {

namespace {

static_assert(NAME_MAX_LENGTH < 16, "a name and its padding fill two words");
static_assert(NAME_TOKEN_BYTES == NAME_MAX_LENGTH + 1);

constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

// `word` with its ASCII lower-case letters in upper case, eight bytes at a
// time: the high bit of each byte of `from_a` is set for bytes of 'a' and
// above, of `beyond_z` for those above 'z', among the bytes below 0x80.
std::uint64_t fold_word(std::uint64_t word) {
  const std::uint64_t low = word & ~HIGHS;
  const std::uint64_t from_a = low + (0x80 - 'a') * ONES;
  const std::uint64_t beyond_z = low + (0x80 - 'z' - 1) * ONES;
  const std::uint64_t lower = from_a & ~beyond_z & ~word & HIGHS;
  return word - (lower >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// The high bit of each NUL byte of `word` set: exact for its first NUL in
// memory (on a little-endian system), which is all that is asked of it.
std::uint64_t nul_bytes(std::uint64_t word) {
  return (word - ONES) & ~word & HIGHS;
}

// The bytes of `word` before the first NUL flagged in `nuls`, the rest
// cleared. REQUIRES: `nuls` not 0; a little-endian system.
std::uint64_t before_nul(std::uint64_t word, std::uint64_t nuls) {
  const int bytes = std::countr_zero(nuls) / 8;
  return bytes == 0 ? 0 : word & (~std::uint64_t{0} >> (64 - 8 * bytes));
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_comment(std::string_view line) {
  return !line.empty() && line[0] == '#' && (line.size() == 1 || is_blank(line[1]));
}

// Whether the sorted `few` and `many` share a number.
bool share_one(std::span<const std::int32_t> few, std::span<const std::int32_t> many) {
  if (few.size() > many.size()) {
    std::swap(few, many);
  }
  if (few.size() * 16 < many.size()) {
    // A name on a handful of lines against one on thousands.
    auto from = many.begin();
    for (const std::int32_t line : few) {
      from = std::lower_bound(from, many.end(), line);
      if (from == many.end()) {
        return false;
      }
      if (*from == line) {
        return true;
      }
    }
    return false;
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < few.size() && j < many.size()) {
    if (few[i] == many[j]) {
      return true;
    }
    if (few[i] < many[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return false;
}

}  // namespace

bool NameLines::together(std::int32_t a, std::int32_t b) const {
  if (a == b) {
    return twice_[static_cast<std::size_t>(a)];
  }
  return share_one(lines_of(a), lines_of(b));
}

IgnoreList::IgnoreList() : slots_(16), filter_(1), lines_(std::make_shared<NameLines>()) {}

std::uint64_t IgnoreList::hash(const Key& key) {
  std::uint64_t h = key[0] * 0x9E3779B97F4A7C15ULL ^ (key[1] + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

std::size_t IgnoreList::slot_of(std::uint32_t tag) const {
  return tag >> (32 - slot_bits_);
}

std::int32_t IgnoreList::find_key(const Key& key, std::uint64_t h) const {
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = slot_of(tag);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.name < 0) {
      return -1;
    }
    if (slot.tag == tag) {
      const Key& kept = keys_[static_cast<std::size_t>(slot.name)];
      if (kept[0] == key[0] && kept[1] == key[1]) {
        return slot.name;
      }
    }
  }
}

std::int32_t IgnoreList::intern(const Key& key) {
  const std::uint64_t h = hash(key);
  const std::int32_t known = find_key(key, h);
  if (known >= 0) {
    return known;
  }
  if ((keys_.size() + 1) * 2 > slots_.size()) {
    grow(slot_bits_ + 1);
  }
  const auto name = static_cast<std::int32_t>(keys_.size());
  keys_.push_back(key);
  place(Slot{static_cast<std::uint32_t>(h >> 32), name});
  filter_in(static_cast<std::uint32_t>(h >> 32));
  return name;
}

void IgnoreList::place(const Slot& slot) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = slot_of(slot.tag);
  while (slots_[at].name >= 0) {
    at = (at + 1) & mask;
  }
  slots_[at] = slot;
}

void IgnoreList::grow(int bits) {
  // The slots move by the hash bits their tags hold: no key is read again.
  std::vector<Slot> slots(std::size_t{1} << bits);
  std::swap(slots, slots_);
  slot_bits_ = bits;
  for (const Slot& slot : slots) {
    if (slot.name >= 0) {
      place(slot);
    }
  }
}

IgnoreList::Key IgnoreList::key_of(std::string_view name) {
  char bytes[sizeof(Key)] = {};
  std::memcpy(bytes, name.data(), std::min<std::size_t>(name.size(), NAME_MAX_LENGTH));
  Key key;
  std::memcpy(key.data(), bytes, sizeof key);
  return Key{fold_word(key[0]), fold_word(key[1])};
}

std::int32_t IgnoreList::find_folded(const Key& key) const {
  const std::uint64_t h = hash(key);
  const std::uint64_t bit = h >> filter_shift_;
  if ((filter_[bit / 64] >> (bit % 64) & 1U) == 0) {
    return -1;
  }
  return find_key(key, h);
}

std::int32_t IgnoreList::find(std::string_view name) const {
  return find_folded(key_of(name));
}

std::int32_t IgnoreList::find(const char (&token)[NAME_TOKEN_BYTES]) const {
  if constexpr (std::endian::native == std::endian::little) {
    // Every entry of a list comes here: the name is taken a word at a time,
    // without a loop over its characters. The bytes behind its NUL are what
    // the buffer held before.
    char bytes[sizeof(Key)] = {};
    std::memcpy(bytes, token, NAME_TOKEN_BYTES);
    Key key;
    std::memcpy(key.data(), bytes, sizeof key);
    if (const std::uint64_t nuls = nul_bytes(key[0]); nuls != 0) {
      key = Key{before_nul(key[0], nuls), 0};
    } else {
      key[1] = before_nul(key[1], nul_bytes(key[1]));  // bytes 14 and 15 are NULs
    }
    return find_folded(Key{fold_word(key[0]), fold_word(key[1])});
  } else {
    return find(std::string_view(token));
  }
}

void IgnoreList::add_line(std::span<const std::string_view> names) {
  const std::int32_t line = line_count_++;
  for (const std::string_view name : names) {
    occurrences_.push_back({intern(key_of(name)), line});
  }
}

void IgnoreList::add_text(std::string_view text) {
  // Room for a name in every eight bytes, about what file names and the
  // blanks between them take, up to a million: the table is then not made
  // again and again as it fills, and the filter is made as large as it
  // will need to be. A larger file grows them as it needs.
  const std::size_t expected = std::min<std::size_t>(text.size() / 8 + 1, std::size_t{1} << 20);
  int bits = slot_bits_;
  while (bits < 32 && (keys_.size() + expected) * 2 > std::size_t{1} << bits) {
    ++bits;
  }
  if (bits > slot_bits_) {
    grow(bits);
  }
  keys_.reserve(keys_.size() + expected);
  occurrences_.reserve(occurrences_.size() + expected);
  size_filter(keys_.size() + expected);
  std::vector<std::string_view> names;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (is_comment(line)) {
      continue;
    }
    names.clear();
    std::size_t at = 0;
    while (at < line.size()) {
      while (at < line.size() && is_blank(line[at])) {
        ++at;
      }
      const std::size_t begin = at;
      while (at < line.size() && !is_blank(line[at])) {
        ++at;
      }
      const std::string_view name = line.substr(begin, at - begin);
      // A NUL ends every entry's name before it: such a name is no entry's.
      if (!name.empty() && name.substr(0, NAME_MAX_LENGTH).find('\0') == std::string_view::npos) {
        names.push_back(name);
      }
    }
    if (names.size() >= 2) {
      add_line(names);
    }
  }

  // The lines of each name, in line order, with those it stands on twice
  // counted once and marked. Made afresh, so that pairs tagged before keep
  // what they were given.
  auto lines = std::make_shared<NameLines>();
  const std::size_t name_count = keys_.size();
  lines->starts_.assign(name_count + 1, 0);
  for (const auto& [name, line] : occurrences_) {
    ++lines->starts_[static_cast<std::size_t>(name) + 1];
  }
  for (std::size_t n = 0; n < name_count; ++n) {
    lines->starts_[n + 1] += lines->starts_[n];
  }
  std::vector<std::int32_t> placed(occurrences_.size());
  {
    std::vector<std::size_t> next(lines->starts_.begin(), lines->starts_.end() - 1);
    for (const auto& [name, line] : occurrences_) {
      placed[next[static_cast<std::size_t>(name)]++] = line;
    }
  }
  lines->twice_.assign(name_count, false);
  lines->lines_.reserve(placed.size());
  std::size_t from = 0;
  for (std::size_t n = 0; n < name_count; ++n) {
    const std::size_t end = lines->starts_[n + 1];
    lines->starts_[n] = lines->lines_.size();
    for (std::size_t k = from; k < end; ++k) {
      if (k > from && placed[k] == placed[k - 1]) {
        lines->twice_[n] = true;
      } else {
        lines->lines_.push_back(placed[k]);
      }
    }
    from = end;
  }
  lines->starts_[name_count] = lines->lines_.size();
  lines_ = std::move(lines);

  size_filter(name_count);  // more names than expected
}

void IgnoreList::size_filter(std::size_t names) {
  int bits_log2 = 6;
  while (bits_log2 < 32 && (std::size_t{1} << bits_log2) < names * 16) {
    ++bits_log2;
  }
  if (64 - bits_log2 >= filter_shift_) {
    return;
  }
  filter_.assign((std::size_t{1} << bits_log2) / 64, 0);
  filter_shift_ = 64 - bits_log2;
  for (const Slot& slot : slots_) {
    if (slot.name >= 0) {
      filter_in(slot.tag);
    }
  }
}

void IgnoreList::filter_in(std::uint32_t tag) {
  const std::uint64_t bit = tag >> (filter_shift_ - 32);  // the hash >> filter_shift_
  filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

bool read_ignore_files(platform::System& system, const std::vector<std::string>& files, IgnoreList& list,
                       std::string& failed) {
  std::vector<char> chunk(std::size_t{1} << 16);
  for (const std::string& file_name : files) {
    const std::unique_ptr<platform::ReadableFile> file = system.open_readable(file_name);
    if (file == nullptr) {
      failed = file_name;
      return false;
    }
    // Read in order, from a pipe as well: each read takes up where the
    // last one ended.
    std::string text;
    bool read = true;
    for (std::size_t got = chunk.size(); read && got == chunk.size();) {
      read = file->read_at(static_cast<std::int64_t>(text.size()), chunk.data(), chunk.size(), got);
      text.append(chunk.data(), got);
    }
    if (!read) {
      failed = file_name;
      return false;
    }
    list.add_text(text);
  }
  return true;
}

void IgnoredPairs::append(IgnoredPairs& other) {
  if (!lines_) {
    lines_ = other.lines_;
  }
  offsets_.insert(offsets_.end(), other.offsets_.begin(), other.offsets_.end());
  names_.insert(names_.end(), other.names_.begin(), other.names_.end());
  other.offsets_.clear();
  other.names_.clear();
}

std::int32_t IgnoredPairs::name_at(std::int64_t line_offset) const {
  const auto at = std::lower_bound(offsets_.begin(), offsets_.end(), line_offset);
  if (at == offsets_.end() || *at != line_offset) {
    return -1;
  }
  return names_[static_cast<std::size_t>(at - offsets_.begin())];
}

std::int32_t IgnoredPairs::Walk::name_at(std::int64_t line_offset) {
  const std::vector<std::int64_t>& offsets = pairs_.offsets_;
  if (next_ > 0 && offsets[next_ - 1] >= line_offset) {
    next_ = static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), line_offset) - offsets.begin());
  }
  while (next_ < offsets.size() && offsets[next_] < line_offset) {
    ++next_;
  }
  if (next_ < offsets.size() && offsets[next_] == line_offset) {
    return pairs_.names_[next_++];
  }
  return -1;
}

bool IgnoredPairs::ignored(const FileEntry& a, const FileEntry& b) const {
  const std::int32_t first = name_at(a.line_offset);
  if (first < 0) {
    return false;
  }
  const std::int32_t second = name_at(b.line_offset);
  return second >= 0 && lines_->together(first, second);
}

}  // namespace trevik
