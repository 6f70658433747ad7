// Value types shared by the compiler, the package format and the virtual machine.
//
// The numbers are stored in every compiled package (function, variable and link
// records, and operand words such as DECL's type), so they never move. The enum is
// unscoped with a fixed 32-bit underlying type because those stored numbers are read
// and written as plain integers on both sides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum var_types : std::int32_t {
  TYPE_UNDEFINED = 0,  // no type, or not yet known
  TYPE_INT = 1,        // 32-bit integer
  TYPE_LONG = 2,       // 64-bit integer
  TYPE_STRING = 3,     // text
  TYPE_BOOL = 4,       // truth value
  TYPE_DOUBLE = 5,     // double-precision number ("float" and "double")
  TYPE_DATE = 6,       // date, in whole seconds
  TYPE_TIME = 7,       // time of day, in seconds
  TYPE_TIMESTAMP = 8,  // date and time, in seconds
  TYPE_ARRAY = 9,      // array; its element type is kept beside it
  TYPE_XML = 10,       // XML document
  TYPE_JSON = 11,      // JSON value
  TYPE_JSONREF = 12,   // reference to a part of a JSON variable
  TYPE_XMLREF = 13,    // reference to a part of an XML variable
  TYPE_CONTAINER = 14, // FileMaker container value
};

// Highest valid var_types value.
inline constexpr std::int32_t kLastVarType = TYPE_CONTAINER;

// Most elements a user array may hold, and most items a text is split into: 2^24,
// which take 128 MB as numbers and about 1.3 GB as texts before the texts' own bytes.
inline constexpr std::int64_t kMaxArrayElements = std::int64_t{1} << 24;

// Raises std::length_error "Array too large: more than " + limit + " elements", the
// error of a store or a split that would go past `limit` elements.
[[noreturn]] void throw_array_too_large(std::int64_t limit);

// The words that name one value type in the system's texts. An empty word: the type
// has none there (the text then shows nothing).
struct ValueTypeWords {
  std::string_view listing;       // compiler listings: "INTEGER", "JSONref", ...
  std::string_view language;      // prototype listings, the language's side: "int", ...
  std::string_view registration;  // FileMaker prototype of a registered function: "num", ...
  std::string_view calculation;   // prototype listings, FileMaker's side: "num", "PTREE", ...
};

// The words of a value type; all empty for any value outside 0..14, negative included.
const ValueTypeWords& value_type_words(int type);

// Listing name of a value type ("INTEGER", "JSONref", ...); empty for any value
// outside 0..14, negative values included.
std::string stringFromType(int type);

// Whether a function parameter declared `parameter` takes an argument of type
// `argument`, by the conversions a store makes: the simple types (numbers, text, bool
// and the date types) convert into one another; a text or other simple value goes into
// an XML or JSON document, which go into each other and take their references; a JSON
// value or reference gives its text to a text. An array or a container goes only into
// its own type, and nothing else into one. An argument of no known type (0) is taken.
bool parameter_takes(int parameter, int argument);

// True for the types an argument can only have when its parameter has them too (array
// and container): the pairs a call refuses when it runs, for code from a compiler that
// did not check them.
constexpr bool is_unconverted_type(int type) { return type == TYPE_ARRAY || type == TYPE_CONTAINER; }

// True for int, long and double (bool and the date types are not numeric here).
constexpr bool isnumeric_type(int type) {
  return type == TYPE_INT || type == TYPE_LONG || type == TYPE_DOUBLE;
}
