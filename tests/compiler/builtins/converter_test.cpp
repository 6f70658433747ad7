// Unit converters.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "compiler/builtins_converters.h"
#include "compiler/compiler_state.h"
#include "compiler/word_tables.h"
#include "core/value_types.h"

namespace {

// LDNUM operands are positions in the compiler's table of number texts, numbered in the order the
// steps use them. The first step's suffix follows the argument, with MUL_IF for an int, DIV_LF for
// a long and MUL_FF for a double. Its result is a double, so later steps end in _FF.
TEST(Converters, CodeShapes) {
  expectCalls({
      {"in2cm(d)", "LDVARL 2, LDNUM 0, MUL_FF", TYPE_DOUBLE},
      {"cm2in(254)", "LDINT 254, LDNUM 0, DIV_IF", TYPE_DOUBLE},
      {"kg2lb(l)", "LDVARL 1, LDNUM 0, DIV_LF", TYPE_DOUBLE},
      {"g2carat(1)", "LDINT 1, LDNUM 0, MUL_IF", TYPE_DOUBLE},
      {"carat2g(1)", "LDINT 1, LDNUM 0, DIV_IF", TYPE_DOUBLE},
      {"c2f(i)", "LDVARL 0, LDNUM 0, MUL_IF, LDNUM 1, DIV_FF, LDNUM 2, ADD_FF", TYPE_DOUBLE},
      {"f2c(d)", "LDVARL 2, LDNUM 0, SUB_FF, LDNUM 1, MUL_FF, LDNUM 2, DIV_FF", TYPE_DOUBLE},
      // Without brackets the argument is the expression that follows.
      {"in2cm d", "LDVARL 2, LDNUM 0, MUL_FF", TYPE_DOUBLE,
       {"'in2cm' Wrong termination of calculation in parameter list"}},
  });
}

// This calls compileCall directly because a CallCase row can name only one remaining type, and
// here two remain.
TEST(Converters, SeveralArgumentsConvertTheLast) {
  // Every argument is compiled and stays; the last one is converted.
  const CallOutcome outcome = compileCall("in2cm(i, d)");
  EXPECT_EQ(outcome.code, "LDVARL 0, LDVARL 2, LDNUM 0, MUL_FF");
  EXPECT_EQ(outcome.types, (std::vector<int>{TYPE_INT, TYPE_DOUBLE}));
  EXPECT_TRUE(outcome.messages.empty());
}

TEST(Converters, ConstantsAsNumberTexts) {
  compileCall("c2f(1)");
  // The texts stand in LDNUM order, so c2f(100) means 100 * 9.0 = 900, / 5.0 = 180, + 32.0 = 212.
  EXPECT_EQ(compiler::number_literals, (std::vector<std::string>{"9.0", "5.0", "32.0"}));
  compileCall("c2k(k2c(1))");
  // Both converters use 273.15 and share one entry. The texts of the c2f call are gone, as each
  // compile starts its own table.
  EXPECT_EQ(compiler::number_literals, std::vector<std::string>{"273.15"});
  compileCall("M2Angstrom(1)");
  EXPECT_EQ(compiler::number_literals, std::vector<std::string>{"1.0E-10"});
}

TEST(Converters, EveryConverterWordHasSteps) {
  for (const std::string& word : value_converters)
    EXPECT_NE(findConverter(word), nullptr) << word;
}

} // namespace
