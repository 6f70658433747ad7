// The zero-byte check of texts handed to the system: its message shows the text whole,
// zero bytes as "\0", and quotes a long text only in part, never in the middle of a
// character, and a secret not at all.
#include "core/zero_bytes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string refusal(const std::string& text, bool quoted = true) {
  try {
    zyl::check_no_zero_byte(text, "Path", quoted);
  } catch (const std::invalid_argument& refused) {
    return refused.what();
  }
  return "accepted";
}

TEST(ZeroBytes, MessagesShowTheWholeTextOrAClearPartOfIt) {
  const std::string nul(1, '\0');
  EXPECT_EQ(refusal("/tmp/a.txt"), "accepted");
  EXPECT_EQ(refusal(""), "accepted");
  EXPECT_EQ(refusal("/tmp/important" + nul + ".tmp"), "Path holds a zero byte: /tmp/important\\0.tmp");
  EXPECT_EQ(refusal(nul + nul), "Path holds a zero byte: \\0\\0");
  EXPECT_EQ(refusal("secret" + nul, false), "Path holds a zero byte");
  // 199 bytes, then a two-byte character across the 200th byte: the quote stops before it.
  const std::string long_text = std::string(199, 'a') + "\xC3\xA6" + nul + std::string(50, 'b');
  EXPECT_EQ(refusal(long_text), "Path holds a zero byte: " + std::string(199, 'a') + "...");
  EXPECT_EQ(zyl::show_zero_bytes("a" + nul + "b"), "a\\0b");
}

}  // namespace
