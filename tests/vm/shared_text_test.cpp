// Shared texts: copies share, changes copy first, appends in place, character places.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "library/text_functions.h"
#include "vm/shared_text.h"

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

// seek and char_count agree with the library's walks, on ASCII, UTF-8, malformed text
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
    }
    EXPECT_EQ(text.char_count(), length);
    EXPECT_EQ(whole.char_count(), zyl::utf8_length(whole.view()));
    EXPECT_EQ(text.is_ascii(), length == bytes.size());
  }
}

}  // namespace
