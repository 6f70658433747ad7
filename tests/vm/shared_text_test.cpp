// Shared texts: copies share, changes copy first, appends in place, character places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/text_functions.h"
#include "vm/literal_texts.h"
#include "vm/shared_text.h"
#include "vm/vstack.h"

namespace {

TEST(SharedText, CopiesShareUntilOneChanges) {
  SharedText a;
  a = "abc";
  SharedText b = a;
  EXPECT_EQ(a.buffer_id(), b.buffer_id());
  EXPECT_TRUE(a.shared());
  b.edit([](std::string& text) { text[0] = 'X'; });
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "Xbc");
  EXPECT_NE(a.buffer_id(), b.buffer_id());
  EXPECT_FALSE(a.shared());
  b = std::string("replaced");
  EXPECT_EQ(b.str(), "replaced");
  EXPECT_EQ(std::move(b).take(), "replaced");
}

// An append to a text that is its whole buffer writes in place, whoever else shares
// it; the others keep their shorter text, and an append to one of them copies.
TEST(SharedText, AppendsInPlaceOntoTheWholeBuffer) {
  SharedText variable;
  variable = "start";
  SharedText loaded = variable;  // as a load onto the stack
  loaded += ",more";
  EXPECT_EQ(loaded.buffer_id(), variable.buffer_id());
  EXPECT_EQ(loaded, "start,more");
  EXPECT_EQ(variable, "start");
  EXPECT_EQ(variable.size(), 5u);

  SharedText other = variable;
  other += "!";
  EXPECT_NE(other.buffer_id(), variable.buffer_id());
  EXPECT_EQ(other, "start!");
  EXPECT_EQ(loaded, "start,more");

  // Asked for a std::string, the shorter text gets its own buffer.
  EXPECT_EQ(variable.str(), "start");
  EXPECT_EQ(variable.c_str(), std::string("start"));
  EXPECT_NE(variable.buffer_id(), loaded.buffer_id());

  variable = loaded;  // as the store back
  loaded.clear();
  EXPECT_FALSE(variable.shared());
  variable += variable;  // a text appended to itself
  EXPECT_EQ(variable, "start,morestart,more");
}

// Once the cells that wrote past a text are gone, its own appends cut their bytes away.
TEST(SharedText, TheLastHolderCutsWhatOthersWrote) {
  SharedText a;
  a = "ab";
  {
    SharedText longer = a;
    longer += "cdef";
    a += std::string_view(longer.view()).substr(4);  // a piece of the bytes being cut
  }
  EXPECT_EQ(a.str(), "abef");
}

// An empty text joined with another holds the other's buffer until one of them changes.
TEST(SharedText, AnEmptyTextJoinedWithAnotherSharesIt) {
  SharedText text;
  text = "abc";
  SharedText joined;
  joined += text;
  EXPECT_EQ(joined.buffer_id(), text.buffer_id());
  joined += "d";
  text += "x";
  EXPECT_EQ(joined.str(), "abcd");
  EXPECT_EQ(text.str(), "abcx");
  SharedText empty;
  joined += empty;
  EXPECT_EQ(joined.str(), "abcd");
}

// Loads of a literal share one buffer (or reuse a buffer the slot holds alone); a loaded
// literal appended to, by a holder of the whole buffer or not, grows on a copy, and the
// literal reads as it was.
TEST(SharedText, LoadedLiteralsShareAndNeverGrowInPlace) {
  const std::vector<std::string> pool = {"lit", "", "\xC3\xA9t\xC3\xA9"};
  LiteralTexts literals;
  literals.fit(pool);
  vstack first;
  vstack second;
  ASSERT_TRUE(literals.load(pool, 0, first));
  ASSERT_TRUE(literals.load(pool, 0, second));
  EXPECT_EQ(first.text.buffer_id(), second.text.buffer_id());
  first.text += "eral";
  EXPECT_NE(first.text.buffer_id(), second.text.buffer_id());
  second.text.clear();
  ASSERT_TRUE(literals.load(pool, 0, second));
  second.text += second.text;
  EXPECT_EQ(first.text.str(), "literal");
  EXPECT_EQ(second.text.str(), "litlit");
  // A short literal into a buffer the slot holds alone goes into that buffer.
  const void* own = second.text.buffer_id();
  ASSERT_TRUE(literals.load(pool, 0, second));
  EXPECT_EQ(second.text.str(), "lit");
  EXPECT_EQ(second.text.buffer_id(), own);
  ASSERT_TRUE(literals.load(pool, 1, first));
  first.text += "x";
  ASSERT_TRUE(literals.load(pool, 1, first));
  EXPECT_EQ(first.text.str(), "");
  ASSERT_TRUE(literals.load(pool, 2, first));
  EXPECT_EQ(first.text.char_count(), 3u);
  first.text += "\xC3\xA9";
  EXPECT_EQ(first.text.char_count(), 4u);
  ASSERT_TRUE(literals.load(pool, 2, second));
  EXPECT_EQ(second.text.char_count(), 3u);
  EXPECT_FALSE(literals.load(pool, 3, second));
  EXPECT_EQ(second.text.str(), pool[2]);
  // The same loads from the pool the literals were fitted to (LDSTR's step).
  vstack third;
  ASSERT_TRUE(literals.load(0, third));
  EXPECT_EQ(third.text.str(), "lit");
  third.text += "s";
  ASSERT_TRUE(literals.load(0, second));
  EXPECT_EQ(second.text.str(), "lit");
  ASSERT_TRUE(literals.load(1, third));
  EXPECT_EQ(third.text.str(), "");
  EXPECT_FALSE(literals.load(3, third));
  EXPECT_FALSE(literals.load(static_cast<size_t>(-1), third));
  EXPECT_EQ(third.text.str(), "");
}

// A text counted, then grown: the count goes on from the end counted before, unless a
// character cut at that end takes bytes of the appended piece.
TEST(SharedText, CountsOfAGrownTextAgreeWithTheLibrary) {
  const struct {
    const char* first;
    const char* appended;
  } cases[] = {
      {"a\xC3\xA9", "b\xC3\xA9"},         // whole characters on both sides
      {"a\xC3\xA9\xC3", "\xA9z"},           // a character cut at the end, completed
      {"a\xC3\xA9\xE4\xB8", "\xADz"},      // three bytes, two before the end
      {"a\xC3\xA9\xF0\x9F", "\x98\x80z"},  // four bytes, two before the end
      {"a\xC3\xA9\x80", "\x80z"},           // a stray continuation byte
  };
  for (const auto& c : cases) {
    SharedText text;
    text = c.first;
    ASSERT_EQ(text.char_count(), zyl::utf8_length(c.first)) << c.first;
    for (int round = 0; round < 3; ++round) {
      text += c.appended;
      ASSERT_EQ(text.char_count(), zyl::utf8_length(text.view())) << c.first << " round " << round;
    }
    const size_t last = text.char_count() - 1;
    EXPECT_EQ(text.seek(last).byte, text.size() - zyl::utf8_substr(text.view(), last, -1).size()) << c.first;
  }
}

// Texts of up to 17 bytes, ASCII or with a lead or continuation byte at any place, and
// slices of them: the count read from the bytes agrees with the library's walk.
TEST(SharedText, CountsOfShortTextsAgreeWithTheLibrary) {
  for (size_t length = 0; length <= 17; ++length) {
    for (size_t odd = 0; odd <= length; ++odd) {
      for (const char byte : {'\xC3', '\x80', '\xF0'}) {
        std::string bytes(length, 'a');
        if (odd < length) bytes[odd] = byte;
        SharedText text;
        text = bytes;
        ASSERT_EQ(text.char_count(), zyl::utf8_length(bytes)) << length << " " << odd;
        SharedText whole;
        whole = "xy" + bytes + "z";
        SharedText slice;
        slice.assign_slice(whole, 2, length);
        ASSERT_EQ(slice.char_count(), zyl::utf8_length(bytes)) << length << " " << odd;
      }
    }
  }
}

// seek, advance and char_count agree with the library's walks, on ASCII, UTF-8, malformed text
// and shorter texts sharing a longer buffer, looked up in any order.
TEST(SharedText, PlacesAgreeWithTheLibrary) {
  std::mt19937 random(7);
  const std::string pieces[] = {"a", "é", "中", "😀", "\xC3", "\x80", ";", "abcdefgh"};
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    const int count = round < 20 ? 3000 : 40;
    for (int i = 0; i < count; ++i) bytes += pieces[random() % (round % 4 == 0 ? 1 : 8)];
    SharedText text;
    text = bytes;
    SharedText whole = text;
    whole += "tail é";  // the shorter text shares a longer buffer
    const size_t length = zyl::utf8_length(bytes);
    for (int probe = 0; probe < 300; ++probe) {
      const size_t index = probe % 3 == 0 ? probe : random() % (length + 3);
      const SharedText::Place place = text.seek(index);
      const size_t expected_byte = index >= length ? bytes.size() : bytes.size() - zyl::utf8_substr(bytes, index, -1).size();
      ASSERT_EQ(place.byte, expected_byte) << "round " << round << " index " << index;
      ASSERT_EQ(place.index, index < length ? index : length);
      // Walking on from there, a few characters or many.
      for (const size_t more : {size_t{1}, size_t{3}, size_t{40}}) {
        const SharedText::Place on = text.advance(place, more);
        const size_t target = place.index + more;
        const size_t target_byte =
            target >= length ? bytes.size() : bytes.size() - zyl::utf8_substr(bytes, target, -1).size();
        ASSERT_EQ(on.byte, target_byte) << "round " << round << " index " << index << " +" << more;
        ASSERT_EQ(on.index, target < length ? target : length);
      }
    }
    EXPECT_EQ(text.char_count(), length);
    EXPECT_EQ(whole.char_count(), zyl::utf8_length(whole.view()));
    EXPECT_EQ(text.is_ascii(), length == bytes.size());
  }
}

// The parts of texts short and long, cut as explode cuts them, read as the text's bytes
// there, also after the text was appended to and once it is gone; a part that is all of
// the text shares its buffer, and the parts of a long text share a block for every few
// of them. Once the text's buffer went, its bytes stay while most parts are kept; a few
// parts kept alone hold at most a block each.
TEST(SharedText, PiecesKeepAtMostABlockOfTheirText) {
  std::mt19937 random(5);
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", ";", "abcdefghij", "\xF0\x9F\x98\x80", "\xC3"};
  for (const size_t length : {size_t{0}, size_t{1}, size_t{40}, SharedText::kBlockBytes, size_t{3000}, size_t{100000}}) {
    std::string bytes;
    while (bytes.size() < length) bytes += pieces[random() % std::size(pieces)];
    bytes.resize(length);
    auto whole = std::make_unique<SharedText>(bytes);
    // Parts of every length up to a little over the longest slice, at rising places.
    std::vector<std::pair<size_t, size_t>> places;
    for (size_t pos = 0; pos < length;) {
      const size_t count = std::min<size_t>(random() % (SharedText::kMaxSliceBytes + 40), length - pos);
      places.emplace_back(pos, count);
      pos += count + random() % 3;
    }
    if (length > 0) places.emplace_back(0, length);
    std::vector<SharedText> parts(places.size());
    {
      SharedText::Pieces cutter(*whole);
      for (size_t k = 0; k + 1 < places.size(); ++k) cutter.cut(parts[k], places[k].first, places[k].second);
      if (!places.empty()) SharedText::Pieces(*whole).cut(parts.back(), 0, length);
    }
    if (!parts.empty()) {
      EXPECT_EQ(parts.back().buffer_id(), whole->buffer_id());
    }
    std::set<const void*> buffers;
    for (const SharedText& part : parts) buffers.insert(part.buffer_id());
    if (length > 10 * SharedText::kBlockBytes) {
      EXPECT_LT(buffers.size(), places.size() / 2) << length;
    }
    const auto expected = [&](size_t k) { return bytes.substr(places[k].first, places[k].second); };
    const auto check = [&](size_t k) {
      ASSERT_EQ(parts[k].view(), expected(k)) << length << " part " << k;
      ASSERT_EQ(parts[k].char_count(), zyl::utf8_length(expected(k)));
    };
    *whole += "appended";
    EXPECT_EQ(whole->view(), bytes + "appended");
    for (size_t k = 0; k < places.size(); ++k) check(k);
    whole.reset();
    if (!parts.empty()) parts.back().clear();
    for (size_t k = 0; k + 1 < places.size(); ++k) {
      check(k);
      if (length > 10 * SharedText::kBlockBytes && places[k].second > 0 &&
          places[k].second <= SharedText::kMaxSliceBytes) {
        EXPECT_EQ(parts[k].held_bytes(), length);
      }
    }
    for (size_t k = 0; k + 1 < places.size(); ++k)
      if (k % 40 != 0) parts[k].clear();
    for (size_t k = 0; k + 1 < places.size(); k += 40) {
      check(k);
      EXPECT_LE(parts[k].held_bytes(), std::max(expected(k).size(), SharedText::kBlockBytes));
      ASSERT_EQ(parts[k].str(), expected(k));
    }
  }
}

// A text lends blocks only while parts hold them: once its parts are gone it is written
// in place again, and lends anew to the parts cut next. Cut again and again while the
// parts cut before live, and those dropped in any order, the parts kept after the text
// went read as its bytes, and once few are kept they hold copies of their own.
TEST(SharedText, ATextLendsOnlyWhilePartsHoldItsBlocks) {
  constexpr size_t kParts = 100;  // one for each block of the text, ten bytes each
  auto text = std::make_unique<SharedText>(std::string(kParts * SharedText::kBlockBytes, 'a'));
  std::string expected = text->str();
  const auto cut_all = [&](std::vector<SharedText>& into) {
    SharedText::Pieces cutter(*text);
    for (size_t k = 0; k < kParts; ++k) cutter.cut(into.emplace_back(), k * SharedText::kBlockBytes + k % 7, 10);
  };
  const auto part = [&](size_t k) { return expected.substr(k * SharedText::kBlockBytes + k % 7, 10); };
  for (int round = 0; round < 3; ++round) {
    std::vector<SharedText> parts;
    cut_all(parts);
    ASSERT_EQ(parts[1].view(), part(1));
    EXPECT_EQ(parts[1].held_bytes(), text->size());  // lent, not copied
    parts.clear();
    const void* buffer = text->buffer_id();
    *text += "xyz";
    EXPECT_EQ(text->buffer_id(), buffer) << round;
    expected += "xyz";
    ASSERT_EQ(text->view(), expected);
  }
  std::mt19937 random(3);
  std::vector<SharedText> held;
  for (int round = 0; round < 40; ++round) {
    cut_all(held);
    for (int k = 0; k < 60; ++k) held[random() % held.size()].clear();
  }
  text.reset();
  for (size_t k = 0; k < held.size(); ++k) {
    if (k % 499 != 0) held[k].clear();
    if (!held[k].empty()) {
      ASSERT_EQ(held[k].view(), part(k % kParts)) << k;
    }
  }
  size_t kept = 0;
  for (size_t k = 0; k < held.size(); k += 499) {
    if (held[k].empty()) continue;
    ++kept;
    ASSERT_EQ(held[k].view(), part(k % kParts)) << k;
    EXPECT_LE(held[k].held_bytes(), SharedText::kBlockBytes) << k;
  }
  EXPECT_GT(kept, 2u);
}

// Cells sharing buffers, changed in random order (copies, appends of pieces of any text
// sharing the buffer or of the text itself, assignments from such pieces, slices of any
// text, edits, takes, clears, std::string reads): every text reads as a std::string
// changed alike, and its character places as the library's walks find them.
TEST(SharedText, RandomChangesAnswerAsPlainStrings) {
  std::mt19937 random(11);
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xC3", "xyz", "\xF0\x9F\x98\x80", "abcdefghij"};
  constexpr size_t kCells = 6;
  for (int round = 0; round < 60; ++round) {
    std::vector<SharedText> cells(kCells);
    std::vector<std::string> model(kCells);
    for (int step = 0; step < 500; ++step) {
      const size_t i = random() % kCells;
      const size_t j = random() % kCells;
      const std::string_view source = cells[j].view();
      const size_t from = random() % (source.size() + 1);
      const size_t count = random() % 300;
      switch (random() % 14) {
        case 0:
          cells[i] = cells[j];
          model[i] = model[j];
          break;
        case 1:
        case 2: {
          std::string piece;
          for (size_t n = random() % 200; n > 0; --n) piece += pieces[random() % std::size(pieces)];
          cells[i] += piece;
          model[i] += piece;
          break;
        }
        case 3: {
          const std::string expected = model[i] + model[j].substr(from, count);
          cells[i].append(source.substr(from, count));
          model[i] = expected;
          break;
        }
        case 4:
          cells[i].assign(source.substr(from, count));
          model[i] = model[j].substr(from, count);
          break;
        case 5:
          ASSERT_EQ(cells[i].str(), model[i]);
          break;
        case 6:
          cells[i].edit([](std::string& text) { text.insert(0, "\xC3\xA9"); });
          model[i].insert(0, "\xC3\xA9");
          break;
        case 7:
          ASSERT_EQ(cells[i].take(), model[i]);
          model[i].clear();
          break;
        case 8:
          cells[i].clear();
          model[i].clear();
          break;
        case 9:
        case 10: {
          // Mostly short pieces, which become slices of the buffer.
          const size_t piece = count % 4 == 0 ? count : count % 20;
          cells[i].assign_slice(cells[j], from, piece);
          model[i] = model[j].substr(from, piece);
          break;
        }
        case 11: {
          const std::string expected = model[i] + model[j];
          cells[i] += cells[j];
          model[i] = expected;
          break;
        }
        default: {
          const size_t length = zyl::utf8_length(model[i]);
          const size_t index = random() % (length + 3);
          const SharedText::Place place = cells[i].seek(index);
          const size_t byte =
              index >= length ? model[i].size() : model[i].size() - zyl::utf8_substr(model[i], index, -1).size();
          ASSERT_EQ(place.byte, byte) << "round " << round << " step " << step;
          ASSERT_EQ(place.index, index < length ? index : length);
          ASSERT_EQ(cells[i].char_count(), length);
          const bool ascii = std::all_of(model[i].begin(), model[i].end(), [](char c) { return (c & 0x80) == 0; });
          ASSERT_EQ(cells[i].is_ascii(), ascii);
          break;
        }
      }
      for (size_t k = 0; k < kCells; ++k) ASSERT_EQ(cells[k].view(), model[k]) << "round " << round << " step " << step;
    }
  }
}

}  // namespace
