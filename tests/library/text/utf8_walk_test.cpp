// The block walk under LENGTH, LEFT, RIGHT and MID against a walk one character at a
// time, on mixed texts of every length up to 200 bytes: ASCII runs, 2-, 3- and 4-byte
// characters, stray continuation bytes, lead bytes without their continuation bytes,
// bytes that lead nothing, and characters that straddle 16- and 64-byte blocks; and MID
// from a place an earlier MID of the same text found.
#include "library/text_functions.h"
#include "library/utf8_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using zyl::utf8_walk::Stop;

// The boundary rule one byte at a time.
Stop reference_skip(std::string_view text, std::size_t pos, std::size_t limit) {
  std::size_t count = 0;
  while (count < limit && pos < text.size()) {
    pos = std::min(pos + zyl::utf8_char_width(static_cast<unsigned char>(text[pos])), text.size());
    ++count;
  }
  return Stop{pos, count};
}

// Pieces the texts are made of; the malformed ones are marked.
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> kPieces = {
      "a", "bcdefgh", "0123456789abcdefghijklmnopqrstu", "\xC3\xA4", "\xE2\x82\xAC",
      "\xF0\x9F\x98\x80",
      "\x80",            // stray continuation byte
      "\xBF\xBF",        // two of them
      "\xC3" "a",        // lead byte whose continuation byte is ASCII
      "\xE2\x82" "b",    // three-byte lead cut short
      "\xF0\x9F",        // four-byte lead cut short (ends the text when it comes last)
      "\xF8", "\xFF",    // bytes that lead nothing
      "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
  };
  return kPieces;
}

// A text of exactly `length` bytes from pieces picked by `seed` (the last piece cut).
std::string mixed_text(std::size_t length, uint32_t seed) {
  std::string text;
  uint32_t state = seed * 2654435761u + 12345u;
  while (text.size() < length) {
    state = state * 1103515245u + 12345u;
    text += pieces()[(state >> 16) % pieces().size()];
  }
  text.resize(length);
  return text;
}

void expect_walks_agree(const std::string& text) {
  static const std::size_t kLimits[] = {0, 1, 2, 3, 7, 15, 16, 17, 40, 63, 64, 65, 1000};
  for (std::size_t start = 0; start <= text.size();) {
    for (std::size_t limit : kLimits) {
      const Stop want = reference_skip(text, start, limit);
      const Stop plain = zyl::utf8_walk::skip_chars<false>(text, start, limit);
      ASSERT_EQ(plain.pos, want.pos) << "plain, start " << start << " limit " << limit;
      ASSERT_EQ(plain.count, want.count) << "plain, start " << start << " limit " << limit;
#if defined(ZYL_UTF8_WALK_SSE2)
      const Stop sse2 = zyl::utf8_walk::skip_chars<true>(text, start, limit);
      ASSERT_EQ(sse2.pos, want.pos) << "sse2, start " << start << " limit " << limit;
      ASSERT_EQ(sse2.count, want.count) << "sse2, start " << start << " limit " << limit;
#endif
    }
    if (start == text.size()) break;
    start = reference_skip(text, start, 1).pos;
  }
  const Stop whole = reference_skip(text, 0, text.size());
  ASSERT_EQ(zyl::utf8_length(text), whole.count);
  for (int64_t at : {int64_t{0}, int64_t{1}, static_cast<int64_t>(whole.count / 2)}) {
    const std::size_t begin = reference_skip(text, 0, static_cast<std::size_t>(at)).pos;
    const std::size_t end = reference_skip(text, begin, 5).pos;
    const std::string want = begin < text.size() ? text.substr(begin, end - begin) : "";
    ASSERT_EQ(zyl::utf8_substr(text, at, 5), want) << "mid at " << at;
  }
  for (std::size_t n : {std::size_t{1}, std::size_t{5}, whole.count}) {
    if (n == 0 || n > whole.count) continue;
    const std::size_t begin = reference_skip(text, 0, whole.count - n).pos;
    ASSERT_EQ(zyl::text_right(text, static_cast<int64_t>(n)), text.substr(begin)) << "right " << n;
  }
}

TEST(Utf8Walk, AgreesWithOneCharacterAtATimeOnMixedTexts) {
  for (std::size_t length = 0; length <= 200; ++length) {
    for (uint32_t seed = 0; seed < 6; ++seed) {
      SCOPED_TRACE("length " + std::to_string(length) + " seed " + std::to_string(seed));
      expect_walks_agree(mixed_text(length, seed));
    }
  }
}

TEST(Utf8Walk, AgreesWhereCharactersStraddleBlocks) {
  // Each piece placed after 0..70 and 120..200 ASCII bytes and followed by ASCII, so
  // that it crosses every 16-, 64- and 128-byte boundary in turn, and once more at the
  // text's end.
  for (const std::string& piece : pieces()) {
    for (std::size_t pad = 0; pad <= 200; pad = pad == 70 ? 120 : pad + 1) {
      SCOPED_TRACE("piece of " + std::to_string(piece.size()) + " bytes after " + std::to_string(pad));
      const std::string head(pad, 'x');
      expect_walks_agree(head + piece + std::string(80, 'y'));
      expect_walks_agree(head + piece);
    }
  }
}

// MID from a place an earlier read found gives what MID from the start gives: reading
// forward one piece after another, jumping back (walked from the start) and ahead, past
// the end, with every length form, on mixed and malformed texts.
TEST(Utf8Walk, ReadsFromAFoundPlaceAgreeWithReadsFromTheStart) {
  for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 150u, 300u}) {
    for (uint32_t seed = 0; seed < 4; ++seed) {
      const std::string text = mixed_text(length, seed);
      const auto characters = static_cast<int64_t>(zyl::utf8_length(text));
      zyl::CharPlace place;
      const auto check = [&](int64_t start, int64_t count) {
        ASSERT_EQ(zyl::utf8_substr_from(text, start, count, place), zyl::utf8_substr(text, start, count))
            << "length " << length << " seed " << seed << " start " << start << " count " << count;
      };
      for (int64_t start = 0; start <= characters + 1; ++start) check(start, start % 3 == 0 ? -1 : 3);
      for (int64_t start : {characters / 2, int64_t{1}, characters - 1, int64_t{0}, characters + 5, int64_t{2}})
        check(start, 2);
      check(-1, 2);
      check(1, -2);
    }
  }
}

}  // namespace
