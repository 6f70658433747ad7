// The real ZYL_Plugin.so loaded into the host simulator: messages, registration, calls,
// host failures, shutdown and the debug log.
#include "expected_functions.h"
#include "fmhost/simulator.h"
#include "fmx/host_link.h"
#include "tcp_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Loads the built plug-in library into a simulated host and checks what the host gets to see:
// registrations and withdrawals, answers to messages and calls, and the behaviour when the host
// fails. Each test has its own library and host objects, and the usual course is init, calls by
// name, shutdown. Init also installs a package whose functions are registered, so helpers pick out
// the plug-in's own ids where exact counts matter. HOME points to a temporary directory, which
// decides whether the debug log finds its marker file.
const std::string kRule(57, '=');
const std::string kClosingLine = "\n" + kRule + "\n";
// The highest id, not the number of functions: 34 are registered, because id 26 is not in use.
constexpr std::int16_t kHighestPluginId = 35;

// The plug-in's own functions among the registered ones (package functions have ids from
// 100 up).
std::size_t plugin_function_count(const fmhost::Simulator& host) {
  std::size_t count = 0;
  for (const auto& [id, function] : host.functions())
    count += id <= kHighestPluginId;
  return count;
}

// The registration events of the plug-in's own ids.
std::vector<fmhost::RegistrationEvent> plugin_events(const fmhost::Simulator& host) {
  std::vector<fmhost::RegistrationEvent> events;
  for (const fmhost::RegistrationEvent& event : host.registration_log())
    if (event.id <= kHighestPluginId)
      events.push_back(event);
  return events;
}

// The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class PluginTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("HOME");
    old_home_ = old ? old : "";
    // One home per test process: CTest runs the tests of this file side by side.
    home_ = std::filesystem::path(testing::TempDir()) /
            ("zyl-e2e-home-" + std::to_string(getpid()));
    std::filesystem::create_directories(home_ / "Desktop");
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    // A planned fault is not tied to this fixture's host; one that was never used up would
    // otherwise hit a later test.
    fmx::clear_faults();
    setenv("HOME", old_home_.c_str(), 1);
    std::filesystem::remove_all(home_);
  }

  fmhost::CallOutcome call(const char* name, std::initializer_list<const char*> args = {}) {
    fmx::DataVect values;
    for (const char* arg : args)
      values.push_back(fmx::Data::host_text(arg));
    return host.call(name, values);
  }
  // For calls that have to succeed: an unknown name or a code other than 0 is reported as a
  // failure. Tests of failing calls use call() instead.
  std::string text_of(const char* name, std::initializer_list<const char*> args = {}) {
    const fmhost::CallOutcome outcome = call(name, args);
    EXPECT_EQ(outcome.status, fmhost::CallStatus::kCalled) << name;
    EXPECT_EQ(outcome.code, 0) << name;
    return outcome.result.get_as_text().utf8();
  }

  std::filesystem::path home_;
  std::string old_home_;
  // Declared before `host`, which is built from it; members are created in this order and
  // destroyed in reverse, so the library outlives the host.
  fmhost::PluginLibrary plugin{ZYL_PLUGIN_PATH};
  fmhost::Simulator host{plugin};
};

TEST_F(PluginTest, InitAcceptsInterfaceVersions50To255) {
  struct Case {
    std::uint16_t version;
    std::int64_t answer;
  };
  // The values on either side of both limits. A refused version answers -1 and registers nothing.
  for (const Case c : {Case{49, -1}, Case{50, 59}, Case{255, 59}, Case{256, -1}}) {
    EXPECT_EQ(host.init(c.version), c.answer) << c.version;
    EXPECT_EQ(plugin_function_count(host), c.answer == 59 ? expected_functions().size() : 0u) << c.version;
    // Also sent after a refused init, so that each version starts from an empty host.
    host.shutdown();
    EXPECT_TRUE(host.functions().empty());
  }
}

TEST_F(PluginTest, RegistersEveryFunctionWithItsNameAndPrototype) {
  ASSERT_EQ(host.init(), 59);
  // The loop below would not notice a surplus function; this count does.
  ASSERT_EQ(plugin_function_count(host), 34u);
  for (const ExpectedFunction& expected : expected_functions()) {
    ASSERT_EQ(host.functions().count(expected.id), 1u) << expected.id;
    const fmhost::RegisteredFunction& got = host.functions().at(expected.id);
    EXPECT_EQ(got.name, expected.name);
    const std::string& prototype = got.prototype;
    // Either the bare name or the name followed directly by its bracket, so a longer name with the
    // same beginning does not pass.
    EXPECT_TRUE(prototype == expected.name || prototype.rfind(std::string(expected.name) + "(", 0) == 0) << prototype;
    EXPECT_EQ(got.min_args, expected.min_args) << expected.name;
    EXPECT_EQ(got.max_args, expected.max_args) << expected.name;
    EXPECT_EQ(got.flags, expected.flags) << expected.name;
  }
  host.shutdown();
}

TEST_F(PluginTest, ARefusedRegistrationWithdrawsTheEarlierOnesInReverseAndFailsInit) {
  // The host will answer 9 when id 17 is registered.
  host.refuse_registration(17, 9);
  EXPECT_EQ(host.init(), -2);
  EXPECT_TRUE(host.functions().empty());
  const std::vector<fmhost::RegistrationEvent> log = plugin_events(host);
  // 17 attempts, the last of them refused, and then 16 withdrawals.
  ASSERT_EQ(log.size(), 17u + 16u);
  EXPECT_EQ(log[16], (fmhost::RegistrationEvent{true, 17, "ZYL_CompileText", 9}));
  // Entry 17 withdraws id 16 and entry 32 withdraws id 1. The refused id 17 is not withdrawn,
  // since it was never registered.
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_EQ(log[17 + i], (fmhost::RegistrationEvent{false, static_cast<std::int16_t>(16 - i), "", 0}));
  // The refused init left nothing behind: a second init succeeds.
  EXPECT_EQ(host.init(), 59);
  host.shutdown();
}

TEST_F(PluginTest, GetStringAnswersNameConfigurationAndOptions) {
  EXPECT_EQ(fmhost::buffer_text(host.get_string(128)), u"ZYL Plugin");
  EXPECT_EQ(fmhost::buffer_text(host.get_string(129)),
            u"Compiles, installs and runs ZYL language packages in FileMaker calculations.");
  EXPECT_EQ(fmhost::buffer_text(host.get_string(131)), u"ZVRX1YnYYnn");
  // This text is cut to four characters and a terminator when the buffer is short, unlike the name
  // below, which becomes empty if it does not fit.
  EXPECT_EQ(host.get_string(131, 5), (std::vector<char16_t>{u'Z', u'V', u'R', u'X', 0}));
  // For an id without a text the buffer is not touched, so the filler is still there.
  for (std::uint8_t unknown : {130, 132, 127})
    EXPECT_EQ(host.get_string(unknown, 3, u'x'), (std::vector<char16_t>{u'x', u'x', u'x'})) << int(unknown);
  EXPECT_EQ(host.get_string(128, 4, u'x'), (std::vector<char16_t>{0, u'x', u'x', u'x'})); // too long: empty
}

TEST_F(PluginTest, IdleBeforeInitAndAfterShutdownAsksTheHostNothing) {
  for (int kind = 0; kind <= 4; ++kind)
    host.idle(static_cast<fmx::IdleKind>(kind));
  EXPECT_TRUE(host.registration_log().empty());
  EXPECT_TRUE(host.evaluations().empty());
  ASSERT_EQ(host.init(), 59);
  host.shutdown();
  const std::size_t events = host.registration_log().size();
  for (int kind = 0; kind <= 4; ++kind)
    host.idle(static_cast<fmx::IdleKind>(kind));
  EXPECT_EQ(host.registration_log().size(), events);
  EXPECT_TRUE(host.evaluations().empty());
  // Nothing is checked after these two messages; the test passes if the plug-in survives them
  // without being initialised.
  host.preferences();
  host.send(static_cast<fmx::Message>(2));
}

TEST_F(PluginTest, RegisteredFunctionsAnswerWhenCalledByName) {
  ASSERT_EQ(host.init(), 59);
  EXPECT_EQ(text_of("ZYL_GetConsolleOutput"), "");
  // Written in lower case on purpose: the host finds functions regardless of case, as with
  // KVRX_VERSION below.
  const std::string listing = text_of("zyl_getallprototypes");
  // Searching backwards from position 0 can only match at the start, so this tests how the listing
  // begins.
  EXPECT_EQ(listing.rfind(kRule + "\nPackage: bootstrap\n", 0), 0u) << listing; // installed at init
  EXPECT_EQ(listing.substr(listing.size() - kClosingLine.size()), kClosingLine);
  EXPECT_EQ(call("ZYL_StartDurationTimer").result.get_as_number().as_float(), 1.0);
  // The elapsed time differs from run to run, so only its sign can be checked.
  EXPECT_GE(call("ZYL_GetDuration_uSec").result.get_as_number().as_float(), 0.0);
  EXPECT_EQ(text_of("kvRX_Text2Hex", {"abc"}), "616263");
  EXPECT_EQ(text_of("KVRX_VERSION"), "ZYL Plugin 1.7.8.4");
  host.shutdown();
}

TEST_F(PluginTest, HostFailuresInAFunctionAnswer7AndMinus1) {
  ASSERT_EQ(host.init(), 59);
  // The fault strikes the next write of data. Out of memory is answered with code 7 and other host
  // errors with -1; the last call succeeds because each planned fault is used up by one failure.
  fmx::plan_fault(fmx::HostCall::kDataWrite, fmx::HostErrorKind::kOutOfMemory);
  EXPECT_EQ(call("ZYL_GetConsolleOutput").code, 7);
  fmx::plan_fault(fmx::HostCall::kDataWrite, fmx::HostErrorKind::kOther);
  EXPECT_EQ(call("ZYL_GetAllPrototypes").code, -1);
  EXPECT_EQ(call("ZYL_GetConsolleOutput").code, 0); // the next call starts clean
  host.shutdown();
}

TEST_F(PluginTest, ShutdownWithdrawsEverythingFromTheHighestIdDown) {
  ASSERT_EQ(host.init(), 59);
  EXPECT_GT(host.functions().size(), 34u); // the bootstrap package's ZYLU_ functions too
  // Marks where the events of shutdown begin in the log.
  const std::size_t registered = host.registration_log().size();
  host.shutdown();
  EXPECT_TRUE(host.functions().empty());
  const std::vector<fmhost::RegistrationEvent>& log = host.registration_log();
  // One withdrawal for each id from 35 down to 1, followed by those of the package functions.
  ASSERT_GE(log.size(), registered + 35);
  // At i = 9 the id is 35 - 9 = 26, which was never registered: the host answers 3, and the
  // withdrawals carry on regardless.
  for (std::size_t i = 0; i < 35; ++i)
    EXPECT_EQ(log[registered + i], (fmhost::RegistrationEvent{false, static_cast<std::int16_t>(35 - i), "", i == 9 ? fmx::errcode{3} : fmx::errcode{0}}));
  for (std::size_t i = registered + 35; i < log.size(); ++i) // then the package functions
    EXPECT_EQ(log[i].answer, 0) << log[i].id;
  // Nothing survives into the next start: the packages are installed afresh, the console
  // is empty.
  ASSERT_EQ(host.init(), 59);
  EXPECT_EQ(occurrences(text_of("ZYL_GetAllPrototypes"), "Package: "), 1u);
  EXPECT_EQ(text_of("ZYL_GetConsolleOutput"), "");
  host.shutdown();
}

TEST_F(PluginTest, DebugLogReachesAListenerOnPort8000WhenTheMarkerExists) {
  // Has to exist before init, which is when the marker is looked for. The temporary stream closes
  // the file at the end of the statement.
  std::ofstream(home_ / "Desktop" / "debugg-zyl.txt") << "on";
  {
    // Nothing listens: init goes on without a client and without hanging.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host.init(), 59);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    host.shutdown();
  }
  // Opened only after the first init, which had to run with nobody listening. The port is fixed,
  // so the rest is skipped when it is taken.
  TcpListener listener(8000);
  if (!listener.ok())
    GTEST_SKIP() << "port 8000 on 127.0.0.1 is taken by another program";
  ASSERT_EQ(host.init(), 59);
  // Waits up to 5 s for the last line, then compares everything received so far.
  EXPECT_EQ(listener.received_when("ZYL Plugin initialized.\n", 5s), "Debug log started.\nZYL Plugin initialized.\n");
  host.shutdown();
}

} // namespace
