// Paths into JSON values: the path syntax shared with XML, reading, counting and
// listing by path, resolving references and creating and setting by path.
//
// A user path is steps separated by "." (object keys), a step may end in 1-based
// indexes "[n]" (a step of indexes alone indexes the node reached so far, such as a
// root array), and the whole path may end in "[]" (append). Steps split like lines
// with "." as the line end: "" has no step, a leading "." gives an empty first step,
// ".." an empty step between, and a trailing "." adds none. References and stores use
// the zero-based dotted form, where every "[n]" becomes a step "n-1". There an "[n]" names
// an array element: a missing member (null) or an empty object becomes an array, and the
// element just past the end is made (n = size + 1); an index further on is out of range,
// and any other node is the library's type error. A plain step of digits ("codes.404")
// names an object member.
//
// Reading never fails on a missing member: it gives "?", -1 or an empty list. Failures
// throw std::runtime_error with the language's messages; an index that is no number or
// does not fit in an int gives "Invalid index in path: " + its text. Type errors of the
// JSON library pass through unchanged.
// Pure functions over the caller's JSON values, no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "library/json_values.h"

namespace zyl {

// User path to zero-based dotted path ("a[2].b" gives "a.1.b", "a[1][3]" gives "a.0.2");
// `append` tells whether the path ended in "[]". An empty "[]" elsewhere throws. With
// `positive_indexes` (stores and references, JSON and XML) an index below 1 is refused
// as an invalid index.
std::string convertPathToZeroBased(std::string_view path, bool& append, bool positive_indexes = false);

// The value of an index written in a path: decimal digits, optionally after a "-",
// nothing else (no blanks, no "+", no fraction, no trailing characters);
// "Invalid index in path: " + `text` otherwise or when it does not fit in an int.
int parsePathIndex(std::string_view text);

// Checks every "[...]" of a user path (each "[" with the next "]") as parsePathIndex
// does, so that reads refuse the indexes that stores refuse ("a[1.5]" included).
void checkPathIndexes(std::string_view path);

// The steps of a dotted path, split as described above.
std::vector<std::string> splitPathSteps(std::string_view path);

// The node that a reference with this user path designates inside `root`; missing
// object members are created on the way as empty objects, missing elements as above. Writes through the result
// change `root`. A path of more steps than max_nesting_levels (library/library_state.h)
// throws "Path too deep: N levels (limit L)".
nlohmann::json& findJSonNode(nlohmann::json& root, std::string_view user_path);

// The levels below the root at which the node of a reference with this user path sits
// (its steps in zero-based form).
std::size_t jsonReferenceLevels(std::string_view user_path);

// "Path too deep: N levels (limit L)" when `value` stored at the node of a reference with
// this user path would nest deeper than max_nesting_levels.
void checkReferenceStore(std::string_view reference_path, const nlohmann::json& value);

// The result of reading a value by path: a text (type string; booleans also set
// `ival` to 1 or 0) or, for objects and arrays, a copy of the node.
struct JsonReadResult {
  bool is_json = false;
  std::string text;
  std::int32_t ival = 0;
};

// The value at a user path: strings their text, integers their decimal, doubles "%f",
// booleans "true"/"false", null "", a missing step "?". Objects and arrays are copied
// into `json_out` and `is_json` is set.
JsonReadResult getValueFromJSONPath(const nlohmann::json& root, std::string_view user_path,
                                    nlohmann::json& json_out);

// Element count at a user path: object members, array elements, 1 for any other node;
// -1 when a step is missing.
std::int32_t getCountFromJSONPath(const nlohmann::json& root, std::string_view user_path);

// Member names at a user path in key order; an array gives one entry "[size+1]"; any
// other node or a missing step gives none.
std::vector<std::string> getKeysFromJSONPath(const nlohmann::json& root, std::string_view user_path);

// Joins texts with a carriage return (CR) between them, as `LISTKEYS` shows them.
std::string joinWithCarriageReturn(const std::vector<std::string>& texts);

// getKeysFromJSONPath joined with CR between the entries (`LISTKEYS`).
std::string listJsonKeys(const nlohmann::json& root, std::string_view user_path);

// Stores a copy of `value` at a zero-based dotted path, creating the path (every step a
// member name, or an element of an existing array), or appends it to the array there
// when `append` is set. An empty path with `append` turns the root
// into an array (unless it is one) and appends; without `append` it changes nothing.
// Nothing changes, and "Path too deep: N levels (limit L)" is thrown, when the value
// would end up nested deeper than max_nesting_levels (the steps, one level for an
// append, and the value's own levels).
void createAndSetJSONPath(nlohmann::json& root, std::string_view dotted_path,
                          const nlohmann::json& value, bool append);

// The text of an indexed-store key that is not a string: its 32-bit value minus 1.
std::string jsonStoreKeyFromInt(std::int32_t key);

// The whole indexed store into a JSON variable (or the node a reference designates):
// the user-path key is walked as above ("[n]" steps, the last one included, address
// array elements), the value (an Array view: its JSON form, "Index out of
// range: User_arrays" when invalid) is stored, and a target left neither object nor
// array becomes the error object keyed by the zero-based key. `base_levels`: the levels
// above `target` (jsonReferenceLevels of a reference's path), counted against the limit.
void storeJsonAtKey(nlohmann::json& target, std::string_view key, const ValueView& value,
                    std::size_t base_levels = 0);

// The text of a load key: int and long give their decimal, text is used as is; any
// other kind throws `error_message`.
std::string pathKeyText(const ValueView& key, const char* error_message);

}  // namespace zyl
