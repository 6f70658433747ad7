// The string table: parsing, the length rules of the readers, names and prototypes.
#include "plugin/bundle_strings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Follows the string table from its source text to the readers: entries named "String" plus a
// number are parsed into a map from number to UTF-16 text, which is then copied into fixed buffers
// or cut down to function names. Other names and an unterminated last entry are skipped without
// failing the rest.
TEST(BundleStrings, ParsesEntriesEscapesAndComments) {
  const BundleStrings table = parse_bundle_strings(R"(/* header */
"String1" = "Name";
  // a note
"String102"="Quote \" and \\ and\nline";
"Other" = "skipped";
"String7" = "unterminated)");
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at(1), u"Name");
  EXPECT_EQ(table.at(102), u"Quote \" and \\ and\nline");
}

TEST(BundleStrings, LoaderCopiesOnlyTextsShorterThanTheBuffer) {
  BundleStrings table;
  table[5] = std::u16string(1022, u'a');
  // With its terminator this text would fill the 1024 units exactly, yet it is not copied; 1022 is
  // the longest that is.
  table[6] = std::u16string(1023, u'b');
  std::vector<char16_t> buffer(1024, u'x');
  EXPECT_EQ(load_bundle_string(table, 5, buffer.data(), 1024), 1022);
  EXPECT_EQ(buffer[1021], u'a');
  EXPECT_EQ(buffer[1022], u'\0');

  std::fill(buffer.begin(), buffer.end(), u'x');
  EXPECT_EQ(load_bundle_string(table, 6, buffer.data(), 1024), 0);
  EXPECT_EQ(load_bundle_string(table, 9, buffer.data(), 1024), 0);
  // Too long a text, an unknown id, a tiny buffer and a null buffer all answer 0, so the result
  // does not tell them apart.
  EXPECT_EQ(load_bundle_string(table, 5, buffer.data(), 1), 0);
  EXPECT_EQ(load_bundle_string(table, 5, nullptr, 1024), 0);
  EXPECT_EQ(buffer[0], u'x'); // untouched
}

TEST(BundleStrings, ReadStringEmptiesTheBufferFirst) {
  std::vector<char16_t> buffer(4, u'x');
  ReadString(buffer.data(), 4, 1); // "ZYL Plugin" does not fit
  EXPECT_EQ(buffer[0], u'\0');
  std::vector<char16_t> large(64, u'x');
  ReadString(large.data(), 64, 1);
  EXPECT_EQ(std::u16string(large.data()), u"ZYL Plugin");
}

TEST(BundleStrings, NameIsThePrototypeUpToItsFirstBracket) {
  fmx::Text name;
  Do_GetString(117, name, true);
  EXPECT_EQ(name.utf8(), "ZYL_CompileText");
  fmx::Text prototype;
  Do_GetString(117, prototype, false);
  EXPECT_EQ(prototype.utf8(), "ZYL_CompileText( sourceText { ; debugLevel } )");
  Do_GetString(123, name, true);
  EXPECT_EQ(name.utf8(), "ZYL_GetConsolleOutput");
  // `name` still holds the previous text, so an id without an entry has to overwrite it with an
  // empty one.
  Do_GetString(126, name, true);
  EXPECT_EQ(name.utf8(), "");
}

} // namespace
