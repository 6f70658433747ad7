// Text functions of the language: UTF-8 aware length and cutting, byte searches, trimming,
// case, proper names, code points, value lists, explode/implode and character sets.
//
// Texts are UTF-8 byte strings. A character starts at a lead byte 0xC0-0xDF (2 bytes),
// 0xE0-0xEF (3 bytes) or 0xF0-0xF7 (4 bytes); every other byte is one character by itself.
// Continuation bytes are not validated, so malformed text is never an error here: it is
// counted byte by byte and no function reads past the end of its input. Positions count
// from 0. Out-of-range positions and counts give the empty text, never an error.
//
// The functions take and return plain values; the virtual machine's handlers read their
// operands, call these and store the result. Case conversion needs the run's locale
// (see library/collation.h). Not thread-affine: every function is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_limit.h"

namespace zyl {

class TextLocale;

// Bytes of the character whose lead byte is `lead` (1 for any byte that leads no sequence).
constexpr std::size_t utf8_char_width(unsigned char lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 1;
}

// Number of UTF-8 characters by the boundary rule above.
std::size_t utf8_length(std::string_view text);

// Skips `start` characters, then takes `length` characters; -1 takes the rest, any other
// negative length or a negative start, or a start at or past the end, gives "".
std::string utf8_substr(std::string_view text, int64_t start, int64_t length);
// As above; `extra_bytes` receives the bytes of the result beyond one per character.
std::string utf8_substr(std::string_view text, int64_t start, int64_t length,
                        std::size_t& extra_bytes);

// A place in a text that a walk of it found: character `index` starts at byte `byte`.
// CharPlace{} is a place in every text.
struct CharPlace {
  std::size_t index = 0;
  std::size_t byte = 0;
};

// utf8_substr, walking to the start from `place` (a place in this same text) when the
// start is not before it, else from the text's start. When the start lies inside the
// text, `place` becomes the start's place, so that reading a text piece after piece
// walks it once.
std::string utf8_substr_from(std::string_view text, int64_t start, int64_t length, CharPlace& place);

// Strips ASCII whitespace and UTF-8 no-break spaces (C2 A0). Mode 0 both ends, 1 the
// start, 2 the end; any other mode changes nothing. Mixed runs are removed completely.
void trim(std::string& text, int mode);

// Code point of the first character: 0 for "" or for a lead byte 0xF8-0xFF or a stray
// continuation byte, or a sequence cut short by the end of the text.
uint32_t utf8_to_unicode(std::string_view text);
// UTF-8 text of a code point: 1 to 4 bytes (surrogates included), "" above U+10FFFF or
// for a negative value.
std::string char_from_unicode(int64_t code_point);

// The PROPER rule: the first letter of every word in title case, the others in lower case
// (the one-to-one Unicode case mapping, so that "ß" stays as it is). Words are runs of
// letters and digits of any script, underscores and combining marks ("o'neil" is two
// words). Bytes that are not valid UTF-8 are kept as they are and end a word.
std::string toNameCaps(std::string_view text);

// LEFT: the first n characters; n = -1 the whole text, other negative n "".
std::string text_left(std::string_view text, int64_t n);
// RIGHT: the last n characters; n <= 0 or n above the length gives "".
std::string text_right(std::string_view text, int64_t n);
// BETWEEN: the text after the first occurrence of `first` up to the next occurrence of
// `second` (byte search); "" as `first` means the start; a missing marker or "" as
// `second` gives "".
std::string text_between(std::string_view text, std::string_view first,
                         std::string_view second);
// SUBSTITUTE: every occurrence of `search` replaced, left to right, inserted text not
// searched again; "" as search leaves the text unchanged. A result beyond kMaxTextBytes
// throws (check_text_size).
std::string strsub(std::string_view text, std::string_view search,
                   std::string_view replacement);
// POS: byte offset of the first occurrence, 0 for "" as search, -1 when not found.
int64_t text_pos(std::string_view text, std::string_view search);
// SUBSTR: as utf8_substr, but "" when start is negative or not below the byte length.
std::string text_substr(std::string_view text, int64_t start, int64_t length);
// SUBSTR2: from character `start` to the end; "" when start is not below the byte length.
std::string text_substr_to_end(std::string_view text, int64_t start);
// REPEAT_STR: the text n times; n = 0 gives "", a negative n the text unchanged. A result
// beyond kMaxTextBytes throws (check_text_size).
std::string repeat_text(std::string_view text, int64_t n);

// LOWER and UPPER: full Unicode case mapping of the run's locale (loaded when needed).
// Bytes that are not valid UTF-8 are dropped. A text over a megabyte is mapped in pieces
// that end after a space or line feed, the result checked against the text limit as it
// grows.
std::string to_lower(std::string_view text, TextLocale& locale);
std::string to_upper(std::string_view text, TextLocale& locale);

// FROM_UTF: the UTF-8 text converted to `charset`; TO_UTF: the text, read in `charset`,
// converted to UTF-8. Characters that cannot be converted are dropped. An unknown
// character set throws std::runtime_error ("Invalid or unsupported charset:...").
// FROM_UTF converts a text of `whole_below` bytes or more in pieces of about a megabyte,
// each ending at a character start, its result checked against the text limit as it
// grows (a byte-order mark only before the first piece); a shorter text, whose result
// can hardly pass the limit, at once, checked after. TO_UTF checks its result after.
std::string from_utf(std::string_view text, const std::string& charset,
                     std::size_t whole_below = kMaxTextBytes / 8);
std::string to_utf(std::string_view text, const std::string& charset);

// EXPLODE: the parts of `text` at every occurrence of `separator` (bytes): a trailing
// separator gives an empty last part, "" gives one empty part; "" as separator no part.
std::vector<std::string> explode(std::string_view text, std::string_view separator);
// The same in two passes, for callers that keep the parts their own way: the number of
// parts (raising the array-size error as explode does), then each part in order as a
// view of `text`.
std::size_t explode_count(std::string_view text, std::string_view separator);
template <class Each>
void explode_each(std::string_view text, std::string_view separator, Each each);
// Split at one byte the way lines are read: a trailing separator adds no empty part and
// "" gives no part. Used for value lists, SQL results and HTTP headers.
std::vector<std::string> explode(std::string_view text, char separator);

// IMPLODE, one item at a time: appends `item`, preceded by `separator` unless it is the
// `first` item, so that empty items keep their places (explode gives the same list back).
void implode_append(std::string& result, std::string_view separator, std::string_view item, bool first);
// IMPLODE of a whole list.
std::string implode(std::string_view separator, const std::vector<std::string>& items);

// VALUECOUNT: the number of values of a value list ("" has none). Values are separated by
// LF when the text holds one (a CR right before it belongs to the line end), else by CR;
// a trailing separator adds no value.
int64_t value_count(std::string_view text);
// GETVALUE: value n counted from 1; "" for n < 1 or past the last value.
std::string get_value(std::string_view text, int64_t n);

// Where explode finds `separator` from byte `from` on: a one-byte separator is searched
// as a byte (the common case: a space, a comma).
inline std::size_t explode_find(std::string_view text, std::string_view separator, std::size_t from) {
  return separator.size() == 1 ? text.find(separator[0], from) : text.find(separator, from);
}

template <class Each>
void explode_each(std::string_view text, std::string_view separator, Each each) {
  if (separator.empty()) return;
  std::size_t pos = 0;
  for (std::size_t at = explode_find(text, separator, 0); at != std::string_view::npos;
       at = explode_find(text, separator, pos)) {
    each(text.substr(pos, at - pos));
    pos = at + separator.size();
  }
  each(text.substr(pos));
}

}  // namespace zyl
