// What texts the parts of a workbook file can carry. A text a script gives is checked
// when it is set, so that a save never writes a part that is not XML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zyl {

enum class PartText {
  // A cell text: every character can be written, as itself or as "_xHHHH_".
  Escaped,
  // Any other text (names, formulas, options): it is written as it stands, so controls
  // other than tab, line feed and carriage return, and U+FFFE and U+FFFF, cannot be.
  Plain,
};

// Why a text cannot be written; `what` None when it can.
struct PartTextFault {
  enum Kind { None, NotUtf8, Character } what = None;
  size_t position = 0;  // of the first byte at fault
  uint32_t character = 0;
  explicit operator bool() const { return what != None; }
};

PartTextFault FindPartTextFault(std::string_view text, PartText kind);

// Throws std::runtime_error for `fault`, naming `place` (for example "the sheet name").
[[noreturn]] void ThrowPartTextFault(const PartTextFault& fault, std::string_view text,
                                     std::string_view place);

// Throws std::runtime_error naming `place` when `text` is not UTF-8, or holds a
// character that a text of this kind cannot carry.
inline void CheckPartText(std::string_view text, std::string_view place,
                          PartText kind = PartText::Plain) {
  if (const PartTextFault fault = FindPartTextFault(text, kind)) ThrowPartTextFault(fault, text, place);
}

// The same, with the place named by `place()` only when it is needed.
template <typename Place>
void CheckPartTextAt(std::string_view text, PartText kind, Place&& place) {
  if (const PartTextFault fault = FindPartTextFault(text, kind)) ThrowPartTextFault(fault, text, place());
}

// CheckPartText on every text of `value` (the texts of arrays and objects, at any
// depth) as a plain text; the place named is `place` followed by the text's path.
void CheckPartTexts(const nlohmann::json& value, std::string_view place);

}  // namespace zyl
