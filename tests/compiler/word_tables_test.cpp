// The word tables: complete lists, hashed lookups and the one shared word.
#include "compiler/word_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler/functions.h"

namespace {

// The sizes are exact, so a word added to a table or lost from it fails here, even when no lookup
// below mentions it. Change the number together with the table.
TEST(WordTables, ListsAreComplete) {
  EXPECT_EQ(reserved_words.size(), 44u);
  EXPECT_EQ(functions_words.size(), 196u);
  EXPECT_EQ(typedef_words.size(), 16u);
  EXPECT_EQ(constant_words.size(), 37u);
  EXPECT_EQ(value_converters.size(), 74u);
  EXPECT_EQ(endTokens.size(), 6u);
  EXPECT_EQ(arrayTokens.size(), 10u);
}

TEST(WordTables, KindSetsShareOnlyXmlAttributes) {
  // The position in this array is what a failure prints: "0 4" means the reserved words and the
  // value converters.
  const WordSet* sets[] = {&reserved_words, &functions_words, &typedef_words, &constant_words,
                           &value_converters};
  // Starting b at a + 1 takes each of the ten pairs once and keeps a table from being compared
  // with itself, where every word would count as shared.
  for (std::size_t a = 0; a < std::size(sets); ++a)
    for (std::size_t b = a + 1; b < std::size(sets); ++b)
      for (const std::string& word : *sets[a]) {
        // This bounds the overlap but does not demand it: the test would also pass if no two
        // tables shared a word.
        if (sets[b]->contains(word)) {
          EXPECT_EQ(word, "xmlattributes") << a << " " << b;
        }
      }
}

TEST(WordTables, Lookups) {
  EXPECT_TRUE(isReservedWord("sort_array"));
  EXPECT_TRUE(isFunctionWord("excel_settableoptions"));
  EXPECT_TRUE(isTypedefWord("jsonref"));
  EXPECT_TRUE(isConstantWord("pluginversion"));
  EXPECT_TRUE(isValueConverterWord("g2troyoz"));
  EXPECT_FALSE(isReservedWord("If"));   // lookups take the lower-cased word
  EXPECT_FALSE(isFunctionWord("min"));
  EXPECT_EQ(typeOfTypeWord("float"), TYPE_DOUBLE);
  EXPECT_EQ(typeOfTypeWord("container"), TYPE_CONTAINER);
  // kNoValueType comes back for "void" and "text" alike, so the answer alone does not tell the two
  // apart.
  EXPECT_EQ(typeOfTypeWord("void"), kNoValueType);
  EXPECT_EQ(typeOfTypeWord("text"), kNoValueType);
}

TEST(WordTables, ArrayWordsAndFunctionWordsComeFromTheirTables) {
  EXPECT_TRUE(arrayTokens.contains("timestamp"));
  EXPECT_TRUE(arrayTokens.contains("json"));
  EXPECT_FALSE(arrayTokens.contains("xml"));
  EXPECT_FALSE(arrayTokens.contains("container"));
  EXPECT_TRUE(isFunctionWord("excel_placechart"));  // from the spreadsheet operations
  EXPECT_TRUE(isFunctionWord("excel_gettableinfo")); // a word without an operation
}

TEST(WordTables, DeclarationTypes) {
  struct Case {
    const char* word;
    bool allow_arrayjson;
    bool declares;
    var_types type;
    var_types element_type;
  };
  // "arrayjson" stands here twice, with allow_arrayjson the only difference: the flag alone
  // decides whether it declares a type.
  const Case cases[] = {
      {"float", false, true, TYPE_DOUBLE, TYPE_UNDEFINED},
      {"container", false, true, TYPE_CONTAINER, TYPE_UNDEFINED},
      {"xmlref", false, true, TYPE_XMLREF, TYPE_UNDEFINED},
      {"arraytimestamp", false, true, TYPE_ARRAY, TYPE_TIMESTAMP},
      {"arrayfloat", false, true, TYPE_ARRAY, TYPE_DOUBLE},
      {"arraybool", false, true, TYPE_ARRAY, TYPE_BOOL},
      {"arrayjson", true, true, TYPE_ARRAY, TYPE_JSON},
      {"arrayjson", false, false, TYPE_UNDEFINED, TYPE_UNDEFINED},
      {"array", false, false, TYPE_UNDEFINED, TYPE_UNDEFINED},
      {"void", false, false, TYPE_UNDEFINED, TYPE_UNDEFINED},
      {"arrayxml", false, false, TYPE_UNDEFINED, TYPE_UNDEFINED},
      {"arraycontainer", false, false, TYPE_UNDEFINED, TYPE_UNDEFINED},
      {"arrayarray", false, false, TYPE_UNDEFINED, TYPE_UNDEFINED},
      {"text", false, false, TYPE_UNDEFINED, TYPE_UNDEFINED},
  };
  for (const Case& c : cases) {
    // Both outputs start as TYPE_UNDEFINED, which is also what the refused rows expect, so a
    // refusal must not leave half a result such as TYPE_ARRAY without an element type.
    var_types type = TYPE_UNDEFINED;
    var_types element_type = TYPE_UNDEFINED;
    EXPECT_EQ(declaredType(c.word, c.allow_arrayjson, type, element_type), c.declares) << c.word;
    EXPECT_EQ(type, c.type) << c.word;
    EXPECT_EQ(element_type, c.element_type) << c.word;
  }
}

} // namespace
