// The acceptance suite: every programs/NAME.zyl is compiled with ZYL_CompileText in the
// real plug-in, then the calls of programs/NAME.expect run and their results are
// compared. One test per program.
//
// NAME.expect: one line per step, fields separated by tabs (\t, \n, \r and \\ stand for
// a tab, line feed, carriage return and backslash); empty lines and lines starting
// with # are skipped.
//   compile  ok                          the source compiles (the result is package text)
//   compile  errors  N  [TEXT...]        N compile errors; each TEXT is in the error text
//   FUNCTION [ARG...]  =>  TYPE  RESULT  the call answers code 0 and exactly RESULT of TYPE
//   FUNCTION [ARG...]  ~>  TYPE  PART    the same, with PART somewhere in the result
// Arguments are typed as for zylhost ("num:2", "date:2024-03-01", text otherwise); TYPE
// and RESULT are zylhost's forms ("text", "number", "date", ..., "empty"). The console
// is emptied after the compile, so console texts in results start there.
#include "e2e_support.h"
#include "fmhost/command_line.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kProgramFolder = std::filesystem::path(ZYL_SOURCE_DIR) / "tests/e2e/programs";

std::vector<std::string> program_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kProgramFolder))
    if (entry.path().extension() == ".zyl")
      names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ProgramSuite : public testing::TestWithParam<std::string> {};

void check_compile(const std::vector<std::string>& fields, const std::string& result) {
  ASSERT_GE(fields.size(), 2u);
  if (fields[1] == "ok") {
    EXPECT_NE(result.find("=== START ===\n"), std::string::npos) << result;
    return;
  }
  ASSERT_EQ(fields[1], "errors");
  ASSERT_GE(fields.size(), 3u);
  EXPECT_EQ(result.rfind("Compilation errors: " + fields[2] + "\n\n", 0), 0u) << result;
  for (std::size_t i = 3; i < fields.size(); ++i)
    EXPECT_NE(result.find(fields[i]), std::string::npos) << "missing: " << fields[i] << "\nin: " << result;
}

void check_call(e2e::Host& host, const std::vector<std::string>& fields, int line) {
  const auto arrow = std::find_if(fields.begin(), fields.end(), [](const std::string& f) { return f == "=>" || f == "~>"; });
  ASSERT_NE(arrow, fields.end()) << "line " << line << ": no => or ~>";
  ASSERT_EQ(fields.end() - arrow, 3) << "line " << line << ": => TYPE RESULT";
  fmx::DataVect args;
  for (auto field = fields.begin() + 1; field != arrow; ++field)
    args.push_back(fmhost::parse_argument(*field));
  const fmhost::CallOutcome outcome = host.simulator().call(fields[0], args);
  ASSERT_EQ(outcome.status, fmhost::CallStatus::kCalled) << "line " << line << ": " << fields[0];
  EXPECT_EQ(outcome.code, 0) << "line " << line;
  EXPECT_EQ(fmhost::result_type_name(outcome.result), arrow[1]) << "line " << line;
  const std::string got = fmhost::result_text(outcome.result);
  if (*arrow == "=>")
    EXPECT_EQ(got, arrow[2]) << "line " << line;
  else
    EXPECT_NE(got.find(arrow[2]), std::string::npos) << "line " << line << ": " << got;
}

TEST_P(ProgramSuite, CompilesAndAnswersAsExpected) {
  const e2e::ScratchHome home;
  e2e::Host host;
  const std::string source = test_support::read_file(kProgramFolder / (GetParam() + ".zyl"));
  std::istringstream expectations(test_support::read_file(kProgramFolder / (GetParam() + ".expect")));
  std::string line;
  int number = 0;
  bool compiled = false;
  while (std::getline(expectations, line)) {
    ++number;
    const std::vector<std::string> fields = fmhost::script_line_fields(line);
    if (fields.empty())
      continue;
    SCOPED_TRACE(GetParam() + ".expect:" + std::to_string(number));
    if (fields[0] == "compile") {
      check_compile(fields, host.text("ZYL_CompileText", {source}));
      host.take_console();
      compiled = true;
      continue;
    }
    ASSERT_TRUE(compiled) << "the first step is the compile";
    check_call(host, fields, number);
  }
  EXPECT_TRUE(compiled) << "no steps";
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramSuite, testing::ValuesIn(program_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
