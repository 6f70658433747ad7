// Expressions compiled from source: precedence, promotion, concatenation, date and
// time arithmetic, comparisons, "%^", the inline conditional, constants and literals.
#include "compile_fixture.h"

#include <gtest/gtest.h>

namespace {

// Parameters 0..7 of every case; the assigned local x is slot 8.
constexpr const char* kHeader =
    "function f(int i, long l, double d, string s, bool b, date dt, time t, timestamp ts)\n";

// The target type also decides how code ends: `1 + 2 * 3` stored in a string needs a closing I2A,
// a comparison stored in a bool needs nothing.
struct ExpressionCase {
  const char* expression;
  const char* target; // type word of x
  const char* code;   // instructions between x's STOZL and its STOREL
  const char* first_number = nullptr; // number pool entry 0, when it matters
};

// The code of `x = expression;` alone.
std::string expressionCode(const CompileResult& result) {
  const std::string& all = result.disassembly;
  const std::string start = "STOZL 8, ";
  const std::size_t from = all.find(start);
  const std::size_t to = all.rfind(", STOREL 8");
  // An empty expression is caught too: in "STOZL 8, STOREL 8" the end marker starts 7 characters
  // after from, less than the 9 of the start marker, and the unsigned length below would wrap
  // around.
  if (from == std::string::npos || to == std::string::npos || to < from + start.size())
    return "<unexpected code: " + all + ">";
  return all.substr(from + start.size(), to - from - start.size());
}

void expectExpressions(const std::vector<ExpressionCase>& cases) {
  for (const ExpressionCase& c : cases) {
    const std::string source = std::string(kHeader) + "  " + c.target + " x;\n  x = " +
                               c.expression + ";\nend\n";
    // Each row is a compile of its own, so LDNUM 0 is the first number of that expression.
    const CompileResult result = compileSource(source);
    EXPECT_EQ(result.errors, 0) << c.expression << "\n" << result.console;
    EXPECT_EQ(expressionCode(result), c.code) << c.expression;
    if (c.first_number != nullptr && result.product) {
      // Indexing an empty pool would be undefined. A failed ASSERT returns from this helper, so
      // the later rows are not run.
      ASSERT_FALSE(result.product->number_literals.empty()) << c.expression;
      EXPECT_EQ(result.product->number_literals[0], c.first_number) << c.expression;
    }
  }
}

// Powers group from the left like the other operators: `2 ^ 3 ^ 2` is (2 ^ 3) ^ 2 = 64, not 2 ^ 9
// = 512. A left operand that needs a conversion lies under the right one, so POP 1 sets the right
// aside, I2L converts the left and PUSH 1 restores the right. CMP_LE is the code for `<`.
TEST(Expressions, PrecedenceAndAssociativity) {
  expectExpressions({
      {"1 + 2 * 3", "string", "LDINT 1, LDINT 2, LDINT 3, MUL_II, ADD_II, I2A"},
      {"(1 + 2) * 3", "string", "LDINT 1, LDINT 2, ADD_II, LDINT 3, MUL_II, I2A"},
      {"[1 + 2] * {3}", "string", "LDINT 1, LDINT 2, ADD_II, LDINT 3, MUL_II, I2A"},
      {"i - l - d", "string", "LDVARL 0, LDVARL 1, SUB_IL, LDVARL 2, SUB_LF, F2A"},
      {"2 ^ 3 ^ 2", "string", "LDINT 2, LDINT 3, XupY, LDINT 2, XupY, F2A"},
      {"i < l && d >= 2", "bool",
       "LDVARL 0, LDVARL 1, POP 1, I2L, PUSH 1, CMP_LE, LDVARL 2, LDINT 2, I2F, CMP_GEQ, AND"},
      {"b || i == 1", "bool", "LDVARL 4, LDVARL 0, LDINT 1, CMP_EQ, OR"},
      // && binds tighter than ||, on either side.
      {"1 == 1 || 1 == 1 && 1 == 2", "bool",
       "LDINT 1, LDINT 1, CMP_EQ, LDINT 1, LDINT 1, CMP_EQ, LDINT 1, LDINT 2, CMP_EQ, AND, OR"},
      {"b && i == 1 || b", "bool", "LDVARL 4, LDVARL 0, LDINT 1, CMP_EQ, AND, LDVARL 4, OR"},
  });
}

// LDINT carries 32767, but 32768 becomes a long in the number pool. A minus sign multiplies by a
// pooled -1, so `-32768` pools 32768 first and stays a long. `a %^ b` raises a to b / 100: `2 %^
// 50` is 2 ^ 0.5, about 1.41.
TEST(Expressions, NumbersAndPromotion) {
  expectExpressions({
      {"7 / 2", "string", "LDINT 7, LDINT 2, DIV_II, F2A"},
      {"32767 + 32768", "string", "LDINT 32767, LDNUM 0, ADD_IL, L2A", "32768"},
      {"1.5 * i", "string", "LDNUM 0, LDVARL 0, MUL_FI, F2A", "1.5"},
      {"l * d / i", "string", "LDVARL 1, LDVARL 2, MUL_LF, LDVARL 0, DIV_FI, F2A"},
      {"-5", "string", "LDINT 5, LDNUM 0, MUL_II, I2A", "-1"},
      {"-32768", "string", "LDNUM 0, LDNUM 1, MUL_LI, L2A", "32768"},
      {"! 5", "int", "LDINT 5, LDNUM 0, MUL_II", "-1"},
      {"!b", "bool", "LDVARL 4, INVERSE"},
      {"-true", "bool", "LDINT 1 1, INVERSE"},
      {"2 %^ 50", "string", "LDINT 2, LDINT 50, LDNUM 0, DIV_IF, XupY, F2A", "100.0"},
      {"2.0 %^ 50", "double", "LDNUM 0, LDINT 50, LDNUM 1, DIV_IF, XupY", "2.0"},
  });
}

// A number beside a text becomes text first, so `s != 1` compares texts. In `5 + s` the number
// lies below the text, hence the POP and PUSH around I2A.
TEST(Expressions, TextOperators) {
  expectExpressions({
      {"s + 5", "string", "LDVARL 3, LDINT 5, I2A, CONC"},
      {"5 + s", "string", "LDINT 5, LDVARL 3, POP 1, I2A, PUSH 1, CONC"},
      {"s + d + dt", "string", "LDVARL 3, LDVARL 2, F2A, CONC, LDVARL 5, D2A, CONC"},
      {"s * 3", "string", "LDVARL 3, LDINT 3, REPEAT_STR"},
      {"s != 1", "bool", "LDVARL 3, LDINT 1, I2A, CMP_NEQ"},
      {"i \xE2\x89\xA0 1", "bool", "LDVARL 0, LDINT 1, CMP_NEQ"},
  });
}

// Subtracting an integer from a date adds its negative through ADDD. Sums of times run on longs,
// between TIMS and SECT, with F2L first if a double took part. The difference of two dates or two
// times stays a long.
TEST(Expressions, DateAndTimeArithmetic) {
  expectExpressions({
      {"dt + 1", "date", "LDVARL 5, LDINT 1, ADDD"},
      {"dt - i", "date", "LDVARL 5, LDVARL 0, LDINT -1, MUL_II, ADDD"},
      {"dt - dt", "long", "LDVARL 5, LDVARL 5, POP 1, DATED, PUSH 1, DATED, SUB_LL"},
      {"t + t", "time", "LDVARL 6, LDVARL 6, POP 1, TIMS, PUSH 1, TIMS, ADD_LL, SECT"},
      {"t - 60", "time", "LDVARL 6, LDINT 60, POP 1, TIMS, PUSH 1, SUB_LI, SECT"},
      {"t + 1.5", "time", "LDVARL 6, LDNUM 0, POP 1, TIMS, PUSH 1, ADD_LF, F2L, SECT"},
      {"t - t", "long", "LDVARL 6, LDVARL 6, POP 1, TIMS, PUSH 1, TIMS, SUB_LL"},
      {"t + dt", "timestamp", "LDVARL 6, LDVARL 5, POP 1, T2L, PUSH 1, ADD_LL"},
      {"dt + t", "timestamp", "LDVARL 5, LDVARL 6, T2L, ADD_LL"},
      {"ts + 1.5", "timestamp", "LDVARL 7, LDNUM 0, ADD_LF, F2L"},
      {"dt == i", "bool", "LDVARL 5, LDVARL 0, I2L, CMP_EQ"},
      {"d > dt", "bool", "LDVARL 2, LDVARL 5, L2F, CMP_GE"},
  });
}

// SKP_One steps over the jump when the condition holds. In the first row LDVARL takes 49 and 50,
// SKP_One 51, JMP 52 and 53, LDINT 54 and 55, JMP 56 and 57, so the other branch starts at 58 and
// the end is 60.
TEST(Expressions, InlineConditional) {
  // Prefix: THROW, ENTER (3 words), 8 parameters of 5 words, DECL and STOZL of x:
  // the expression starts at address 49.
  expectExpressions({
      {"b ? 1 : 2", "int", "LDVARL 4, SKP_One, JMP 58, LDINT 1, JMP 60, LDINT 2"},
      {"(i > 1 ? s : \"n\") + \"!\"", "string",
       "LDVARL 0, LDINT 1, CMP_GE, SKP_One, JMP 61, LDVARL 3, JMP 63, LDSTR 1, LDSTR 2, CONC"},
  });
}

// Constants such as pi become pool numbers at compile time, while islinux becomes a FILEINFO that
// is answered at run time. Date literals pool seconds since 1970 in UTC: 1709251200 plus 5400 for
// 01:30 gives 1709256600. The second operand of LDDATETIME is the value type, such as 8 for a
// timestamp.
TEST(Expressions, ConstantsAndLiterals) {
  expectExpressions({
      {"pi * 2", "string", "LDNUM 0, LDINT 2, MUL_FI, F2A", "3.141592654"},
      {"sha256", "int", "LDNUM 0", "2"},
      {"linetype_dashdot", "string", "LDSTR 1"},
      {"true", "bool", "LDINT 1 1"},
      {"false", "bool", "LDINT 0 1"},
      {"islinux", "bool", "FILEINFO 302 0"},
      {"appversion", "string", "FILEINFO 304 0"},
      {"pluginversion", "string", "FILEINFO 305 0"},
      {"last_error", "string", "LASTERROR"},
      {"http_status_code", "int", "HTTPSTATUS"},
      {"!2024-03-01!", "date", "LDDATETIME 0 6", "1709251200"},
      {"!01:30:00!", "time", "LDDATETIME 0 7", "5400"},
      {"!2024-03-01T01:30:00!", "timestamp", "LDDATETIME 0 8", "1709256600"},
      {"$Total", "string", "LDSTR 1, EVAL"},
      {"Orders::Total", "string", "LDSTR 1, EVAL"},
      {"\"\"", "string", "LDSTR 1"},
  });
}

TEST(Expressions, PoolsKeepFirstEntries) {
  const CompileResult result = compileSource(std::string(kHeader) +
                                             "  string x;\n  x = \"a\" + \"b\" + \"a\" + \"f\";\nend\n");
  ASSERT_TRUE(result.product);
  // The function name is appended first; the literal "f" finds it.
  const std::vector<std::string> expected_start = {"f", "a", "b"};
  ASSERT_GE(result.product->string_literals.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(result.product->string_literals.begin(),
                                     result.product->string_literals.begin() + 3),
            expected_start);
  EXPECT_NE(result.disassembly.find("LDSTR 1, LDSTR 2, CONC, LDSTR 1, CONC, LDSTR 0, CONC"),
            std::string::npos)
      << result.disassembly;
}

} // namespace
