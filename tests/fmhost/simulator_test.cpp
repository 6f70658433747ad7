// The simulator drives an entry, keeps what it registers, serves its requests and
// records them; host calls fail on demand.
#include "fmhost/simulator.h"

#include "fmx/host_link.h"

#include <gtest/gtest.h>

#include <new>

namespace {

// Drives a Simulator with a small plug-in entry defined here and checks both directions of
// traffic. init, shutdown and get_string send messages to test_entry; the entry and the tests call
// back through the fmx interface to register functions, evaluate, run SQL and start scripts, and
// the simulator records these requests. Each test gets a new simulator, but g_init_registration
// and the planned faults are global: each init overwrites the first, and TearDown clears the
// second.
constexpr fmx::QuadChar kTestPlugin{'T', 'E', 'S', 'T'};

fmx::errcode echo_function(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  // at(0) throws on an empty vector; the minimum of one argument given at registration makes the
  // simulator turn such a call away first.
  result.set_as_text(args.at(0).get_as_text());
  return 0;
}

fmx::Text text(const char* utf8) { return fmx::Text::host_made(utf8); }

// A minimal plug-in entry: registers Echo (id 5, one or two arguments) at init, answers
// its version as the result, withdraws Echo at shutdown and writes "hi" for any string.
fmx::errcode g_init_registration = 0;
void test_entry(fmx::ExternCallStruct* call) {
  switch (static_cast<fmx::Message>(call->message)) {
  case fmx::Message::kInit:
    // The call's result field carries the version, so the registration code goes to a global that
    // tests read after init.
    g_init_registration = fmx::ExprEnv::RegisterExternalFunction(kTestPlugin, 5, text("Echo"), text("Echo( a {; b} )"),
                                                                 1, 2, fmx::kDisplayInAllDialogs, echo_function);
    call->result = call->interface_version;
    break;
  case fmx::Message::kShutdown:
    fmx::ExprEnv::UnRegisterExternalFunction(kTestPlugin, 5);
    break;
  case fmx::Message::kGetString:
    // The low byte of parameter1 picks the string. Any number but 128 leaves the buffer as it was.
    if ((call->parameter1 & 0xFF) == 128) {
      // The buffer's address travels as an integer in result. Three units are written, terminator
      // included, so a caller asking for string 128 must offer at least that many.
      auto* buffer = reinterpret_cast<char16_t*>(static_cast<std::intptr_t>(call->result));
      buffer[0] = u'h';
      buffer[1] = u'i';
      buffer[2] = 0;
    }
    break;
  default:
    break;
  }
}

class SimulatorTest : public testing::Test {
 protected:
  // A fault that was planned but never fired would otherwise hit a host call in the next test.
  void TearDown() override { fmx::clear_faults(); }
  fmhost::Simulator host{test_entry, "/plugins/test.so"};
};

TEST_F(SimulatorTest, RegistersAndCallsFunctionsByName) {
  EXPECT_EQ(host.init(60), 60);
  EXPECT_EQ(g_init_registration, 0);
  ASSERT_NE(host.find("ECHO"), nullptr);
  EXPECT_EQ(host.find("echo")->prototype, "Echo( a {; b} )");

  fmx::DataVect args;
  args.push_back(fmx::Data::host_text("hello"));
  const fmhost::CallOutcome outcome = host.call("echo", args);
  EXPECT_EQ(outcome.status, fmhost::CallStatus::kCalled);
  EXPECT_EQ(outcome.result.get_as_text().utf8(), "hello");

  // The argument count is checked against the registered range of one to two, giving a status and
  // no exception.
  EXPECT_EQ(host.call("echo", fmx::DataVect()).status, fmhost::CallStatus::kWrongArgumentCount);
  EXPECT_EQ(host.call("nope", args).status, fmhost::CallStatus::kUnknownFunction);

  host.shutdown();
  EXPECT_TRUE(host.functions().empty());
  // Withdrawing passes just the id, so its event has an empty name.
  EXPECT_EQ(host.registration_log(),
            (std::vector<fmhost::RegistrationEvent>{{true, 5, "Echo", 0}, {false, 5, "", 0}}));
}

TEST_F(SimulatorTest, RefusesChosenAndDuplicateRegistrations) {
  // The refusal must be planned before init, because the entry registers Echo while init runs.
  host.refuse_registration(5, 42);
  host.init();
  EXPECT_EQ(g_init_registration, 42);
  EXPECT_TRUE(host.functions().empty());
  // The refusal is spent after one registration, so this init registers id 5. The next one, with
  // no shutdown between, finds the id taken and gets kRegistrationRefused.
  host.init();
  host.init();
  EXPECT_EQ(g_init_registration, fmhost::Simulator::kRegistrationRefused);
}

TEST_F(SimulatorTest, GetStringHandsTheBufferToThePlugin) {
  EXPECT_EQ(fmhost::buffer_text(host.get_string(128, 8)), u"hi");
  // The fill character makes an untouched buffer visible: a single written unit would break the
  // comparison.
  const std::vector<char16_t> untouched = host.get_string(130, 4, u'x');
  EXPECT_EQ(untouched, (std::vector<char16_t>{u'x', u'x', u'x', u'x'}));
}

TEST_F(SimulatorTest, EvaluationsAndStatementsAreRecorded) {
  fmx::Data answer;
  host.environment().Evaluate(text("Get ( FileName )"), answer);
  EXPECT_EQ(answer.get_as_text().utf8(), "Simulated");

  // Statements run directly on the SQL file are not recorded; the log checked below holds just the
  // two sent through the environment.
  host.sql_file().run_script("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (5);");
  fmx::RowVect rows;
  EXPECT_EQ(host.environment().ExecuteFileSQL(text("SELECT a FROM t WHERE a = 5"), text(""), fmx::DataVect(), rows), 0);
  EXPECT_EQ(rows.size(), 1u);
  // A statement for a file that is not there fails, yet it still appears in the log.
  EXPECT_EQ(host.environment().ExecuteFileSQL(text("SELECT a FROM t"), text("Other"), fmx::DataVect(), rows),
            fmhost::Simulator::kFileMissing);

  EXPECT_EQ(host.evaluations(), (std::vector<std::string>{"Get ( FileName )"}));
  EXPECT_EQ(host.sql_statements(), (std::vector<std::string>{"SELECT a FROM t WHERE a = 5", "SELECT a FROM t"}));
}

TEST_F(SimulatorTest, ScriptStartsAreRecordedAndAnswered) {
  std::string seen;
  host.on_script_start([&](const fmhost::ScriptStart& start) { seen = start.script_name; });
  // The answer set here is what start_script returns to its caller, so a test can play a failing
  // script start.
  host.set_script_answer(3);
  const fmx::errcode code =
      fmx::start_script(host.call_struct(), text(""), text("Import"), 3, fmx::Data::host_text("/a/b.pdf"));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(seen, "Import");
  ASSERT_EQ(host.scripts_started().size(), 1u);
  EXPECT_EQ(host.scripts_started()[0].file_name, "");
  EXPECT_EQ(host.scripts_started()[0].control, 3);
  EXPECT_EQ(host.scripts_started()[0].parameter, "/a/b.pdf");
}

TEST_F(SimulatorTest, PlannedFaultsFailHostCallsWithTheChosenKind) {
  fmx::Data answer;
  fmx::plan_fault(fmx::HostCall::kEvaluate, fmx::HostErrorKind::kOutOfMemory);
  EXPECT_THROW(host.environment().Evaluate(text("1"), answer), std::bad_alloc);
  EXPECT_NO_THROW(host.environment().Evaluate(text("1"), answer)); // one failure only

  // The last two numbers skip one call and then fail one: the first at(0) passes, the second
  // throws.
  fmx::plan_fault(fmx::HostCall::kDataVectAt, fmx::HostErrorKind::kOther, 1, 1);
  fmx::DataVect args;
  args.push_back(fmx::Data::host_text("x"));
  EXPECT_NO_THROW(args.at(0)); // skipped
  // std::bad_alloc derives from std::exception, so EXPECT_THROW with the base type would accept it
  // too. The handler for bad_alloc must come first to tell the kinds apart.
  try {
    args.at(0);
    FAIL() << "expected a host failure";
  } catch (const std::bad_alloc&) {
    FAIL() << "kind 2 must not be an out-of-memory failure";
  } catch (const std::exception&) {
  }
  // The count covers this plan's failure and leaves out the earlier one from Evaluate.
  EXPECT_EQ(fmx::faults_fired(), 1);
  EXPECT_THROW(args.at(1), std::exception); // past the last argument
}

} // namespace
