// Regular expressions: match, search, extraction with groups, replacement, and patterns
// that must end in an error rather than a crash or a long hang.
#include "library/regex_functions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Items = std::vector<std::string>;

TEST(Regex, MatchIsWholeTextSearchGivesByteOffset) {
  struct Case { std::string pattern; std::string text; bool matches; int64_t offset; };
  const Case cases[] = {
      {"b", "abc", false, 1},
      {"a.c", "abc", true, 0},
      {"x", "abc", false, -1},
      {"[0-9]+", "ab42", false, 2},
      {"c", "\xC3\xA4" "bc", false, 3},  // offsets count bytes
      {"", "", true, 0},
      {"A", "a", false, -1},             // case-sensitive
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zyl::regex_match_text(c.pattern, c.text), c.matches) << c.pattern;
    EXPECT_EQ(zyl::regex_search_text(c.pattern, c.text), c.offset) << c.pattern;
  }
}

TEST(Regex, ExtractJoinsGroupsWithTheSeparator) {
  EXPECT_EQ(zyl::regex_extract("([0-9]+)-([0-9]+)", "1-2 and 30-40", "|"),
            (Items{"1-2|1|2", "30-40|30|40"}));
  EXPECT_EQ(zyl::regex_extract("([a-z]+)=([0-9]+)", "a=1\nb=2"), (Items{"a=1\na\n1", "b=2\nb\n2"}));
  EXPECT_EQ(zyl::regex_extract("[0-9]", "none"), Items{});
  // A group that takes no part adds the separator and nothing.
  EXPECT_EQ(zyl::regex_extract("(a)|(b)", "ab", ","), (Items{"a,a,", "b,,b"}));
  // Each search starts afresh, so "^" matches again where the last match ended.
  EXPECT_EQ(zyl::regex_extract("^a", "aab"), (Items{"a", "a"}));
}

TEST(Regex, ExtractMovesOnAfterEmptyMatches) {
  EXPECT_EQ(zyl::regex_extract("x*", "ab"), (Items{"", "", ""}));
  EXPECT_EQ(zyl::regex_extract("x*", "\xC3\xA4"), (Items{"", ""}));
  EXPECT_EQ(zyl::regex_extract("b*", "abb"), (Items{"", "bb", ""}));
}

TEST(Regex, ReplaceUsesPerlFormat) {
  struct Case { std::string pattern, text, replacement, expected; };
  const Case cases[] = {
      {"(ab)@", "ab@", "$1 ", "ab "},
      {"(\\w+)@(\\w+)", "me@host you@there", "$2 at $1", "host at me there at you"},
      {"o", "foo", "0", "f00"},
      {"x", "abc", "y", "abc"},
      {"b", "abc", "[$&]", "a[b]c"},
      {"b", "abc", "\\$", "a$c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zyl::regex_replace_text(c.pattern, c.text, c.replacement), c.expected) << c.pattern;
  }
}

TEST(Regex, InvalidUtf8IsSearchedAsBytes) {
  EXPECT_EQ(zyl::regex_search_text("b", "\xFF\xC3" "b"), 2);
  EXPECT_EQ(zyl::regex_replace_text("\\xFF", "a\xFF" "b", "-"), "a-b");
  EXPECT_EQ(zyl::regex_extract(".", "\xC3"), Items{"\xC3"});
}

TEST(Regex, BadPatternsEndInAnError) {
  const char* const patterns[] = {"(", "[a-", "a{2,1}", "*a", "(?<", "\\"};
  for (const char* pattern : patterns) {
    EXPECT_THROW(zyl::regex_match_text(pattern, "a"), std::runtime_error) << pattern;
    EXPECT_THROW(zyl::regex_extract(pattern, "a"), std::runtime_error) << pattern;
  }
}

TEST(Regex, RunawayPatternsFailQuickly) {
  const std::string many_a(30, 'a');
  // Catastrophic backtracking: the matcher's complexity limit throws.
  EXPECT_THROW(zyl::regex_match_text("(a+)+b", many_a + "c"), std::runtime_error);
  EXPECT_THROW(zyl::regex_search_text("(a|aa)*b", many_a), std::runtime_error);
  EXPECT_THROW(zyl::regex_extract("(x+x+)+y", std::string(40, 'x')), std::runtime_error);
  // Each search of an extraction or replacement stays within the matcher's own bound, but
  // their sum must be bounded too: a hard alternative tried before every cheap match.
  std::string groups;
  for (int i = 0; i < 500; ++i) groups += std::string(20, 'a') + "b";
  EXPECT_THROW(zyl::regex_extract("(a+)+c|b", groups), std::runtime_error);
  EXPECT_THROW(zyl::regex_replace_text("(a+)+c|b", groups, "x"), std::runtime_error);
  // Huge repeat counts and deep nesting give an error or a plain answer, never a crash.
  EXPECT_FALSE(zyl::regex_match_text("a{1000000000}", "aaa"));
  const std::string nested = std::string(100000, '(') + "a" + std::string(100000, ')');
  try {
    EXPECT_TRUE(zyl::regex_match_text(nested, "a"));
  } catch (const std::runtime_error&) {
  }
}

}  // namespace
