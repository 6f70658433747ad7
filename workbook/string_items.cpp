// Escaping of string items: one rule for shared strings and inline texts.
#include "workbook/string_items.h"

#include <cstdio>

namespace zyl {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// True when `text` holds "_xHHHH_" at `position`.
bool IsEscapePattern(std::string_view text, size_t position) {
  if (position + 7 > text.size()) return false;
  if (text[position] != '_' || text[position + 1] != 'x' || text[position + 6] != '_') {
    return false;
  }
  for (size_t i = position + 2; i < position + 6; ++i) {
    if (!IsHexDigit(text[i])) return false;
  }
  return true;
}

bool NeedsEscape(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n'; }

}  // namespace

std::string EscapeStringItem(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (NeedsEscape(c)) {
      char code[8];
      std::snprintf(code, sizeof code, "_x%04X_", c);
      escaped += code;
    } else if (c == '_' && IsEscapePattern(text, i)) {
      escaped += "_x005F_";
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

}  // namespace zyl
