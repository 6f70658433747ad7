// Listing names of the value types.
#include "core/value_types.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, kLastVarType + 1> kTypeNames = {
    "NOT DEFINED", "INTEGER", "LONG",  "STRING", "BOOL",   "DOUBLE",  "DATE",     "TIME",
    "TIMESTAMP",   "ARRAY",   "XML",   "JSON",   "JSONref", "XMLref", "CONTAINER",
};

} // namespace

std::string stringFromType(int type) {
  if (type < 0 || type > kLastVarType)
    return {};
  return std::string(kTypeNames[static_cast<std::size_t>(type)]);
}
