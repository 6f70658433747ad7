// Text ordering (byte order for ASCII, collation otherwise) and the multi-array sort.
#include "library/collation.h"

#include "tests/library/text/error_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zyl::SortColumn;
using zyl::TextLocale;
using zyl_test::error_text;

TEST(TextCompare, AsciiByBytesOtherwiseByCollation) {
  TextLocale locale;
  struct Case { std::string a; std::string b; int expected; };
  const Case cases[] = {
      {"B", "a", -1},                          // byte order: capitals first
      {"a", "B", 1},
      {"abc", "abc", 0},
      {"ab", "abc", -1},
      {"", "", 0},
      {"", "a", -1},
      {"\xC3\xA4", "", 1},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 0},  // ÉTÉ vs été: case does not count
      {"e", "\xC3\xA9", -1},                   // e before é: accents count
      {"\xC3\xA9", "f", -1},                   // é before f, not after every ASCII letter
      {"Z", "\xC3\xA4", 1},                    // ä collates with a, before Z
      {"a\xFF", "a\xC3\xA4", -1},              // invalid bytes take no part
      {"abcdefghij", "abcdefghik", -1},        // past the first eight bytes
      {"abcdefgh", "abcdefghi", -1},
      {"abcdefghABCDEFGH\xC3\xA9", "abcdefghABCDEFGHf", -1},  // é before f
      {"abcdefghZ", "abcdefgh\xC3\xA4", 1},     // ä collates with a, before Z
      {"name1234x", "name1243x", -1},          // the lowest differing byte of a word decides
      {"12345678", "1234567", 1},
      {"abcdefA\xC3\xA9xyz", "abcdefB", -1},   // a difference before the first non-ASCII byte decides
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zyl::utf8CompareOptimized(c.a, c.b, locale), c.expected) << c.a << " / " << c.b;
  }
}

TEST(TextCompare, LocaleIsLoadedOnlyForNonAscii) {
  TextLocale locale("de_DE.UTF-8");
  EXPECT_EQ(zyl::utf8CompareOptimized("a", "b", locale), -1);
  EXPECT_FALSE(locale.loaded());
  EXPECT_EQ(zyl::utf8CompareOptimized("\xC3\xB6", "z", locale), -1);
  EXPECT_TRUE(locale.loaded());
  EXPECT_EQ(locale.name(), "de_DE.UTF-8");
}

TEST(TextCompare, SwedishCollationPutsUmlautAfterZ) {
  TextLocale locale;
  EXPECT_EQ(zyl::utf8CompareOptimized("\xC3\xA4", "z", locale), -1);
  locale.load("sv_SE.UTF-8");
  EXPECT_EQ(zyl::utf8CompareOptimized("\xC3\xA4", "z", locale), 1);
}

TEST(SortOptions, ParsesMembersAndReportsBadJson) {
  const zyl::SortOptions options =
      zyl::parse_sort_options(R"({"sortColumns": [0, -2], "sortDirections": [1, -1]})");
  EXPECT_EQ(options.columns, (std::vector<int64_t>{0, -2}));
  EXPECT_EQ(options.directions, (std::vector<int64_t>{1, -1}));

  const zyl::SortOptions missing = zyl::parse_sort_options(R"({"sortColumns": [3]})");
  EXPECT_EQ(missing.columns, (std::vector<int64_t>{3}));
  EXPECT_TRUE(missing.directions.empty());

  EXPECT_THROW(zyl::parse_sort_options("{not json"), std::runtime_error);
  EXPECT_THROW(zyl::parse_sort_options(R"({"sortColumns": ["a"]})"), std::runtime_error);
}

SortColumn text_column(const std::vector<std::string_view>& keys) {
  return SortColumn{true, keys.size(), keys};
}
SortColumn integer_column(const std::vector<int64_t>& keys) {
  return SortColumn{true, keys.size(), keys};
}
SortColumn double_column(const std::vector<double>& keys) {
  return SortColumn{true, keys.size(), keys};
}

TEST(Multisort, FirstKeyThenSecondDescending) {
  TextLocale locale;
  const std::vector<SortColumn> columns = {integer_column({2, 1, 2, 1}),
                                           text_column({"a", "x", "b", "y"})};
  const auto perm = zyl::multisort_permutation(columns, {1, -1}, locale);
  EXPECT_EQ(perm, (std::vector<std::size_t>{3, 1, 2, 0}));
}

TEST(Multisort, CompanionArraysMoveWithTheirKeys) {
  TextLocale locale;
  std::vector<std::string> names = {"\xC3\x96l", "apple", "banana"};
  std::vector<double> prices = {2.5, 0.25, 9.75};
  const std::vector<std::string_view> keys(names.begin(), names.end());
  const std::vector<SortColumn> columns = {text_column(keys),
                                           SortColumn{true, 3, std::monostate{}}};
  const auto perm = zyl::multisort_permutation(columns, {1, 0}, locale);
  zyl::permute_rows(names, perm);
  zyl::permute_rows(prices, perm);
  // "Öl" collates after both ASCII words.
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "banana", "\xC3\x96l"}));
  EXPECT_EQ(prices, (std::vector<double>{0.25, 9.75, 2.5}));
}

TEST(Multisort, EqualRowsKeepTheirOrder) {
  TextLocale locale;
  const auto perm =
      zyl::multisort_permutation({integer_column({1, 0, 1, 0, 1})}, {-1}, locale);
  EXPECT_EQ(perm, (std::vector<std::size_t>{0, 2, 4, 1, 3}));
}

TEST(Multisort, NanAndOddDirectionsStayOrderly) {
  TextLocale locale;
  const double nan = std::nan("");
  auto perm = zyl::multisort_permutation({double_column({nan, 1.5, nan, -2.0})}, {1}, locale);
  EXPECT_EQ(perm, (std::vector<std::size_t>{3, 1, 0, 2}));
  perm = zyl::multisort_permutation({integer_column({3, 1, 2}), integer_column({1, 2, 3})},
                                    {7, -1}, locale);
  EXPECT_EQ(perm, (std::vector<std::size_t>{2, 1, 0}));
}

TEST(Multisort, InconsistentTextOrderStaysInRange) {
  // Byte order for ASCII pairs and collation otherwise are no total order together
  // ("B" < "a" < "á" < "B"); the sort must still give a permutation.
  TextLocale locale;
  std::vector<std::string_view> keys;
  for (int i = 0; i < 300; ++i) {
    static const std::string_view kWords[] = {"B", "a", "\xC3\xA1", "b", "A", "\xC3\x81"};
    keys.push_back(kWords[(i * 7) % 6]);
  }
  auto perm = zyl::multisort_permutation({text_column(keys)}, {1}, locale);
  std::sort(perm.begin(), perm.end());
  for (std::size_t i = 0; i < perm.size(); ++i) ASSERT_EQ(perm[i], i);
}

TEST(Multisort, OneTextColumnSortsAsTheGeneralSort) {
  // The texts meet every way the first eight bytes can decide or not: equal heads of
  // short and long texts, a NUL against a text's end, non-ASCII inside and past the
  // head, case, empties and duplicates.
  TextLocale locale;
  const std::vector<std::string> texts = {
      "name12345", "name1234", "", "ab", std::string("ab\0", 3), std::string("ab\0c", 4), "abcdefgh",
      "abcdefghi", "abcdefgh\xC3\xA9", "abcdefgf", "ABCDEFGH", "\xC3\xA9t\xC3\xA9", "e", "E", "f", "",
      "name12345", "\xC3\x89T\xC3\x89", "abcdefg\xC3\xA4x", "abcdefgZ", "zz", "a\x7F", "name1234",
      // The same past the eighth byte: equal first halves, ends and NULs inside the
      // second eight bytes, non-ASCII there and past the sixteenth byte.
      "name1234567890123", "name123456789012", "name12345678901", "name1234567890124",
      std::string("name12345678\0", 13), std::string("name12345678\0x", 14), "name12345678\xC3\xA9",
      "name12345678", "name1234567890123\xC3\xA9", "name1234567890123\xC3\x89", "NAME1234567890123",
      "name1234567890123",
  };
  const std::vector<std::string_view> keys(texts.begin(), texts.end());
  for (const int64_t direction : {1, -1}) {
    const auto general = zyl::multisort_permutation(
        {text_column(keys), SortColumn{true, keys.size(), std::monostate{}}}, {direction, 0}, locale);
    EXPECT_EQ(zyl::text_sort_permutation(keys, direction, locale), general) << direction;
    EXPECT_EQ(zyl::multisort_permutation({text_column(keys)}, {direction}, locale), general) << direction;
  }
}

TEST(Multisort, ErrorsComeBeforeAnyChange) {
  TextLocale locale;
  struct Case {
    std::vector<SortColumn> columns;
    std::vector<int64_t> directions;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, {}, "Multisort arrays with mismatched or empty parameters"},
      {{integer_column({1}), integer_column({2})},
       {1},
       "Multisort arrays with mismatched or empty parameters"},
      {{integer_column({1}), SortColumn{false, 0, std::monostate{}}},
       {1, 1},
       "Referenced array in sort_array not found"},
      {{integer_column({1, 2, 3}), integer_column({1, 2, 3, 4})},
       {1, 1},
       "Arrays in multisort do not have the same size"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_text([&] { zyl::multisort_permutation(c.columns, c.directions, locale); }),
              c.message);
  }
}

}  // namespace
