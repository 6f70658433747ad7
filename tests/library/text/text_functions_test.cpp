// Text functions: UTF-8 lengths and cuts, byte searches, trimming, case, code points,
// value lists, explode/implode and character sets.
#include "library/collation.h"
#include "library/text_functions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zyl::TextLocale;

// "äbc": one 2-byte letter and two ASCII letters.
const std::string kUmlautAbc = "\xC3\xA4" "bc";
const std::string kNoBreak = "\xC2\xA0";

TEST(Utf8, LengthCountsCharactersNotBytes) {
  struct Case { std::string text; std::size_t characters; };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA4" "b", 2},                 // ä b
      {"\xE2\x82\xAC", 1},                 // €
      {"\xF0\x9F\x98\x80x", 2},            // 😀 x
      {"\x80\x80", 2},                     // stray continuation bytes count one each
      {"a\xF0", 2},                        // lead byte cut short by the end
      {"\xFF\xFE", 2},
      // past the first eight bytes: the last bytes all ASCII, or not
      {"abcdefghijk", 11},
      {"abcdefgh" "\xC3\xA4" "x", 10},
      {"abcdefghij" "\xF0", 11},
  };
  for (const Case& c : cases) EXPECT_EQ(zyl::utf8_length(c.text), c.characters) << c.text;
}

TEST(Utf8, CutsCountCharacters) {
  EXPECT_EQ(zyl::text_left("abc", -1), "abc");
  EXPECT_EQ(zyl::text_left("abc", -2), "");
  EXPECT_EQ(zyl::text_left(kUmlautAbc, 1), "\xC3\xA4");
  EXPECT_EQ(zyl::text_left("abc", 10), "abc");
  EXPECT_EQ(zyl::text_right("abc", 5), "");
  EXPECT_EQ(zyl::text_right("abc", 0), "");
  EXPECT_EQ(zyl::text_right("abc", 3), "abc");
  EXPECT_EQ(zyl::text_right(kUmlautAbc, 2), "bc");
  EXPECT_EQ(zyl::utf8_substr("abc", 1, -1), "bc");
  EXPECT_EQ(zyl::utf8_substr(kUmlautAbc, 0, 2), "\xC3\xA4" "b");
  EXPECT_EQ(zyl::utf8_substr("abc", 3, 1), "");
  EXPECT_EQ(zyl::utf8_substr("abc", -1, 1), "");
  EXPECT_EQ(zyl::utf8_substr("abc", 0, -2), "");
  // A lead byte at the end promising more bytes is taken as far as the text goes.
  EXPECT_EQ(zyl::utf8_substr("a\xF0\x9F", 1, 1), "\xF0\x9F");

  std::size_t extra = 0;
  EXPECT_EQ(zyl::utf8_substr("\xC3\xA4\xE2\x82\xAC" "x", 0, 3, extra), "\xC3\xA4\xE2\x82\xAC" "x");
  EXPECT_EQ(extra, 3u);
}

TEST(Utf8, SubstrComparesStartWithByteLength) {
  EXPECT_EQ(zyl::text_substr("abcdef", 2, 3), "cde");
  EXPECT_EQ(zyl::text_substr("abc", 3, 1), "");
  EXPECT_EQ(zyl::text_substr("abc", -1, 1), "");
  EXPECT_EQ(zyl::text_substr_to_end(kUmlautAbc, 1), "bc");
  EXPECT_EQ(zyl::text_substr_to_end("abc", 3), "");
}

TEST(TextSearch, PosIsAByteOffset) {
  EXPECT_EQ(zyl::text_pos("abc", "c"), 2);
  EXPECT_EQ(zyl::text_pos(kUmlautAbc, "c"), 3);
  EXPECT_EQ(zyl::text_pos("abc", ""), 0);
  EXPECT_EQ(zyl::text_pos("abc", "x"), -1);
}

TEST(TextSearch, Between) {
  EXPECT_EQ(zyl::text_between("<a>text</a>", "<a>", "</a>"), "text");
  EXPECT_EQ(zyl::text_between("key=value;", "", ";"), "key=value");
  EXPECT_EQ(zyl::text_between("a[b]c[d]", "[", "]"), "b");
  EXPECT_EQ(zyl::text_between("abc", "x", "c"), "");
  EXPECT_EQ(zyl::text_between("abc", "a", "x"), "");
  EXPECT_EQ(zyl::text_between("abc", "a", ""), "");
}

TEST(TextReplace, SubstituteDoesNotRescanInsertedText) {
  EXPECT_EQ(zyl::strsub("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(zyl::strsub("a-b-c", "-", ""), "abc");
  EXPECT_EQ(zyl::strsub("abc", "", "x"), "abc");
  EXPECT_EQ(zyl::strsub("abc", "x", "y"), "abc");
}

TEST(TextReplace, Repeat) {
  EXPECT_EQ(zyl::repeat_text("ab", 3), "ababab");
  EXPECT_EQ(zyl::repeat_text("ab", 0), "");
  EXPECT_EQ(zyl::repeat_text("ab", -3), "ab");
  EXPECT_EQ(zyl::repeat_text("", 1000000), "");
  EXPECT_THROW(zyl::repeat_text("abc", INT64_MAX), std::length_error);
}

TEST(Trim, RemovesBlanksAndNoBreakSpacesByMode) {
  const std::string word = "  " + kNoBreak + " word" + kNoBreak;
  struct Case { std::string text; int mode; std::string expected; };
  const Case cases[] = {
      {word, 0, "word"},
      {word, 1, "word" + kNoBreak},
      {word, 2, "  " + kNoBreak + " word"},
      {word, 3, word},
      {"\t\r\n x \v\f", 0, "x"},
      {kNoBreak + " " + kNoBreak + kNoBreak, 0, ""},
      {"\xC2", 0, "\xC2"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    zyl::trim(text, c.mode);
    EXPECT_EQ(text, c.expected) << "mode " << c.mode;
  }
}

TEST(Case, ProperCapitalisesWordStarts) {
  EXPECT_EQ(zyl::toNameCaps("hello WORLD o'neil"), "Hello World O'Neil");
  EXPECT_EQ(zyl::toNameCaps("mc_donald 2nd"), "Mc_donald 2nd");
  // Letters beyond ASCII are letters; bytes that are no UTF-8 are kept and end a word.
  EXPECT_EQ(zyl::toNameCaps("\xC3\xA9lan M\xC3\x9CLLER"), "\xC3\x89lan M\xC3\xBCller");
  EXPECT_EQ(zyl::toNameCaps("a\xFF" "bc \xC3"), "A\xFF" "Bc \xC3");
  EXPECT_EQ(zyl::toNameCaps(""), "");
}

TEST(Case, LowerAndUpperFollowUnicode) {
  TextLocale locale;
  EXPECT_EQ(zyl::to_upper("stra\xC3\x9F" "e \xC3\xA4", locale), "STRASSE \xC3\x84");
  EXPECT_EQ(zyl::to_lower("\xC3\x84" "BC \xCE\xA3", locale), "\xC3\xA4" "bc \xCF\x83");
  EXPECT_TRUE(locale.loaded());
  // Bytes that are not UTF-8 are dropped rather than passed on broken.
  EXPECT_EQ(zyl::to_upper("a\xFF" "b\xC3", locale), "AB");
}

// ASCII texts map as the locale maps them: plainly, but for Turkish and Azeri, whose i
// and I have dotted and dotless partners.
TEST(Case, AsciiTextsMapAsTheLocaleMapsThem) {
  TextLocale english;
  EXPECT_EQ(zyl::to_upper("Hello, world 42 _@[`{~", english), "HELLO, WORLD 42 _@[`{~");
  EXPECT_EQ(zyl::to_lower("Hello, WORLD 42 _@[`{~", english), "hello, world 42 _@[`{~");
  EXPECT_EQ(zyl::to_upper("", english), "");
  EXPECT_EQ(zyl::to_upper(std::string_view("a\0b", 3), english), std::string("A\0B", 3));
  for (const char* name : {"tr_TR.UTF-8", "az_AZ.UTF-8"}) {
    TextLocale turkic(name);
    EXPECT_EQ(zyl::to_upper("istanbul", turkic), "\xC4\xB0STANBUL") << name;
    EXPECT_EQ(zyl::to_lower("ISPARTA", turkic), "\xC4\xB1sparta") << name;
  }
  TextLocale lithuanian("lt_LT.UTF-8");
  EXPECT_EQ(zyl::to_upper("tiltas", lithuanian), "TILTAS");
  // However the name is written, an ASCII text maps as the same text does where a
  // letter beyond ASCII (here a final "Ã¤") sends it through the locale's mapping.
  for (const char* name : {"en_US.UTF8", "de_DE", "de_DE.ISO-8859-1", "tr_TR.UTF-8", "TR_tr.UTF-8", "tur_TR.UTF-8",
                           "tr_TR", "AZ_az.UTF-8", "aze_AZ", "az_AZ.UTF-8@latin", "lt_LT", "C"}) {
    TextLocale locale(name);
    for (const char* text : {"istanbul", "ISPARTA", "Iia", "hello WORLD"}) {
      const std::string upper = zyl::to_upper(std::string(text) + "\xC3\xA4", locale);
      const std::string lower = zyl::to_lower(std::string(text) + "\xC3\x84", locale);
      EXPECT_EQ(zyl::to_upper(text, locale) + "\xC3\x84", upper) << name << " " << text;
      EXPECT_EQ(zyl::to_lower(text, locale) + "\xC3\xA4", lower) << name << " " << text;
    }
  }
}

// Texts are UTF-8 whatever encoding the locale's name gives, or when it gives none.
TEST(Case, EveryLocaleNameMapsUtf8) {
  for (const char* name : {"de_DE", "de_DE.ISO-8859-1", "de_DE.utf8", "de_DE@euro", "el_GR", "C", ""}) {
    TextLocale locale(name);
    EXPECT_EQ(zyl::to_upper("stra\xC3\x9F" "e \xCE\xB1\xCE\xB2", locale), "STRASSE \xCE\x91\xCE\x92") << name;
    EXPECT_EQ(zyl::to_lower("\xC3\x84\xC3\x96\xC3\x9C", locale), "\xC3\xA4\xC3\xB6\xC3\xBC") << name;
    EXPECT_EQ(locale.name(), name);
  }
}

TEST(CodePoints, ReadAndWrite) {
  struct Case { std::string text; uint32_t code; };
  const Case cases[] = {
      {"", 0},
      {"A", 65},
      {"\xC3\xA4", 0xE4},
      {"\xE2\x82\xAC", 0x20AC},
      {"\xF0\x9F\x98\x80", 0x1F600},
      {"\xF7\xBF\xBF\xBF", 0x1FFFFF},  // beyond Unicode but well-formed by the lead byte
      {"\xFF", 0},
      {"\x80", 0},
      {"\xE2\x82", 0},                 // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(zyl::utf8_to_unicode(c.text), c.code) << c.text;

  EXPECT_EQ(zyl::char_from_unicode(65), "A");
  EXPECT_EQ(zyl::char_from_unicode(0xE4), "\xC3\xA4");
  EXPECT_EQ(zyl::char_from_unicode(0xD800), "\xED\xA0\x80");
  EXPECT_EQ(zyl::char_from_unicode(0x10FFFF), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(zyl::char_from_unicode(0x110000), "");
  EXPECT_EQ(zyl::char_from_unicode(-1), "");
}

TEST(ValueLists, CountAndPick) {
  EXPECT_EQ(zyl::value_count("a\nb\n"), 2);
  EXPECT_EQ(zyl::value_count(""), 0);
  EXPECT_EQ(zyl::value_count("single"), 1);
  EXPECT_EQ(zyl::value_count("a\n\nc"), 3);
  EXPECT_EQ(zyl::value_count("a\rb\r"), 2);
  EXPECT_EQ(zyl::value_count("a\r\nb\r\n"), 2);

  EXPECT_EQ(zyl::get_value("a\nb\n", 0), "");
  EXPECT_EQ(zyl::get_value("a\nb\n", 2), "b");
  EXPECT_EQ(zyl::get_value("a\nb\n", 3), "");
  EXPECT_EQ(zyl::get_value("a\n\nc", 2), "");
  EXPECT_EQ(zyl::get_value("a\n\nc", 3), "c");
  EXPECT_EQ(zyl::get_value("one\r\ntwo", 2), "two");
  EXPECT_EQ(zyl::get_value("x\ry", 1), "x");
}

TEST(Explode, SplitsAtEveryOccurrence) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(zyl::explode("a,,b,", ","), (Parts{"a", "", "b", ""}));
  EXPECT_EQ(zyl::explode("a::b", "::"), (Parts{"a", "b"}));
  EXPECT_EQ(zyl::explode("", ","), (Parts{""}));
  EXPECT_EQ(zyl::explode("a,b", ""), Parts{});
  // The byte form reads like lines.
  EXPECT_EQ(zyl::explode(std::string_view("a\nb\n"), '\n'), (Parts{"a", "b"}));
  EXPECT_EQ(zyl::explode(std::string_view("a\n\nb"), '\n'), (Parts{"a", "", "b"}));
  EXPECT_EQ(zyl::explode(std::string_view(""), '\n'), Parts{});
}

TEST(Implode, EmptyItemsKeepTheirPlaces) {
  EXPECT_EQ(zyl::implode(",", {"", "a", "", "b"}), ",a,,b");
  EXPECT_EQ(zyl::implode(",", {"", ""}), ",");
  EXPECT_EQ(zyl::implode(", ", {"x", "y", "z"}), "x, y, z");
  EXPECT_EQ(zyl::implode(",", {}), "");
  // Exploding and imploding again gives the text back.
  EXPECT_EQ(zyl::implode(";", zyl::explode(";a;;b;", ";")), ";a;;b;");
}

TEST(Charsets, ConvertBothWaysAndDropWhatDoesNotFit) {
  EXPECT_EQ(zyl::from_utf("\xC3\xA4\xE2\x82\xAC" "x", "ISO-8859-1"), "\xE4x");
  EXPECT_EQ(zyl::to_utf("\xE4x", "ISO-8859-1"), "\xC3\xA4x");
  EXPECT_EQ(zyl::to_utf("\x80", "windows-1252"), "\xE2\x82\xAC");
  EXPECT_EQ(zyl::from_utf("a\xFF" "b", "ISO-8859-1"), "ab");
  EXPECT_THROW(zyl::from_utf("abc", "no-such-charset"), std::runtime_error);
  EXPECT_THROW(zyl::to_utf("abc", "no-such-charset"), std::runtime_error);
}

}  // namespace
