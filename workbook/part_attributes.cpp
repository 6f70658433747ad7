// Attribute values of the xlsx parts (see part_attributes.h).
#include "workbook/part_attributes.h"

#include <tinyxml2.h>

#include <charconv>
#include <string_view>

namespace zyl {

// Relies on std::from_chars stopping at the first character that is not a digit, so trailing text
// is ignored, while a missing attribute reaches the parser as null and gives the fallback.
int32_t leadingInt(const char* text, int32_t fallback) {
  if (!text) return fallback;
  std::string_view view(text);
  while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
  // from_chars reads a leading minus itself but refuses a plus.
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  return error == std::errc() ? value : fallback;
}

int32_t leadingInt(const tinyxml2::XMLElement* element, const char* name, int32_t fallback) {
  return leadingInt(element->Attribute(name), fallback);
}

}  // namespace zyl
