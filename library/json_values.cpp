// JSON values: text forms, conversions of plain values and the error object.
#include "library/json_values.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "library/date_time.h"
#include "library/library_state.h"

namespace zyl {

namespace {

// Turns operand views into JSON values and JSON values back into text, with bounds on nesting
// depth and printed size. A conversion goes from convertValuesToJson through operand_to_json to
// vstackToJson, where text is parsed by jsonFromText; the finished value is measured for depth and
// then replaced by the error object if it is neither object nor array. Both printers share
// print_json, whose LimitedText sink checks the size as the output grows. The functions keep no
// state between calls.
constexpr const char* kAllocationError = "JSON allocation error. ";
constexpr const char* kNotAnObjectMessage =
    "Invalid JSON asignment; need to have key/Value pairs. The resulting JSON was not an object";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// True when the brackets of `text` (outside strings) nest deeper than the limit. The
// scan is lenient about malformed text: the parser judges validity afterwards.
bool nests_too_deep(std::string_view text) {
  // An unmatched closer may take this below zero. The parser gives up at that closer, so the
  // brackets after it need no exact count.
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so the quote in "a\"[" does not end the string
      // and the bracket stays uncounted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{' || c == '[') {
      if (++depth > max_nesting_levels) return true;
    } else if (c == '}' || c == ']') --depth;
  }
  return false;
}

// The JSON value of one operand of a conversion; `array_error` is the message for a
// user array whose index is invalid.
nlohmann::json operand_to_json(const ValueView& value, const char* array_error) {
  // Arrays are handled here because vstackToJson turns every Array view into null.
  if (value.kind != ValueKind::Array) return vstackToJson(value);
  if (!value.array_valid) throw std::runtime_error(array_error);
  return value.json ? *value.json : nlohmann::json(nullptr);
}

}  // namespace

int jsonNestingLevels(const nlohmann::json& value) {
  if (!value.is_structured()) return 0;
  struct Open {
    const nlohmann::json* node;
    nlohmann::json::const_iterator next;
  };
  // One entry for each open container, so the stack's length is the current depth. {"a":[1,[2]]}
  // reaches 3; an empty object gives 1.
  std::vector<Open> path{{&value, value.cbegin()}};
  int deepest = 1;
  while (!path.empty()) {
    Open& top = path.back();
    if (top.next == top.node->cend()) {
      path.pop_back();
      continue;
    }
    // The iterator must advance before the push_back below, which may reallocate the vector and
    // leave `top` dangling. `child` stays valid because it lives in the JSON value.
    const nlohmann::json& child = *top.next++;
    if (!child.is_structured()) continue;
    path.push_back({&child, child.cbegin()});
    if (static_cast<int>(path.size()) > deepest) deepest = static_cast<int>(path.size());
  }
  return deepest;
}

void checkNestingLevels(std::int64_t levels, std::int64_t limit, std::string_view what) {
  // A depth equal to the limit passes.
  if (levels <= limit) return;
  throw std::runtime_error(std::string(what) + ": " + std::to_string(levels) + " levels (limit " +
                           std::to_string(limit) + ")");
}

namespace {

// The printer's output: a text whose size is checked before each write.
class LimitedText final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  LimitedText(std::string& out, uint64_t limit) : out_(out), limit_(limit) {}
  void write_character(char c) override {
    check_text_size(uint64_t{out_.size()} + 1, limit_);
    out_.push_back(c);
  }
  void write_characters(const char* s, std::size_t length) override {
    check_text_size(uint64_t{out_.size()} + length, limit_);
    out_.append(s, length);
  }

 private:
  std::string& out_;
  uint64_t limit_;
};

// nlohmann::json::dump with the output limited; indent -1 prints compactly.
std::string print_json(const nlohmann::json& value, int indent, nlohmann::json::error_handler_t handler,
                       uint64_t limit) {
  // Declared before the printer, whose sink holds a reference to this string.
  std::string out;
  nlohmann::detail::serializer<nlohmann::json> printer(std::make_shared<LimitedText>(out, limit), ' ', handler);
  // The `false` leaves non-ASCII characters unescaped. The indent is clamped to 0 because -1 would
  // become a huge unsigned number.
  printer.dump(value, indent >= 0, false, static_cast<unsigned int>(indent >= 0 ? indent : 0));
  return out;
}

}  // namespace

std::string json2string(const nlohmann::json& value, uint64_t limit) {
  return print_json(value, 4, nlohmann::json::error_handler_t::strict, limit);
}

std::string jsonCompactText(const nlohmann::json& value) {
  // jsonFromText wraps plain text without checking its UTF-8, so a strict printer could throw
  // while the error object is being built.
  return print_json(value, -1, nlohmann::json::error_handler_t::replace, kMaxTextBytes);
}

nlohmann::json jsonFromText(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && is_blank(text[first])) ++first;
  // Bare scalars are not parsed: "42" and "true" stay strings, with any surrounding blanks kept.
  if (first == text.size() || (text[first] != '{' && text[first] != '[')) {
    return nlohmann::json(std::string(text));
  }
  // Runs before the parser, so text that is too deep throws even when it is malformed and would
  // otherwise become a string.
  if (nests_too_deep(text)) {
    throw std::runtime_error("JSON text nested deeper than " + std::to_string(max_nesting_levels) +
                             " levels");
  }
  // Without exceptions a syntax error gives a discarded value, so "{abc}" falls back to a string.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false, false);
  if (parsed.is_discarded()) return nlohmann::json(std::string(text));
  return parsed;
}

std::string fixedDecimalText(double value) {
  char small[64];
  int length = std::snprintf(small, sizeof small, "%f", value);
  // snprintf returns the full length without the terminator, so up to 63 characters fit. 1e300
  // needs 308 and takes the second pass.
  if (length < static_cast<int>(sizeof small)) return std::string(small, length);
  std::string large(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(large.data(), large.size(), "%f", value);
  large.resize(static_cast<std::size_t>(length));
  return large;
}

std::string utcDateTimeText(ValueKind kind, std::int64_t seconds) {
  const char* format = nullptr;
  switch (kind) {
    case ValueKind::Date: format = "%Y-%m-%d"; break;
    case ValueKind::Time: format = "%H:%M:%S"; break;
    case ValueKind::Timestamp: format = "%Y-%m-%dT%H:%M:%S"; break;
    default: return {};
  }
  return utc_text(seconds, format).value_or(std::string());
}

nlohmann::json vstackToJson(const ValueView& value) {
  switch (value.kind) {
    case ValueKind::Int:
    case ValueKind::Long: return value.number;
    case ValueKind::Text: return jsonFromText(value.text);
    case ValueKind::Bool: return value.number != 0;
    case ValueKind::Double: return value.dval;
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::Timestamp: return utcDateTimeText(value.kind, value.number);
    case ValueKind::Json:
      if (!value.json) throw std::runtime_error(kAllocationError);
      return *value.json;
    case ValueKind::Undefined:
    case ValueKind::Xml:
    case ValueKind::Array: break;
  }
  return nullptr;
}

nlohmann::json jsonErrorObject(std::string_view key, const nlohmann::json& rejected) {
  nlohmann::json details = nlohmann::json::object();
  details["Message"] = kNotAnObjectMessage;
  details["Key"] = std::string(key);
  // Stored as text, so the error object has two levels however deep the rejected value is.
  details["Value"] = jsonCompactText(rejected);
  nlohmann::json error = nlohmann::json::object();
  error["ERROR"] = std::move(details);
  return error;
}

void replaceUnlessStructured(nlohmann::json& value, std::string_view key) {
  if (value.is_object() || value.is_array()) return;
  // The error object is complete before the assignment, so the old value is still there to be
  // printed.
  value = jsonErrorObject(key, value);
}

nlohmann::json convertValuesToJson(std::span<const ValueView> values, bool array_form) {
  nlohmann::json result;
  std::string last_key;
  if (array_form) {
    result = nlohmann::json::array();
    for (const ValueView& value : values) {
      // Skipped, not stored as null, so later values move up one position.
      if (value.kind == ValueKind::Array && !value.array_valid) continue;
      result.push_back(operand_to_json(value, ""));
    }
  } else if (values.size() == 1) {
    result = operand_to_json(values[0], "Index out of range: User arrays");
  } else if (values.size() >= 2) {
    result = nlohmann::json::object();
    // Values are taken in pairs, and a repeated key keeps its last value.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
      if (values[i].kind != ValueKind::Text) {
        throw std::runtime_error("Key pair out of sequence, Initialize JSON object with key value pair");
      }
      last_key = std::string(values[i].text);
      result[last_key] = operand_to_json(values[i + 1], "Index out of range(2): User arrays");
    }
  }
  // Wrapping adds a level: a value already at the limit is refused inside an array or object. A
  // single converted value gains none and is not measured.
  if (values.size() >= 2 || array_form) {
    checkNestingLevels(jsonNestingLevels(result), max_nesting_levels, "Value too deep");
  }
  // With no values and no array form the result is still null and becomes the error object.
  replaceUnlessStructured(result, last_key);
  return result;
}

std::int32_t jsonWholeCount(const nlohmann::json& value) {
  // getCountFromJSONPath differs here: it counts a null node as 1.
  if (value.is_null()) return 0;
  if (value.is_object() || value.is_array()) return static_cast<std::int32_t>(value.size());
  return 1;
}

}  // namespace zyl
