// Escaping of string items: one rule for shared strings and inline texts.
#include "workbook/string_items.h"

#include <cstdio>
#include <cstring>

#include "core/utf8_encoding.h"

namespace zyl {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The unit of the "_xHHHH_" at `position` of `text`; -1 when none stands there.
int EscapeAt(std::string_view text, size_t position) {
  // An escape takes seven characters: the underscore, the x, four hex digits and the closing
  // underscore. Four digits give 0 to 0xFFFF, so -1 can't be mistaken for a unit.
  if (position + 7 > text.size()) return -1;
  if (text[position] != '_' || text[position + 1] != 'x' || text[position + 6] != '_') return -1;
  int unit = 0;
  for (size_t i = position + 2; i < position + 6; ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool NeedsEscape(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n'; }

void AppendEscape(std::string& out, unsigned unit) {
  // Seven characters and the terminating null fill the buffer exactly, so the unit must not exceed
  // 0xFFFF.
  char code[8];
  std::snprintf(code, sizeof code, "_x%04X_", unit);
  out += code;
}

}  // namespace

std::string EscapeStringItem(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (NeedsEscape(c)) {
      AppendEscape(escaped, c);
    } else if (c == '_' && EscapeAt(text, i) >= 0) {
      // Only the underscore is replaced and the rest is copied by the next rounds: "_x000D_"
      // becomes "_x005F_x000D_", which decodes to an underscore followed by the plain text
      // "x000D_".
      escaped += "_x005F_";
    } else if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      // U+FFFE or U+FFFF: not a character of XML.
      AppendEscape(escaped, 0xFFFEu | (static_cast<unsigned char>(text[i + 2]) & 1u));
      i += 2;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

void AppendDecodedStringItem(std::string& out, std::string_view text) {
  // Everything before `done` is already in `out`; `at` runs ahead to the next candidate, so text
  // that turns out not to be an escape is copied later in one piece.
  size_t done = 0;
  for (size_t at = text.find("_x"); at != std::string_view::npos; at = text.find("_x", at)) {
    int unit = EscapeAt(text, at);
    if (unit < 0) {
      ++at;
      continue;
    }
    size_t length = 7;
    uint32_t code = static_cast<uint32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A high surrogate counts only if a low one is escaped directly behind it; a low one
      // standing first gets -1 and is kept as text.
      const int low = unit <= 0xDBFF ? EscapeAt(text, at + 7) : -1;
      if (low < 0xDC00 || low > 0xDFFF) {
        at += 7;  // a lone surrogate: kept as written
        continue;
      }
      // For "_xD83D__xDE00_" this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, one character for
      // fourteen characters of input.
      code = 0x10000u + ((static_cast<uint32_t>(unit) - 0xD800u) << 10) + (static_cast<uint32_t>(low) - 0xDC00u);
      length = 14;
    }
    out.append(text.data() + done, at - done);
    append_utf8(out, code);
    at += length;
    done = at;
  }
  out.append(text.data() + done, text.size() - done);
}

}  // namespace zyl
