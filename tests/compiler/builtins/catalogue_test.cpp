// The catalogue's dispatch: argument collection, unknown names and the shared checks.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "compiler/builtins_catalogue.h"
#include "compiler/compiler_state.h"
#include "core/consolle.h"
#include "core/value_types.h"

namespace {

TEST(Catalogue, ArgumentCollection) {
  expectCalls({
      // A comma before the closing parenthesis counts nothing.
      {"sqrt(2,)", "LDINT 2, SQRT", TYPE_DOUBLE},
      // An argument ended by anything else is the last one (the harness ends the
      // expression with ";").
      {"sqrt(2", "LDINT 2, SQRT", TYPE_DOUBLE,
       {"';' Wrong termination of calculation in parameter list"}},
      // Arguments are whole expressions, built-ins nest.
      {"sqrt(abs(i) * 2)", "LDVARL 0, ABS, LDINT 2, MUL_II, SQRT", TYPE_DOUBLE},
  });
}

TEST(Catalogue, AtMostFortyOneArguments) {
  std::string call = "max_(1";
  for (int i = 2; i <= 42; ++i)
    call += ", 1";
  call += ")";
  const CallOutcome outcome = compileCall(call);
  EXPECT_NE(outcome.code.find("MAX 41 1"), std::string::npos) << outcome.code;
  EXPECT_EQ(outcome.types.size(), 1u);
}

TEST(Catalogue, NameWithoutBranch) {
  // The arguments are compiled, then the name is reported; no type is left.
  expectCalls({
      {"patterncount(\"a\", \"b\")", "LDSTR 0, LDSTR 1", -1, {"Function not defined - misspelled ?"}},
  });
}

TEST(Catalogue, MessagesAreReportedAtTheCallsToken) {
  // Arguments present: the opening parenthesis; an empty list: the closing one.
  const CallOutcome with_arguments = compileCall("  sin(\"a\")");
  EXPECT_NE(with_arguments.console.find(">At Line number 1 Position: 5"), std::string::npos)
      << with_arguments.console;
  const CallOutcome empty = compileCall("sin( )");
  EXPECT_NE(empty.console.find(">At Line number 1 Position: 5"), std::string::npos)
      << empty.console;
}

TEST(Catalogue, SharedChecks) {
  consolle_clear();
  compiler::error_counter = 0;
  toc at;
  at.text = "(";
  checkRequiredNoPar(at, "f", 2, 2);
  checkRequiredNoPar(at, "f", 1, 3, 3);
  _typecheck(at, TYPE_STRING, TYPE_STRING);
  _typecheck2(at, TYPE_CONTAINER, TYPE_STRING, TYPE_CONTAINER);
  EXPECT_EQ(compiler::error_counter, 0);
  EXPECT_EQ(consolle_take(), "");

  checkRequiredNoPar(at, "f", 2, 3);
  checkRequiredNoPar(at, "g", 1, 3, 0);
  _typecheck(at, TYPE_JSONREF, TYPE_INT);
  _typecheck2(at, TYPE_BOOL, TYPE_STRING, TYPE_CONTAINER);
  EXPECT_EQ(compiler::error_counter, 4);
  const std::string console = consolle_take();
  for (const char* message : {"'f' Wrong number of parameters: Required: 2 given: 3",
                              "'g' Wrong number of parameters: Required: 1-3 given: 0",
                              "Expected parameter to be INTEGER, is: JSONref",
                              "Expected parameter to be STRING or CONTAINER, is: BOOL"})
    EXPECT_NE(console.find(message), std::string::npos) << message << "\n" << console;
}

} // namespace
