// The console buffer's bound: the oldest text goes, one marker line counts it.
#include <gtest/gtest.h>

#include <string>

#include "core/consolle.h"

namespace {

class ConsoleBuffer : public ::testing::Test {
 protected:
  void SetUp() override { consolle_clear(); }
  void TearDown() override {
    set_consolle_limit(kDefault);
    consolle_clear();
  }
  static constexpr std::size_t kDefault = std::size_t{16} << 20;
};

TEST_F(ConsoleBuffer, DefaultsTo16MegabytesAndKeepsEverythingBelow) {
  EXPECT_EQ(consolle_limit(), kDefault);
  consolle << "line " << 1 << '\n' << std::string(1000, 'x');
  EXPECT_EQ(consolle_text(), "line 1\n" + std::string(1000, 'x'));
  EXPECT_EQ(consolle_take().size(), 1007u);
  EXPECT_EQ(consolle_text(), "");
}

TEST_F(ConsoleBuffer, DropsTheOldestLinesBeyondTheLimitWithOneMarkerLine) {
  set_consolle_limit(4096);
  std::size_t written = 0;
  for (int i = 0; i < 1000; ++i) {
    std::string line = "message ";
    line.append(std::to_string(i)).append(" ").append(50, 'm').append("\n");
    consolle << line;
    written += line.size();
  }
  const std::string text = consolle_text();
  const std::size_t marker_end = text.find('\n') + 1;
  const std::string marker = text.substr(0, marker_end);
  const std::string kept = text.substr(marker_end);
  EXPECT_LE(kept.size(), 4096u);
  EXPECT_GE(kept.size(), 2048u);
  const std::string dropped = std::to_string(written - kept.size());
  EXPECT_EQ(marker, std::string("[").append(dropped).append(" bytes of older console output dropped]\n"));
  EXPECT_EQ(kept.rfind("message ", 0), 0u) << kept.substr(0, 80);  // whole lines are kept
  EXPECT_TRUE(kept.ends_with(std::string("message 999 ").append(50, 'm').append("\n")));
  EXPECT_EQ(text.find("bytes of older", marker_end), std::string::npos);
  // Emptying the buffer forgets what was dropped.
  consolle_clear();
  consolle << "fresh";
  EXPECT_EQ(consolle_text(), "fresh");
}

TEST_F(ConsoleBuffer, ATextLongerThanTheLimitKeepsItsEnd) {
  set_consolle_limit(1024);
  consolle << "old\n" << std::string(5000, 'a').append("tail");
  const std::string text = consolle_text();
  EXPECT_EQ(text, std::string("[3984 bytes of older console output dropped]\n").append(1020, 'a').append("tail"));
  // A limit below 1024 bytes counts as 1024.
  set_consolle_limit(10);
  EXPECT_EQ(consolle_limit(), 1024u);
}

// Text of two-, three- and four-byte characters past the limit, written as one long
// line (longer than the whole buffer) or piece by piece, under limits that put the cut
// at each byte of a character: what stays starts on a whole character, and the marker
// counts exactly the bytes that went.
TEST_F(ConsoleBuffer, MultiByteTextPastTheLimitKeepsWholeCharactersAndCountsWhatWent) {
  constexpr std::size_t kCount = 700;  // 1400 bytes and more: past every limit below
  for (const std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"}) {
    for (const bool one_line : {true, false}) {
      for (std::size_t limit = 1024; limit < 1028; ++limit) {
        consolle_clear();
        set_consolle_limit(limit);
        std::string written = "old\n";
        consolle << written;
        for (std::size_t i = 0; i < (one_line ? 1 : kCount); ++i) {
          std::string piece;
          for (std::size_t j = 0; j < (one_line ? kCount : 1); ++j) piece += character;
          consolle << piece;
          written += piece;
        }
        const std::string text = consolle_text();
        const std::size_t marker_end = text.find('\n') + 1;
        const std::string kept = text.substr(marker_end);
        const std::string where = std::to_string(character.size()) + "-byte characters, limit " +
                                  std::to_string(limit) + (one_line ? ", one line" : ", one by one");
        ASSERT_LE(kept.size(), limit) << where;
        EXPECT_EQ(kept.size() % character.size(), 0u) << where;
        EXPECT_EQ(kept.substr(0, character.size()), character) << where;
        EXPECT_TRUE(written.ends_with(kept)) << where;
        const std::string dropped = std::to_string(written.size() - kept.size());
        EXPECT_EQ(text.substr(0, marker_end),
                  std::string("[").append(dropped).append(" bytes of older console output dropped]\n"))
            << where;
      }
    }
  }
}

}  // namespace
