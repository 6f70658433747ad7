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

// Value type named by a type word; "void" names none.
inline constexpr int kNoValueType = -1;
struct TypeWord {
  std::string_view word;
  int type; // a var_types value, or kNoValueType
};
inline constexpr std::array<TypeWord, 16> kTypeWords = {{
    {"int", TYPE_INT},
    {"long", TYPE_LONG},
    {"string", TYPE_STRING},
    {"bool", TYPE_BOOL},
    {"float", TYPE_DOUBLE},
    {"double", TYPE_DOUBLE},
    {"date", TYPE_DATE},
    {"time", TYPE_TIME},
    {"timestamp", TYPE_TIMESTAMP},
    {"array", TYPE_ARRAY},
    {"xml", TYPE_XML},
    {"json", TYPE_JSON},
    {"jsonref", TYPE_JSONREF},
    {"xmlref", TYPE_XMLREF},
    {"container", TYPE_CONTAINER},
    {"void", kNoValueType},
}};

// The var_types value of a type word, kNoValueType for "void" and for words that
// are not type words.
int typeOfTypeWord(std::string_view word);
