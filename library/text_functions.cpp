// Text functions: UTF-8 length and cutting, byte searches, trimming, case, explode/implode.
#include "library/text_functions.h"

#include "core/utf8_encoding.h"
#include "core/value_types.h"
#include "library/collation.h"
#include "library/utf8_walk.h"

#include <boost/locale/conversion.hpp>
#include <boost/locale/encoding.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace zyl {

namespace {

// Byte offset of character `index`, or text.size() when the text has fewer characters.
std::size_t char_offset(std::string_view text, std::size_t index) {
  return utf8_walk::skip_chars(text, 0, index).pos;
}

constexpr bool is_trim_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_ascii_word(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_';
}

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a character beyond ASCII continues a word for PROPER: a letter or digit of any
// script, or a combining mark (an accent written after its letter stays in the word).
bool is_word_code_point(UChar32 code) {
  if (u_isalnum(code)) return true;
  const int8_t kind = u_charType(code);
  return kind == U_NON_SPACING_MARK || kind == U_COMBINING_SPACING_MARK || kind == U_ENCLOSING_MARK;
}

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// Value-list separator of a text: LF when it holds one, else CR, else none (0).
char value_list_separator(std::string_view text) {
  if (text.find('\n') != std::string_view::npos) return '\n';
  if (text.find('\r') != std::string_view::npos) return '\r';
  return 0;
}

// The values of a value list; with LF as separator a CR that ends a value is part of the
// line end and is dropped.
std::vector<std::string> value_list(std::string_view text) {
  char separator = value_list_separator(text);
  if (separator == 0) {
    if (text.empty()) return {};
    return {std::string(text)};
  }
  std::vector<std::string> values = explode(text, separator);
  if (separator == '\n') {
    for (std::string& value : values) {
      if (!value.empty() && value.back() == '\r') value.pop_back();
    }
  }
  return values;
}

}  // namespace

std::size_t utf8_length(std::string_view text) {
  return utf8_walk::skip_chars(text, 0, text.size()).count;
}

std::string utf8_substr(std::string_view text, int64_t start, int64_t length,
                        std::size_t& extra_bytes) {
  extra_bytes = 0;
  if (start < 0 || length < -1) return {};
  std::size_t begin = char_offset(text, static_cast<std::size_t>(start));
  if (begin >= text.size()) return {};
  const utf8_walk::Stop stop = utf8_walk::skip_chars(
      text, begin, length == -1 ? text.size() : static_cast<std::size_t>(length));
  const std::size_t end = stop.pos;
  const std::size_t taken = stop.count;
  extra_bytes = (end - begin) - taken;
  return std::string(text.substr(begin, end - begin));
}

std::string utf8_substr(std::string_view text, int64_t start, int64_t length) {
  std::size_t extra_bytes = 0;
  return utf8_substr(text, start, length, extra_bytes);
}

std::string utf8_substr_from(std::string_view text, int64_t start, int64_t length, CharPlace& place) {
  if (start < 0 || length < -1) return {};
  const auto index = static_cast<std::size_t>(start);
  const CharPlace from = index >= place.index && place.byte <= text.size() ? place : CharPlace{};
  const std::size_t begin = utf8_walk::skip_chars(text, from.byte, index - from.index).pos;
  if (begin >= text.size()) return {};
  place = CharPlace{index, begin};
  const utf8_walk::Stop stop =
      utf8_walk::skip_chars(text, begin, length == -1 ? text.size() : static_cast<std::size_t>(length));
  return std::string(text.substr(begin, stop.pos - begin));
}

void trim(std::string& text, int mode) {
  if (mode < 0 || mode > 2) return;
  const bool front = mode != 2;
  const bool back = mode != 1;
  bool removed_no_break = true;
  while (removed_no_break) {
    removed_no_break = false;
    std::size_t begin = 0;
    std::size_t end = text.size();
    if (front) {
      while (begin < end && is_trim_space(static_cast<unsigned char>(text[begin]))) ++begin;
    }
    if (back) {
      while (end > begin && is_trim_space(static_cast<unsigned char>(text[end - 1]))) --end;
    }
    text.erase(end);
    text.erase(0, begin);
    if (text.size() < 2) break;
    if (front && text.compare(0, 2, kNoBreakSpace) == 0) {
      text.erase(0, 2);
      removed_no_break = true;
    }
    if (back && text.size() >= 2 && text.compare(text.size() - 2, 2, kNoBreakSpace) == 0) {
      text.erase(text.size() - 2);
      removed_no_break = true;
    }
  }
}

uint32_t utf8_to_unicode(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return lead;
  const std::size_t width = utf8_char_width(lead);
  if (width == 1 || text.size() < width) return 0;
  static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  uint32_t code = lead & kLeadMask[width];
  for (std::size_t i = 1; i < width; ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return code;
}

std::string char_from_unicode(int64_t code_point) {
  if (code_point < 0 || code_point > 0x10FFFF) return {};
  std::string out;
  append_utf8(out, static_cast<uint64_t>(code_point));
  return out;
}

std::string toNameCaps(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      const char c = static_cast<char>(lead);
      out += in_word ? ascii_lower(c) : ascii_upper(c);
      in_word = is_ascii_word(lead);
      ++pos;
      continue;
    }
    // At most four bytes are read, so the offsets fit ICU's 32-bit ones.
    const std::string_view rest = text.substr(pos, 4);
    int32_t length = 0;
    UChar32 code = 0;
    U8_NEXT(rest.data(), length, static_cast<int32_t>(rest.size()), code);
    if (code < 0) {
      out.append(rest.substr(0, static_cast<std::size_t>(length)));
      in_word = false;
    } else {
      append_utf8(out, static_cast<uint64_t>(in_word ? u_tolower(code) : u_totitle(code)));
      in_word = is_word_code_point(code);
    }
    pos += static_cast<std::size_t>(length);
  }
  check_text_size(out.size());
  return out;
}

std::string text_left(std::string_view text, int64_t n) {
  if (n == -1) return std::string(text);
  if (n < 0) return {};
  return utf8_substr(text, 0, n);
}

std::string text_right(std::string_view text, int64_t n) {
  const auto length = static_cast<int64_t>(utf8_length(text));
  if (n <= 0 || n > length) return {};
  // One byte per character: the last n characters are the last n bytes.
  if (static_cast<uint64_t>(length) == text.size())
    return std::string(text.substr(text.size() - static_cast<std::size_t>(n)));
  return utf8_substr(text, length - n, -1);
}

std::string text_between(std::string_view text, std::string_view first,
                         std::string_view second) {
  if (second.empty()) return {};
  std::size_t begin = 0;
  if (!first.empty()) {
    std::size_t at = text.find(first);
    if (at == std::string_view::npos) return {};
    begin = at + first.size();
  }
  std::size_t end = text.find(second, begin);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(begin, end - begin));
}

namespace {

// Occurrences of a non-empty `search`, counted as strsub replaces them.
uint64_t occurrences(std::string_view text, std::string_view search) {
  uint64_t count = 0;
  for (std::size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, at + search.size()))
    ++count;
  return count;
}

}  // namespace

std::string strsub(std::string_view text, std::string_view search,
                   std::string_view replacement) {
  if (search.empty()) return std::string(text);
  if (replacement.size() > search.size()) {
    const uint64_t count = occurrences(text, search);
    const uint64_t growth = replacement.size() - search.size();
    // count <= text.size() and growth <= replacement.size(), so this stays far below 2^64.
    check_text_size(text.size() + count * growth);
  }
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t at = text.find(search); at != std::string_view::npos;
       at = text.find(search, pos)) {
    out.append(text.substr(pos, at - pos));
    out.append(replacement);
    pos = at + search.size();
  }
  out.append(text.substr(pos));
  return out;
}

int64_t text_pos(std::string_view text, std::string_view search) {
  std::size_t at = text.find(search);
  return at == std::string_view::npos ? -1 : static_cast<int64_t>(at);
}

std::string text_substr(std::string_view text, int64_t start, int64_t length) {
  if (start < 0 || static_cast<uint64_t>(start) >= text.size()) return {};
  return utf8_substr(text, start, length);
}

std::string text_substr_to_end(std::string_view text, int64_t start) {
  return text_substr(text, start, -1);
}

std::string repeat_text(std::string_view text, int64_t n) {
  if (n < 0) return std::string(text);
  std::string out;
  if (n == 0 || text.empty()) return out;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(n), uint64_t{text.size()}, &bytes))
    bytes = std::numeric_limits<uint64_t>::max();
  check_text_size(bytes);
  out.reserve(text.size() * static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) out.append(text);
  return out;
}

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Where the piece of UTF-8 `text` that starts at `pos` ends: about kPieceBytes on, after
// the next byte `breaks` holds (ASCII, so never inside a character) or, with no such
// byte, at the end of the text.
std::size_t piece_end(std::string_view text, std::size_t pos, std::string_view breaks) {
  if (text.size() - pos <= kPieceBytes) return text.size();
  const std::size_t at = text.find_first_of(breaks, pos + kPieceBytes);
  return at == std::string_view::npos ? text.size() : at + 1;
}

// A case mapping of `text` made piece by piece, each ending after a space or a line
// feed: the mapping of a letter never looks across one, so the pieces give what the
// whole text gives while the result is checked as it grows.
template <class Map>
std::string map_case(std::string_view text, Map map) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = piece_end(text, pos, " \n");
    const std::string piece = boost::locale::conv::utf_to_utf<char>(
        text.data() + pos, text.data() + end, boost::locale::conv::skip);
    const std::string mapped = map(piece);
    check_text_size(uint64_t{out.size()} + mapped.size());
    if (out.empty()) out.reserve(std::min(text.size(), kMaxTextBytes));
    out += mapped;
    pos = end;
  }
  return out;
}

// The byte-order mark a converter puts before its output, when `bytes` starts with one.
std::string_view leading_mark(std::string_view bytes) {
  for (std::string_view mark : {std::string_view("\x00\x00\xFE\xFF", 4), std::string_view("\xFF\xFE\x00\x00", 4),
                                std::string_view("\xFE\xFF", 2), std::string_view("\xFF\xFE", 2)})
    if (bytes.starts_with(mark)) return mark;
  return {};
}

}  // namespace

namespace {

// An ASCII text mapped by its bytes where the locale maps ASCII plainly (the mapping the
// locale gives it); false, nothing written, otherwise.
bool map_ascii_case(std::string_view text, TextLocale& locale, bool upper, std::string& out) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  if (!locale.maps_ascii_plainly()) return false;
  out.assign(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return true;
}

}  // namespace

std::string to_lower(std::string_view text, TextLocale& locale) {
  if (std::string out; map_ascii_case(text, locale, false, out)) return out;
  return map_case(text, [&](const std::string& piece) { return boost::locale::to_lower(piece, locale.locale()); });
}

std::string to_upper(std::string_view text, TextLocale& locale) {
  if (std::string out; map_ascii_case(text, locale, true, out)) return out;
  return map_case(text, [&](const std::string& piece) { return boost::locale::to_upper(piece, locale.locale()); });
}

// In pieces: a byte-order mark that the converter writes before every piece is kept
// only before the first (unless the piece itself starts with U+FEFF). A converter that
// keeps a state between characters ends each piece in its first state, which reads back
// to the same text.
std::string from_utf(std::string_view text, const std::string& charset, std::size_t whole_below) {
  if (text.size() < whole_below) {
    std::string out = boost::locale::conv::from_utf(text.data(), text.data() + text.size(), charset,
                                                    boost::locale::conv::skip);
    check_text_size(out.size());
    return out;
  }
  std::string out;
  std::string_view mark;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.size();
    if (end - pos > kPieceBytes) {
      end = pos + kPieceBytes;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    std::string piece = boost::locale::conv::from_utf(text.data() + pos, text.data() + end, charset,
                                                      boost::locale::conv::skip);
    std::size_t skip = 0;
    if (pos == 0) {
      mark = leading_mark(piece);
    } else if (!mark.empty() && std::string_view(piece).starts_with(mark) &&
               !text.substr(pos).starts_with("\xEF\xBB\xBF")) {
      skip = mark.size();
    }
    check_text_size(uint64_t{out.size()} + piece.size() - skip);
    out.append(piece, skip);
    pos = end;
  }
  return out;
}

// A decoder cannot be cut at character starts it does not know, so the result is
// checked once made; a character gives at most a few bytes of UTF-8 per byte read, which
// bounds what the conversion holds on the way.
std::string to_utf(std::string_view text, const std::string& charset) {
  std::string out = boost::locale::conv::to_utf<char>(text.data(), text.data() + text.size(), charset,
                                                      boost::locale::conv::skip);
  check_text_size(out.size());
  return out;
}

std::size_t explode_count(std::string_view text, std::string_view separator) {
  if (separator.empty()) return 0;
  std::size_t found = 0;
  const std::size_t step = separator.size();
  for (std::size_t at = explode_find(text, separator, 0); at != std::string_view::npos;
       at = explode_find(text, separator, at + step)) {
    if (++found >= static_cast<std::size_t>(kMaxArrayElements)) throw_array_too_large(kMaxArrayElements);
  }
  return found + 1;
}

std::vector<std::string> explode(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  parts.reserve(explode_count(text, separator));
  explode_each(text, separator, [&](std::string_view part) { parts.emplace_back(part); });
  return parts;
}

std::vector<std::string> explode(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = text.find(separator, pos);
    if (at == std::string_view::npos) at = text.size();
    if (parts.size() >= static_cast<std::size_t>(kMaxArrayElements)) throw_array_too_large(kMaxArrayElements);
    parts.emplace_back(text.substr(pos, at - pos));
    pos = at + 1;
  }
  return parts;
}

void implode_append(std::string& result, std::string_view separator, std::string_view item, bool first) {
  check_text_size(uint64_t{result.size()} + separator.size() + item.size());
  if (!first) result.append(separator);
  result.append(item);
}

std::string implode(std::string_view separator, const std::vector<std::string>& items) {
  std::string result;
  for (std::size_t i = 0; i < items.size(); ++i) implode_append(result, separator, items[i], i == 0);
  return result;
}

int64_t value_count(std::string_view text) {
  return static_cast<int64_t>(value_list(text).size());
}

std::string get_value(std::string_view text, int64_t n) {
  if (n < 1) return {};
  std::vector<std::string> values = value_list(text);
  if (static_cast<uint64_t>(n) > values.size()) return {};
  return std::move(values[static_cast<std::size_t>(n - 1)]);
}

}  // namespace zyl
