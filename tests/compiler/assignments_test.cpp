// The assignment forms in one table: each statement and the words it compiles to.
#include "statement_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(Assignments, WorkedExamples) {
  // Locals: s (string, 0), v (array int, 1), j (json, 2), p (string, 3).
  const char* declarations = "  string s;\n  array int v;\n  json j;\n  string p;\n";
  const struct {
    const char* statement;
    const char* code;
  } cases[] = {
      {"$Total = 5;", "LDINT 5, LDSTR 1, EVAL 2"},
      {"s += 5;", "LDVARL 0, LDINT 5, I2A, CONC, STOREL 0"},
      {"s += p + \"x\";", "LDVARL 0, LDVARL 3, LDSTR 1, CONC, CONC, STOREL 0"},
      {"s = s + p;", "LDVARL 0, LDVARL 3, CONC, STOREL 0"},
      {"v[] = {1, 2};", "LDINT 1, LDINT 2, STARRVAL 1 6 2"},
      {"v[] = 4;", "LDINT 4, STARRVAL 1 4"},
      {"j[p] = 5;", "LDVARL 3, LDINT 5, STARRVAL 2 2 2"},
  };
  for (const auto& c : cases) {
    int errors = 0;
    EXPECT_EQ(bodyCode(declarations, c.statement, &errors), c.code) << c.statement;
    EXPECT_EQ(errors, 0) << c.statement;
  }
  // The FileMaker name keeps its capitals.
  const CompileResult result = compileSource(std::string("function f()\n") + declarations + "$Total = 5;\nend\n");
  ASSERT_TRUE(result.product);
  EXPECT_EQ(result.product->string_literals.at(1), "$Total");
}

} // namespace
