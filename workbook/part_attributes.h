// Attribute values of the xlsx parts, read leniently the way the part readers of the
// styles and the worksheets both need them.
#pragma once

#include <cstdint>

namespace tinyxml2 {
class XMLElement;
}

namespace zyl {

// The leading integer of an attribute text after blanks and an optional "+" (10.5 gives
// 10); `fallback` when the text is null, not numeric or out of range.
int32_t leadingInt(const char* text, int32_t fallback);

// The same for the attribute `name` of `element`.
int32_t leadingInt(const tinyxml2::XMLElement* element, const char* name, int32_t fallback);

}  // namespace zyl
