// The words of the value types: one table, one row per type.
#include "core/value_types.h"

#include <array>
#include <stdexcept>
#include <string>

namespace {

// Indexed by var_types value.
constexpr std::array<ValueTypeWords, kLastVarType + 1> kValueTypeWords = {{
    {"NOT DEFINED", "undef", "undef", "undef"},
    {"INTEGER", "int", "num", "num"},
    {"LONG", "long", "num", "num"},
    {"STRING", "string", "text", "text"},
    {"BOOL", "bool", "bool", "bool"},
    {"DOUBLE", "float", "num", "num"},
    {"DATE", "date", "date", "date"},
    {"TIME", "time", "time", "time"},
    {"TIMESTAMP", "timestamp", "timestamp", "timestamp"},
    {"ARRAY", "array", "repetitions", "repetitions"},
    {"XML", "XML", "XML", "PTREE"},
    {"JSON", "JSON", "JSON", ""},
    {"JSONref", "", "JSONref", ""},
    {"XMLref", "", "XMLref", ""},
    {"CONTAINER", "", "", ""},
}};

// Has static storage, so value_type_words can return a reference to it for numbers outside the
// table.
constexpr ValueTypeWords kNoWords{};

} // namespace

const ValueTypeWords& value_type_words(int type) {
  if (type < 0 || type > kLastVarType)
    return kNoWords;
  return kValueTypeWords[static_cast<std::size_t>(type)];
}

std::string stringFromType(int type) { return std::string(value_type_words(type).listing); }

// Decides from the most general rule to the most specific: unknown or equal types first, then
// simple parameters, then documents and references. The order matters, because the later cases
// rely on the two types being different and known.
bool parameter_takes(int parameter, int argument) {
  // Relies on the simple types being numbered without a gap from 1 (int) to 8 (timestamp).
  const auto simple = [](int type) { return type >= TYPE_INT && type <= TYPE_TIMESTAMP; };
  if (argument == TYPE_UNDEFINED || parameter == TYPE_UNDEFINED || argument == parameter)
    return true;
  // A text also takes JSON and its references, but not XML: TYPE_STRING with TYPE_XML gives false.
  if (simple(parameter))
    return simple(argument) ||
           (parameter == TYPE_STRING && (argument == TYPE_JSON || argument == TYPE_JSONREF));
  switch (parameter) {
  case TYPE_XML: return simple(argument) || argument == TYPE_JSON || argument == TYPE_XMLREF;
  case TYPE_JSON: return simple(argument) || argument == TYPE_XML || argument == TYPE_JSONREF;
  case TYPE_JSONREF:
  // A reference parameter refuses just arrays and containers, so an XML reference takes an int or
  // a JSON value.
  case TYPE_XMLREF: return !is_unconverted_type(argument);
  // An array given to an array parameter has already been accepted as an equal type above.
  default: return false; // an array or a container, or no type
  }
}

// Compares nothing itself: the caller tests the count and calls this once `limit` would be passed.
// With kMaxArrayElements the message names 16777216 elements.
void throw_array_too_large(std::int64_t limit) {
  throw std::length_error("Array too large: more than " + std::to_string(limit) + " elements");
}
