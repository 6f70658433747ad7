// The vocabulary of the language: the word sets that give identifiers their token kind
// and the two sets of words that merge with a preceding "end" or "array".
//
// Built from literal lists before any compile runs and never changed afterwards, so
// they may be read from any thread. Lookups hash the lower-cased word (no scans) and
// take string views, so the tokenizer looks words up without allocating.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/value_types.h"

// Hash for sets of words that can be searched by std::string_view.
struct WordHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
using WordSet = std::unordered_set<std::string, WordHash, std::equal_to<>>;
using OrderedWordSet = std::set<std::string, std::less<>>;

extern const WordSet reserved_words;   // statements and keywords (token kind 7)
extern const WordSet functions_words;  // built-in functions (kind 8)
extern const WordSet typedef_words;    // type words (kind 9)
extern const WordSet constant_words;   // constant words (kind 10)
extern const WordSet value_converters; // unit converters (kind 11)
extern const OrderedWordSet endTokens;   // merge with a preceding "end": "endif", ...
extern const OrderedWordSet arrayTokens; // merge with a preceding "array": "arrayint", ...

bool isReservedWord(std::string_view text);
bool isFunctionWord(std::string_view text);
bool isTypedefWord(std::string_view text);
bool isConstantWord(std::string_view text);
bool isValueConverterWord(std::string_view text);

// The type words, declared once. A row gives the value type the word names ("void"
// names none) and where else the word serves: declaring a local or parameter, naming
// the element type after "array" ("arrayint" ...), and converting a value when called
// (int(x), json(...) ...). The type-word set, the "array" merge words, the declaration
// types and the conversion targets are all derived from these rows.
inline constexpr int kNoValueType = -1;
struct TypeWord {
  std::string_view word;
  int type;           // a var_types value, or kNoValueType
  bool declares;      // declares a local or parameter ("array" only with an element word)
  bool array_element; // "array" + word declares an array of this type
  bool converter;     // word(...) converts its arguments to this type
};
inline constexpr std::array<TypeWord, 16> kTypeWords = {{
    //  word        type            declares array_element converter
    {"int",       TYPE_INT,       true,  true,  true},
    {"long",      TYPE_LONG,      true,  true,  true},
    {"string",    TYPE_STRING,    true,  true,  true},
    {"bool",      TYPE_BOOL,      true,  true,  false},
    {"float",     TYPE_DOUBLE,    true,  true,  true},
    {"double",    TYPE_DOUBLE,    true,  true,  true},
    {"date",      TYPE_DATE,      true,  true,  true},
    {"time",      TYPE_TIME,      true,  true,  true},
    {"timestamp", TYPE_TIMESTAMP, true,  true,  true},
    {"array",     TYPE_ARRAY,     false, false, false},
    {"xml",       TYPE_XML,       true,  false, true},
    {"json",      TYPE_JSON,      true,  true,  true},
    {"jsonref",   TYPE_JSONREF,   true,  false, false},
    {"xmlref",    TYPE_XMLREF,    true,  false, false},
    {"container", TYPE_CONTAINER, true,  false, false},
    {"void",      kNoValueType,   false, false, false},
}};

// The row of a type word; null for any other word.
const TypeWord* findTypeWord(std::string_view word);

// The var_types value of a type word, kNoValueType for "void" and for words that
// are not type words.
int typeOfTypeWord(std::string_view word);
