// Malformed input: random bytes through the text, format, regex and date functions must
// give an answer or a std::runtime_error, never a crash, and the cuts must stay consistent.
#include "library/collation.h"
#include "library/date_time.h"
#include "library/regex_functions.h"
#include "library/text_format.h"
#include "library/text_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Random texts mixing ASCII, lead and continuation bytes, "%" and no-break spaces.
class RandomTexts {
 public:
  std::string next(std::size_t max_length = 24) {
    // "%" with "d", "s", ".", "-" and "0" builds format conversions, "(", "*" and the backslash
    // build broken patterns, and 0xC2 before 0xA0 makes a no-break space; 0xF8 and 0xFF start no
    // UTF-8 character.
    static constexpr unsigned char kBytes[] = {'a', 'Z', '0', ' ', '%', 'd', 's', '.', '-',
                                               '\\', '\n', '\r', 0x80, 0xBF, 0xC2, 0xA0,
                                               0xC3, 0xE2, 0xF0, 0xF7, 0xF8, 0xFF, '(', '*'};
    std::uniform_int_distribution<std::size_t> length(0, max_length);
    // The distribution includes its upper bound, so that must be the last index, 23 for these 24
    // bytes.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);
    std::string text(length(engine_), ' ');
    for (char& c : text) c = static_cast<char>(kBytes[pick(engine_)]);
    return text;
  }
  // Reaches below zero and past the 24 bytes of a default text, so cuts are asked for on both
  // sides of the valid range.
  int64_t number() { return std::uniform_int_distribution<int64_t>(-3, 30)(engine_); }

 private:
  // The fixed seed, with a new object in each test, makes the texts independent of which tests ran
  // before, so a failing round can be repeated.
  std::mt19937 engine_{20261216};
};

// Long mixed texts, whose ASCII runs the character walks pass eight bytes at a time:
// every cut and count agrees with walking one character at a time.
TEST(Robustness, CharacterWalksAgreeWithOneCharacterAtATime) {
  RandomTexts random;
  for (int round = 0; round < 300; ++round) {
    std::string text = random.next(80);
    // The run has 0 to 70 letters: round 70 inserts 70, round 72 inserts 1. A lead byte just
    // before it takes the first letters into its own character.
    if (round % 2 == 0) text.insert(text.size() / 2, std::string(static_cast<std::size_t>(round % 71), 'x'));
    std::vector<std::size_t> starts;  // byte offset of each character, by the lead-byte rule
    // A lead byte near the end can promise more bytes than remain; the clamp ends the walk at the
    // text's size and keeps that cut character as the last one.
    for (std::size_t pos = 0; pos < text.size();
         pos = std::min(text.size(), pos + zyl::utf8_char_width(static_cast<unsigned char>(text[pos]))))
      starts.push_back(pos);
    ASSERT_EQ(zyl::utf8_length(text), starts.size()) << text;
    // The last two starts lie past the last character, where the expected cut is empty.
    for (std::size_t start = 0; start <= starts.size() + 1; ++start) {
      // Nine characters are more than one step of eight bytes can pass.
      for (std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{9}}) {
        // For "ab", starts is {0, 1}; start 1 with count 3 gives begin 1 and end 2, so "b" is
        // expected.
        const std::size_t begin = start < starts.size() ? starts[start] : text.size();
        const std::size_t end = start + count < starts.size() ? starts[start + count] : text.size();
        ASSERT_EQ(zyl::utf8_substr(text, static_cast<int64_t>(start), static_cast<int64_t>(count)),
                  text.substr(begin, end - begin))
            << text << " " << start << " " << count;
      }
    }
  }
}

TEST(Robustness, CutsOfMalformedTextStayConsistent) {
  RandomTexts random;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random.next();
    const auto length = static_cast<int64_t>(zyl::utf8_length(text));
    ASSERT_LE(static_cast<std::size_t>(length), text.size());
    const int64_t k = random.number();
    // The two cuts meet only for counts from zero up, as text_left gives negative counts a meaning
    // of their own. With k past the end the left part is the whole text and the rest is empty.
    if (k >= 0) {
      ASSERT_EQ(zyl::text_left(text, k) + zyl::utf8_substr(text, k, -1), text);
    }
    ASSERT_LE(zyl::text_right(text, k).size(), text.size());
    std::string trimmed = text;
    // The remainder keeps the sign of k, so the modes run from -3 to 3, not just 0 to 3.
    zyl::trim(trimmed, static_cast<int>(k % 4));
    ASSERT_LE(trimmed.size(), text.size());
    // The results of these four calls are dropped: returning without an exception is the whole
    // check.
    zyl::toNameCaps(text);
    zyl::utf8_to_unicode(text);
    zyl::value_count(text);
    zyl::get_value(text, k);
    // Joining the parts again gives the text back.
    ASSERT_EQ(zyl::implode("%", zyl::explode(text, "%")), text);
  }
}

TEST(Robustness, CaseAndCollationOfMalformedText) {
  RandomTexts random;
  zyl::TextLocale locale;
  for (int round = 0; round < 500; ++round) {
    const std::string a = random.next();
    const std::string b = random.next();
    zyl::to_upper(a, locale);
    zyl::to_lower(b, locale);
    const int order = zyl::utf8CompareOptimized(a, b, locale);
    ASSERT_TRUE(order >= -1 && order <= 1);
    // A text must equal itself even where its bytes are not valid UTF-8.
    ASSERT_EQ(zyl::utf8CompareOptimized(a, a, locale), 0);
  }
}

TEST(Robustness, RandomFormatsAnswerOrRefuse) {
  RandomTexts random;
  for (int round = 0; round < 3000; ++round) {
    const std::string format = random.next();
    const std::string text = random.next();
    // One value of each kind, in a fixed order, lets a random conversion meet both fitting and
    // unfitting values.
    const zyl::FormatValue values[] = {zyl::FormatValue::of_int(static_cast<int32_t>(random.number())),
                                       zyl::FormatValue::of_text(text),
                                       zyl::FormatValue::of_double(1.5)};
    try {
      zyl::format_values(format, values);
    } catch (const std::runtime_error& e) {
      // The message must quote the whole format, so a runtime_error from another cause fails here.
      ASSERT_EQ(std::string(e.what()), "Invalid format string: " + format);
    }
  }
}

TEST(Robustness, RandomPatternsAndDatesAnswerOrRefuse) {
  RandomTexts random;
  for (int round = 0; round < 1000; ++round) {
    const std::string pattern = random.next(12);
    const std::string text = random.next();
    // A pattern refused by the extraction skips the replacement. "$1" may name a group the pattern
    // does not have.
    try {
      zyl::regex_extract(pattern, text, "|");
      zyl::regex_replace_text(pattern, text, "$1$&");
    } catch (const std::runtime_error&) {
    }
    // These three calls stand outside any try block, so an exception from them fails the test; bad
    // input has to come back as a plain result.
    zyl::parse_date(text, pattern);
    zyl::parse_timestamp(text, "%d.%m.%Y");
    zyl::format_time_with(random.number() * 4000, text);
    try {
      zyl::format_date_with(random.number() * 86400, text);
    } catch (const std::runtime_error& e) {
      ASSERT_EQ(std::string(e.what()), "Invalid date format string: " + text);
    }
  }
}

}  // namespace
