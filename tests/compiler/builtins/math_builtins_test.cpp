// Built-ins that compute with numbers.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// Tables pair a numeric call with the instructions it must compile to, the type its result has in
// the enclosing expression and, for a faulty call, the exact messages. Arguments are loaded first,
// left to right, and the instruction of the built-in follows. A wrong type or count adds a message
// but keeps the instruction and the result type. The last test reads the listing on the console
// instead of the instructions.
TEST(MathBuiltins, MinimumAndMaximumTypes) {
  // MIN and MAX carry the argument count and then the result type, so min_(1, 2.5) gives MIN 2 5,
  // two values and DOUBLE. A string or boolean argument makes the result DOUBLE, a date and
  // timestamp beside an int give LONG, and an empty list gives INT.
  expectCalls({
      {"max_(1, 2, 3)", "LDINT 1, LDINT 2, LDINT 3, MAX 3 1", TYPE_INT},
      {"max_(1, l)", "LDINT 1, LDVARL 1, MAX 2 2", TYPE_LONG},
      {"min_(1, 2.5)", "LDINT 1, LDNUM 0, MIN 2 5", TYPE_DOUBLE},
      {"min_(\"a\", 1)", "LDSTR 0, LDINT 1, MIN 2 5", TYPE_DOUBLE},
      {"max_(i, dt, ts)", "LDVARL 0, LDVARL 5, LDVARL 7, MAX 3 2", TYPE_LONG},
      {"max_(l, b)", "LDVARL 1, LDVARL 4, MAX 2 5", TYPE_DOUBLE},
      {"min_()", "MIN 0 1", TYPE_INT},
  });
}

TEST(MathBuiltins, OneArgument) {
  // abs and floor keep the type of their argument, so floor(i) is INT and floor(d) is DOUBLE. The
  // literal true loads as LDINT 1 1, whose second operand sets it apart from the integer 1, which
  // is how sin can reject it as BOOL.
  expectCalls({
      {"sqrt(2)", "LDINT 2, SQRT", TYPE_DOUBLE},
      {"abs(l)", "LDVARL 1, ABS", TYPE_LONG},
      {"abs(d)", "LDVARL 2, ABS", TYPE_DOUBLE},
      {"abs(\"a\")", "LDSTR 0, ABS", TYPE_STRING, {"'abs' with wrong datatype, STRING"}},
      {"floor(d)", "LDVARL 2, FLOOR", TYPE_DOUBLE},
      {"floor(i)", "LDVARL 0, FLOOR", TYPE_INT},
      {"fact(5)", "LDINT 5, FACT", TYPE_LONG},
      {"log10(100)", "LDINT 100, LOG", TYPE_DOUBLE},
      {"logln(100)", "LDINT 100, LN", TYPE_DOUBLE},
      {"cos(d)", "LDVARL 2, COS", TYPE_DOUBLE},
      {"tan(d)", "LDVARL 2, TAN", TYPE_DOUBLE},
      {"asin(d)", "LDVARL 2, aSin", TYPE_DOUBLE},
      {"acos(d)", "LDVARL 2, aCos", TYPE_DOUBLE},
      {"atan(d)", "LDVARL 2, aTan", TYPE_DOUBLE},
      {"sin(true)", "LDINT 1 1, SIN", TYPE_DOUBLE, {"'sin' with wrong datatype, BOOL"}},
      {"sin(dt)", "LDVARL 5, SIN", TYPE_DOUBLE, {"'sin' with wrong datatype, DATE"}},
  });
}

TEST(MathBuiltins, TwoArguments) {
  // The result type of mod is INT even when an operand is 7.5.
  expectCalls({
      {"mod(7.5, 2)", "LDNUM 0, LDINT 2, MOD", TYPE_INT},
      {"round(2.345, 2)", "LDNUM 0, LDINT 2, ROUND", TYPE_DOUBLE},
      {"atan2(1, d)", "LDINT 1, LDVARL 2, ATAN2", TYPE_DOUBLE},
      // mod and round name the first argument's type, whichever failed.
      {"mod(1, \"a\")", "LDINT 1, LDSTR 0, MOD", TYPE_INT, {"'mod' with wrong datatype, INTEGER"}},
      {"round(s, 2)", "LDVARL 3, LDINT 2, ROUND", TYPE_DOUBLE,
       {"'round' with wrong datatype, STRING"}},
      // atan2 checks each argument, the second first.
      {"atan2(\"a\", b)", "LDSTR 0, LDVARL 4, ATAN2", TYPE_DOUBLE,
       {"'atan2' with wrong datatype, BOOL", "'atan2' with wrong datatype, STRING"}},
  });
}

TEST(MathBuiltins, WrongCountStillEmits) {
  // Surplus arguments stay loaded and absent ones are not filled in.
  expectCalls({
      {"sin(1, 2)", "LDINT 1, LDINT 2, SIN", TYPE_DOUBLE,
       {"'sin' Wrong number of parameters: Required: 1 given: 2"}},
      {"mod(3)", "LDINT 3, MOD", TYPE_INT,
       {"'mod' Wrong number of parameters: Required: 2 given: 1"}},
  });
}

TEST(MathBuiltins, ListingComments) {
  const CallOutcome max = compileCall("max_(1, 2.5)", 1);
  EXPECT_NE(max.console.find("// MAX n=2 -> DOUBLE"), std::string::npos) << max.console;
  const CallOutcome log = compileCall("logln(2)", 1);
  EXPECT_NE(log.console.find("// logLN"), std::string::npos) << log.console;
  const CallOutcome round = compileCall("round(1.5, 0)", 1);
  EXPECT_NE(round.console.find("// ROUND p2 p1"), std::string::npos) << round.console;
}

} // namespace
