// Parameter and result helpers: error mapping, argument readers, results, scripts.
#include "plugin_base/host_helpers.h"

#include "core/consolle.h"
#include "fmhost/simulator.h"
#include "fmx/host_link.h"
#include "core/be_plugin_exception.h"
#include "plugin_base/plugin_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Checks the helpers that plug-in functions use to read arguments, set results, record errors,
// start scripts, run SQL and ask for folders, all against a simulated host. The fixture points the
// global call structure at its own simulator, and the helpers then work on what that simulator
// holds. Many tests first plan a fault for one kind of host call and then check whether the helper
// falls back, returns a code or throws. The last error, the console text and the planned faults
// are global, so they are reset around the tests.
void silent_entry(fmx::ExternCallStruct*) {}

class HelpersTest : public testing::Test {
 protected:
  // The error code and console are cleared first because tests compare absolute values, such as a
  // stored code of 5 or the complete console text.
  void SetUp() override {
    NoError();
    consolle_clear();
    gFMX_ExternCallPtr = &host.call_struct();
  }
  // A planned fault would otherwise hit a later test, and the global pointer would dangle once
  // this fixture's host is destroyed.
  void TearDown() override {
    fmx::clear_faults();
    gFMX_ExternCallPtr = nullptr;
    g_last_error = 0;
  }
  fmhost::Simulator host{silent_entry, ""};
};

fmx::DataVect arguments(std::initializer_list<fmx::Data> values) {
  fmx::DataVect args;
  for (const fmx::Data& value : values)
    args.push_back(value);
  return args;
}

TEST_F(HelpersTest, MapErrorKeepsTheFirstStoredCode) {
  EXPECT_EQ(NoError(), 0);
  EXPECT_EQ(MapError(5), 5);
  EXPECT_EQ(g_last_error, 5);
  // Reporting success does not erase an earlier failure: the stored 5 comes back.
  EXPECT_EQ(MapError(0), 5);

  // A stored 8309 makes MapError(3) answer 0 and stays stored; only the call with true replaces
  // it, here by 3.
  g_last_error = 8309;
  EXPECT_EQ(MapError(3), 0);
  EXPECT_EQ(g_last_error, 8309);
  EXPECT_EQ(MapError(3, true), 3);
  EXPECT_EQ(g_last_error, 3);
}

TEST_F(HelpersTest, ArgumentReadersFallBackOnlyWhenTheHostFails) {
  const fmx::DataVect args = arguments({fmx::Data::host_text(""), fmx::Data::host_number(3.9), fmx::Data::host_text("12.7x")});
  // An empty text is still a present argument, so the default is not used. Index 3 lies past the
  // three arguments and does give the default.
  EXPECT_EQ(ParameterAsUTF8String(args, 0, "default"), "");
  EXPECT_EQ(ParameterAsUTF8String(args, 1, "default"), "3.9");
  EXPECT_EQ(ParameterAsUTF8String(args, 3, "default"), "default");
  // Numbers lose their fraction, 3.9 becoming 3, and text is read up to where the whole number
  // ends, "12.7x" giving 12.
  EXPECT_EQ(ParameterAsLong(args, 1, 99), 3);
  EXPECT_EQ(ParameterAsLong(args, 2, 99), 12);
  EXPECT_EQ(ParameterAsLong(arguments({fmx::Data::host_text("7")}), 1, 99), 99);

  // The two failures differ: a failed text read gives an empty string instead of the default,
  // while a failed data read gives the caller's 99.
  fmx::plan_fault(fmx::HostCall::kTextRead, fmx::HostErrorKind::kOther);
  EXPECT_EQ(ParameterAsUTF8String(args, 1, "default"), "");
  fmx::plan_fault(fmx::HostCall::kDataRead, fmx::HostErrorKind::kOutOfMemory);
  EXPECT_EQ(ParameterAsLong(args, 1, 99), 99);
}

TEST_F(HelpersTest, TextAsUTF8StringReadsEveryCharacter) {
  // Three-byte characters fill the whole buffer; a pair of units is one four-byte character.
  for (const std::string& text : {std::string("Grüße \xF0\x9F\x98\x80!"), std::string("ab\0cd\0", 6),
                                 std::string("\xE2\x82\xAC\xE2\x82\xAC"), std::string()})
    EXPECT_EQ(TextAsUTF8String(fmx::Text::host_made(text)), text);
  // The explicit length 3 keeps the zero byte in the middle; built from the bare literal, the
  // string would end after "a".
  const fmx::DataVect args = arguments({fmx::Data::host_text(std::string("a\0b", 3))});
  EXPECT_EQ(ParameterAsUTF8String(args, 0), std::string("a\0b", 3));
}

// Texts are read in pieces of 16384 units: a pair of surrogates across a piece's end,
// a lone surrogate there and texts of several pieces read as the host writes the whole.
TEST_F(HelpersTest, TextAsUTF8StringReadsAcrossPieces) {
  // One unit short of a piece, so the next unit appended is the last of the first piece and the
  // one after it opens the second.
  const std::u16string a(16383, u'a');
  // 49157 units: three full pieces and five units more, each unit taking three bytes in UTF-8.
  const std::u16string euro(3 * 16384 + 5, u'\u20AC');
  // In the third text both lone surrogates close a piece, at units 16384 and 32768. The last text
  // is exactly one piece of nothing but lone surrogates.
  for (const std::u16string& units : {a + u"\U0001F600b", a + u'\xD83D' + u"x", a + u'\xDE00' + a + u'\xD83D',
                                      euro, euro + u"\U0001F600" + euro, std::u16string(16384, u'\xD83D')}) {
    fmx::Text text;
    text.assign_utf16(units);
    const std::string read = TextAsUTF8String(text);
    const std::string whole = fmx::utf16_to_utf8(units);
    // Compared inside EXPECT_TRUE so that a failure prints sizes and the first differing position,
    // not texts of up to 294946 bytes.
    EXPECT_TRUE(read == whole) << units.size() << " units: " << read.size() << " bytes read, "
                               << whole.size() << " written whole; first difference at "
                               << (std::mismatch(read.begin(), read.end(), whole.begin(), whole.end()).first - read.begin());
  }
  // A host failure, at the first read or after pieces were read, gives no text at all,
  // never a part of it.
  fmx::Text text;
  text.assign_utf16(euro);
  for (const int skip : {0, 8}) {
    fmx::plan_fault(fmx::HostCall::kTextRead, fmx::HostErrorKind::kOther, skip);
    EXPECT_EQ(TextAsUTF8String(text), "") << skip;
    fmx::clear_faults();
  }
}

TEST_F(HelpersTest, ResultsAsTextNumberAndBytes) {
  fmx::Data result;
  SetResult(2.5, result);
  EXPECT_EQ(result.native_type(), fmx::DataType::kNumber);
  EXPECT_EQ(result.get_as_number().as_float(), 2.5);

  std::vector<char> bytes = {'a', 'b', '\0', 'c', 'd'};
  SetResult(bytes, result);
  EXPECT_EQ(result.get_as_text().utf8(), std::string(bytes.begin(), bytes.end()));

  SetResult(std::string("x\0y", 3), result);
  EXPECT_EQ(result.get_as_text().utf8(), std::string("x\0y", 3));
  // A const string passed by name selects the unchecked overload. Its 13 bytes become 15 because
  // the invalid byte is replaced by the three-byte character U+FFFD.
  const std::string unchecked = std::string("unchecked \xFF\0!", 13);
  SetResult(unchecked, result); // the unchecked form takes anything
  EXPECT_EQ(result.native_type(), fmx::DataType::kText);
  EXPECT_EQ(result.get_as_text().utf8(), std::string("unchecked \xEF\xBF\xBD\0!", 15));
}

TEST_F(HelpersTest, InvalidUTF8InACheckedResultFailsWith10100AndLeavesTheResult) {
  fmx::Data result;
  SetResult(std::string("kept"), result);
  // 0xFF occurs nowhere in UTF-8, and 0xC3 opens a two-byte character whose second byte is absent.
  // The loop copies each string so that it can be moved into the checked overload.
  for (std::string bad : {std::string("a\xFF"), std::string("\xC3")}) {
    try {
      SetResult(std::move(bad), result);
      FAIL() << "expected code 10100";
    } catch (const BEPlugin_Exception& error) {
      EXPECT_EQ(error.code(), 10100);
    }
  }
  std::vector<char> bytes = {'\xFF'};
  EXPECT_THROW(SetResult(bytes, result), BEPlugin_Exception);
  // The check comes before the write, so the earlier text survives all three failed calls.
  EXPECT_EQ(result.get_as_text().utf8(), "kept");
}

TEST_F(HelpersTest, ExecuteScriptStartsTheScriptAndLogsTheHostsCode) {
  host.set_script_answer(3);
  EXPECT_EQ(ExecuteScript(fmx::Text::host_made("Import"), fmx::Text(), fmx::Data::host_text("p"), host.environment()), 3);
  ASSERT_EQ(host.scripts_started().size(), 1u);
  EXPECT_EQ(host.scripts_started()[0].file_name, "");
  EXPECT_EQ(host.scripts_started()[0].script_name, "Import");
  EXPECT_EQ(host.scripts_started()[0].control, 3);
  EXPECT_EQ(consolle_text(), "\nAfterStartScript:3\n");

  // Host failures come back as codes here, 7 for lack of memory and -1 for other kinds, whereas
  // the SQL and folder helpers below throw.
  fmx::plan_fault(fmx::HostCall::kStartScript, fmx::HostErrorKind::kOutOfMemory);
  EXPECT_EQ(ExecuteScript(fmx::Text::host_made("Import"), fmx::Text(), fmx::Data(), host.environment()), 7);
  fmx::plan_fault(fmx::HostCall::kStartScript, fmx::HostErrorKind::kOther);
  EXPECT_EQ(ExecuteScript(fmx::Text::host_made("Import"), fmx::Text(), fmx::Data(), host.environment()), -1);
}

TEST_F(HelpersTest, FileSqlRowsAreReadAsText) {
  host.sql_file().run_script("CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x'), (2, NULL);");
  // The stale row shows that the helper replaces the caller's rows instead of appending to them; a
  // failed query empties them too. NULL reads as an empty string.
  std::vector<std::vector<std::string>> rows = {{"stale"}};
  EXPECT_EQ(ExecuteFileSQLAsText(host.environment(), "SELECT a, b FROM t ORDER BY a", "", rows), 0);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1", "x"}, {"2", ""}}));
  EXPECT_EQ(ExecuteFileSQLAsText(host.environment(), "SELECT nothing", "", rows), 8310);
  EXPECT_TRUE(rows.empty());
  fmx::plan_fault(fmx::HostCall::kExecuteFileSQL, fmx::HostErrorKind::kOther);
  EXPECT_THROW(ExecuteFileSQLAsText(host.environment(), "SELECT 1", "", rows), std::exception);
}

TEST_F(HelpersTest, FolderRequestsEvaluateGetFunctions) {
  host.evaluator().file().temporary_path = "/tmp/fmtemp/";
  host.evaluator().file().desktop_path = "/home/u/Desktop/";
  EXPECT_EQ(GetFileMakerTemporaryDirectoryFULL(host.environment()), "/tmp/fmtemp/");
  EXPECT_EQ(GetFileMakerDesktopDirectoryFULL(host.environment()), "/home/u/Desktop/");
  EXPECT_EQ(host.evaluations(), (std::vector<std::string>{"Get ( TemporaryPath )", "Get ( DesktopPath )"}));
  fmx::plan_fault(fmx::HostCall::kEvaluate, fmx::HostErrorKind::kOutOfMemory);
  EXPECT_THROW(GetFileMakerTemporaryDirectoryFULL(host.environment()), std::bad_alloc);
}

} // namespace
