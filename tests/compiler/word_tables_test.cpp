// The word tables: complete lists, hashed lookups and the one shared word.
#include "compiler/word_tables.h"

#include <gtest/gtest.h>

namespace {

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
  const WordSet* sets[] = {&reserved_words, &functions_words, &typedef_words, &constant_words,
                           &value_converters};
  for (std::size_t a = 0; a < std::size(sets); ++a)
    for (std::size_t b = a + 1; b < std::size(sets); ++b)
      for (const std::string& word : *sets[a]) {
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
  EXPECT_EQ(typeOfTypeWord("void"), kNoValueType);
  EXPECT_EQ(typeOfTypeWord("text"), kNoValueType);
}

} // namespace
