// JSON values of the language: text forms, conversion of plain values to JSON, the
// error object and the building of a JSON value from a list of values.
//
// The value cells of the virtual machine own their JSON value (an nlohmann JSON value)
// and their XML document; these functions take those objects by reference and know
// nothing of cells or stacks. A value that arrives from the operand stack is handed in
// as a `ValueView`, which the VM fills from its cell (JSON and XML values already
// resolved, user arrays already converted). Failures throw std::runtime_error with the
// language's messages; type errors of the JSON library pass through unchanged.
// Pure functions, no shared state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/text_limit.h"

#include "library/xml_fwd.h"

namespace zyl {

// What a `ValueView` stands for. Undefined and every kind without a conversion
// (containers, for example) use Undefined.
enum class ValueKind : std::uint8_t {
  Undefined,
  Int,        // `number` holds the 32-bit value
  Long,       // `number`
  Text,       // `text`
  Bool,       // `number`, non-zero is true
  Double,     // `dval`
  Date,       // `number`: seconds; shown as the UTC calendar date
  Time,       // `number`: seconds read as UTC time of day
  Timestamp,  // `number`: seconds since 1970 as UTC date and time
  Json,       // `json`: the value or referenced node; null when the cell has no holder
  Xml,        // `element`: the root (xml) or referenced element (xmlref); may be null
  Array,      // a user array: `array_valid`, and `json` its JSON form when valid
};

// A non-owning view of one value of the virtual machine, valid for one call.
struct ValueView {
  ValueKind kind = ValueKind::Undefined;
  std::string_view text;
  std::int64_t number = 0;
  double dval = 0.0;
  const nlohmann::json* json = nullptr;
  const tinyxml2::XMLElement* element = nullptr;
  bool array_valid = false;  // Array: the user-array index is valid

  static ValueView undefined() { return {}; }
  static ValueView of_int(std::int32_t v) { return {ValueKind::Int, {}, v}; }
  static ValueView of_long(std::int64_t v) { return {ValueKind::Long, {}, v}; }
  static ValueView of_text(std::string_view v) { return {ValueKind::Text, v}; }
  static ValueView of_bool(bool v) { return {ValueKind::Bool, {}, v ? 1 : 0}; }
  static ValueView of_double(double v) { return {ValueKind::Double, {}, 0, v}; }
  static ValueView of_seconds(ValueKind date_kind, std::int64_t v) { return {date_kind, {}, v}; }
  static ValueView of_json(const nlohmann::json* v) { return {ValueKind::Json, {}, 0, 0.0, v}; }
  static ValueView of_xml(const tinyxml2::XMLElement* e) {
    return {ValueKind::Xml, {}, 0, 0.0, nullptr, e};
  }
  // A user array; `converted` is its JSON form (needed by the JSON conversions only).
  static ValueView of_array(bool valid, const nlohmann::json* converted = nullptr) {
    return {ValueKind::Array, {}, 0, 0.0, converted, nullptr, valid};
  }
};

// Levels of nesting of a value: 0 for a scalar, 1 for an object or array holding
// scalars, one more for each object or array inside. Walks without recursion.
int jsonNestingLevels(const nlohmann::json& value);

// Throws `what` + ": " + levels + " levels (limit " + limit + ")" when `levels` is above
// `limit` ("Path too deep", "Value too deep").
void checkNestingLevels(std::int64_t levels, std::int64_t limit, std::string_view what);

// Text form: indented by 4, keys in order, UTF-8 unescaped, line feeds; a string with
// invalid UTF-8 throws the library's type error. `JSON2STRING` and JSON run results.
// A text growing past `limit` throws the text size error while it is printed.
std::string json2string(const nlohmann::json& value, uint64_t limit = kMaxTextBytes);

// Compact text (no indentation, no line breaks), as embedded in error objects. Invalid
// UTF-8 is replaced rather than refused. Limited as json2string.
std::string jsonCompactText(const nlohmann::json& value);

// A text as a JSON value: when its first character other than blank, tab, CR or LF is
// "{" or "[" and the whole text is valid JSON (no comments), the parsed value; otherwise
// a JSON string of the whole text. Throws "JSON text nested deeper than " + limit +
// " levels" when the text nests deeper than max_nesting_levels (library/library_state.h).
nlohmann::json jsonFromText(std::string_view text);

// The six-decimal "%f" text of a double (1.5 gives "1.500000").
std::string fixedDecimalText(double value);

// The UTC text of a date ("%Y-%m-%d"), time ("%H:%M:%S") or timestamp
// ("%Y-%m-%dT%H:%M:%S") kind; empty for another kind or a value outside the calendar.
std::string utcDateTimeText(ValueKind kind, std::int64_t seconds);

// A value as JSON: int and long integers, bool boolean, double double, text by
// jsonFromText, date/time/timestamp their UTC texts, Json a copy of the node ("JSON
// allocation error. " when it is null); undefined, xml and arrays give null.
nlohmann::json vstackToJson(const ValueView& value);

// The object {"ERROR": {"Key": key, "Message": …, "Value": compact text of rejected}}.
nlohmann::json jsonErrorObject(std::string_view key, const nlohmann::json& rejected);

// Replaces `value` by the error object unless it is an object or an array.
void replaceUnlessStructured(nlohmann::json& value, std::string_view key);

// Builds the value of `CONVERT2JSON` from its operands, deepest first. The array form
// appends every value (a user array with an invalid index is skipped); otherwise one
// value converts alone and more are key/value pairs (keys must be texts). A result
// that is neither object nor array becomes the error object. A result nested deeper
// than max_nesting_levels throws "Value too deep: N levels (limit L)".
nlohmann::json convertValuesToJson(std::span<const ValueView> values, bool array_form);

// Count of a whole value (`SIZEOFL` without path): null 0, objects and arrays their
// size, anything else 1.
std::int32_t jsonWholeCount(const nlohmann::json& value);

}  // namespace zyl
