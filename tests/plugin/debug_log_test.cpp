// The debug-log client against real listeners on 127.0.0.1, the marker file, and the
// redaction of calculations.
#include "plugin_base/debug_log.h"

#include "plugin_base/plugin_state.h"
#include "tcp_listener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

// Tests the debug log from the socket up: a client sending to a listener on a port chosen by the
// system, the global client that LogMessage writes to, and the redaction as a plain text function.
// A client has to be started before its lines go anywhere, and texts logged without a connection
// are dropped. Where the received text is compared, the client is closed or destroyed first, so
// that the stream is complete.
TEST(DebugLogClient, SendsEachTextAsOneLine) {
  TcpListener listener(0);
  ASSERT_TRUE(listener.ok());
  zyl::DebugLogClient client(listener.port(), 1500ms);
  ASSERT_TRUE(client.StartLog());
  EXPECT_TRUE(client.StartLog()); // already connected
  client.Log("abc");
  // A text that already ends in a line break gets no second one, while an empty text is sent as a
  // bare line break.
  client.Log("abc\n");
  client.Log("");
  client.CloseLog();
  EXPECT_FALSE(client.connected());
  client.Log("dropped");
  EXPECT_EQ(listener.received(), "abc\nabc\n\n");
}

TEST(DebugLogClient, WithoutAListenerItDoesNotConnect) {
  std::uint16_t free_port;
  {
    // The probe only finds a port number; it is gone at the end of the block, so nothing should be
    // listening there when the client tries.
    TcpListener probe(0);
    free_port = probe.port();
  }
  zyl::DebugLogClient client(free_port, 1500ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.StartLog());
  // Well above the client's 1500 ms limit, so a slow machine does not fail the test but a hanging
  // connect does.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  client.Log("nothing happens");
  EXPECT_FALSE(client.connected());
}

TEST(DebugLogClient, APeerThatGoesAwayClosesTheStreamForGood) {
  TcpListener listener(0, true);
  ASSERT_TRUE(listener.ok());
  zyl::DebugLogClient client(listener.port(), 1500ms);
  ASSERT_TRUE(client.StartLog());
  listener.received(); // the listener has closed its side
  // Writes to a closed peer can succeed until the system reports the reset, so the loop keeps
  // trying: at most 200 rounds of 5 ms, about one second of waiting.
  for (int i = 0; i < 200 && client.connected(); ++i) {
    client.Log(std::string(4096, 'x')); // must fail as an error, never as SIGPIPE
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(client.connected());
}

class MarkerTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("HOME");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    old_home_ = old ? old : "";
    home_ = std::filesystem::path(testing::TempDir()) /
            ("zyl-debuglog-home-" + std::to_string(getpid()));
    std::filesystem::create_directories(home_ / "Desktop");
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", old_home_.c_str(), 1);
    std::filesystem::remove_all(home_);
    gDebugLog.reset();
  }
  std::filesystem::path home_;
  std::string old_home_;
};

TEST_F(MarkerTest, MarkerPathFollowsHome) {
  EXPECT_EQ(DebugLogMarkerPath(), home_.string() + "/Desktop/debugg-zyl.txt");
  // An empty HOME counts as unset; both lead to the current directory.
  setenv("HOME", "", 1);
  EXPECT_EQ(DebugLogMarkerPath(), "./Desktop/debugg-zyl.txt");
  unsetenv("HOME");
  EXPECT_EQ(DebugLogMarkerPath(), "./Desktop/debugg-zyl.txt");
}

TEST_F(MarkerTest, WithoutMarkerThereIsNoClient) {
  // The temporary home has a Desktop but no marker file, so no client is created, and LogMessage
  // has to cope with the null pointer.
  InitDebugLog();
  EXPECT_EQ(gDebugLog, nullptr);
  EXPECT_NO_THROW(LogMessage("no client"));
}

TEST(LogMessage, EvaluationLinesNeverCarryLetValues) {
  TcpListener listener(0);
  ASSERT_TRUE(listener.ok());
  gDebugLog = std::make_unique<zyl::DebugLogClient>(listener.port(), 1500ms);
  ASSERT_TRUE(gDebugLog->StartLog());
  LogMessage("Eval:Let($pw=\"secret\";1)");
  // Redaction goes by the "Eval:" prefix; the same kind of Let under another prefix is sent as it
  // stands.
  LogMessage("Stack error: Let($x=1;1)");
  gDebugLog.reset();
  EXPECT_EQ(listener.received(), "Eval:Let($pw=\u2026;1)\nStack error: Let($x=1;1)\n");
}

TEST(RedactCalculation, LetValuesAreElided) {
  struct Case {
    const char* calculation;
    const char* logged;
  };
  // A value runs to the next semicolon outside quotes and inner brackets, so "x;y" and
  // Date(3;1;2024) are each elided whole, together with the spaces around them. A Let inside a
  // quoted text, or a word that merely ends in "let", is left alone.
  const Case cases[] = {
      {"Let($pw=\"secret\";1)", "Let($pw=\u2026;1)"},
      {"Let ( $x = 2,500000 ; 1 )", "Let ( $x =\u2026; 1 )"},
      {"Let([$a=\"x;y\";$b=Date(3;1;2024)];$a & $b)", "Let([$a=\u2026;$b=\u2026];$a & $b)"},
      {"Let($t=Timestamp ( Date(3;1;2024);Time(1;2;3));1)", "Let($t=\u2026;1)"},
      {"Get ( TemporaryPath )", "Get ( TemporaryPath )"},
      {"\"Let($x=1;1)\" & Outlet", "\"Let($x=1;1)\" & Outlet"},
      {"If ( $a = 1 ; Let ( $k = \"key\" ; 2 ) ; 0 )", "If ( $a = 1 ; Let ( $k =\u2026; 2 ) ; 0 )"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RedactCalculation(c.calculation), c.logged) << c.calculation;
}

} // namespace
