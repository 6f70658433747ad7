// Packages, functions, parameters, the declaration pre-pass and declarations.
#include "compile_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(PackageCompile, PackageStatementAndGlobals) {
  const CompileResult result = compileSource(
      "package Demo \"A demo package\";\nint counter, total;\nstring name;\ntimestamp seen;\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  ASSERT_TRUE(result.product);
  // The name is stored in lower case, the description as written.
  EXPECT_EQ(result.product->name, "demo");
  EXPECT_EQ(result.product->info, "A demo package");
  ASSERT_EQ(result.product->globals.size(), 4u);
  const std::pair<const char*, var_types> expected[] = {
      {"counter", TYPE_INT}, {"total", TYPE_INT}, {"name", TYPE_STRING}, {"seen", TYPE_TIMESTAMP}};
  // Indexes follow the order of declaration across all types, starting at 0.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(result.product->globals[i].name, expected[i].first);
    EXPECT_EQ(result.product->globals[i].type, expected[i].second);
    EXPECT_EQ(result.product->globals[i].index, static_cast<std::int16_t>(i));
  }
  EXPECT_EQ(result.code, std::vector<std::int16_t>{500}); // THROW at address 0
}

TEST(PackageCompile, SourceWithoutPackageStatement) {
  const CompileResult result = compileSource("int a;\n");
  ASSERT_TRUE(result.product);
  EXPECT_EQ(result.product->name, "STD");
  EXPECT_EQ(result.product->info, "Nameless package");
  EXPECT_EQ(result.errors, 0);
}

// The second operand of ENTER is the parameter count, and each parameter is declared and then
// filled by LDPARX. An array takes DECLP, with 9 for array and 3 for its string elements. The
// loc170@ texts give function, name, slot and type: b is slot 1, type 9.
TEST(PackageCompile, ParametersFollowTheFrameShape) {
  const CompileResult result = compileSource("function f(int a, array string b)\nend\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  EXPECT_EQ(result.disassembly, "ENTER 0 2, DECL 0 1, LDPARX 0, DECLP 1 9 3, LDPARX 1, RETURN");
  ASSERT_TRUE(result.product);
  const label& f = result.product->labels.at(0);
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.entry_pc, 1);
  EXPECT_EQ(f.param_count, 2);
  EXPECT_EQ(f.param_types, (std::vector<var_types>{TYPE_INT, TYPE_ARRAY}));
  EXPECT_EQ(f.param_names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(result.product->string_literals,
            (std::vector<std::string>{"f", "loc170@/f/a/0/1\n", "loc170@/f/b/1/9\n"}));
}

// Locals are declared and zeroed at the start of the frame, wherever they stand in the body, so p,
// s, i and j get slots 0 to 3. The initial value of i is stored later, at its own statement, as
// LDINT 5, STOREL 2.
TEST(PackageCompile, PrepassDeclaresLocalsAfterTheParameters) {
  const CompileResult result =
      compileSource("function g(int p)\n  string s; int i = 5, j;\n  j = i;\nend\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  EXPECT_EQ(result.disassembly,
            "ENTER 0 1, DECL 0 1, LDPARX 0, DECL 1 3, STOZL 1, DECL 2 1, STOZL 2, DECL 3 1, "
            "STOZL 3, LDINT 5, STOREL 2, LDVARL 2, STOREL 3, RETURN");
}

// Declaring a local named like the function makes its type the return type, which is why the sum
// uses ADD_FI. A call that stands alone must drop its result with POP 1, or the value would stay
// on the stack.
TEST(PackageCompile, ReturnTypeDeclarationsAndCalls) {
  const CompileResult result = compileSource(
      "function total(int a)\n  double total;\nend\n"
      "function user()\n  double d;\n  d = total(2) + 1;\n  total(3);\nend\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  ASSERT_TRUE(result.product);
  EXPECT_EQ(result.product->labels.at(0).return_type, TYPE_DOUBLE);
  EXPECT_TRUE(result.product->labels.at(0).has_return_value);
  EXPECT_NE(result.disassembly.find("LDINT 2, CALL 1 1, LDINT 1, ADD_FI, STOREL 0, LDINT 3, "
                                    "CALL 1 1, POP 1, RETURN"),
            std::string::npos)
      << result.disassembly;
}

// v, j and n are slots 0, 1 and 2. The second operand of STARRVAL tells the kind of store: 4
// appends one value, 6 appends as many as the third operand says, 2 stores under an index or key
// pushed before the value. Assigning to $Total pushes the value, then the name, and EVAL 2 takes
// both.
TEST(PackageCompile, DeclarationsAndAssignments) {
  const CompileResult result = compileSource(
      "function f()\n"
      "  array int v = {1, 2, 3};\n"
      "  json j;\n"
      "  int n = 1;\n"
      "  v[] = 4;\n"
      "  v[] = {5, 6};\n"
      "  v[n] = 7;\n"
      "  j[\"a\"] = 5;\n"
      "  $Total = n;\n"
      "  n++;\n"
      "  n -= 2;\n"
      "end\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  EXPECT_EQ(result.disassembly,
            "ENTER 0 0, DECL 0 9 1, STOZL 0, DECL 1 11, STOZL 1, DECL 2 1, STOZL 2, "
            "LDINT 1, LDINT 2, LDINT 3, STOREL 0 3, "
            "LDINT 1, STOREL 2, "
            "LDINT 4, STARRVAL 0 4, "
            "LDINT 5, LDINT 6, STARRVAL 0 6 2, "
            "LDVARL 2, LDINT 7, STARRVAL 0 2, "
            "LDSTR 1, LDINT 5, STARRVAL 1 2 2, "
            "LDVARL 2, LDSTR 2, EVAL 2, "
            "LDVARL 2, ADDC 1, STOREL 2, "
            "LDVARL 2, LDINT 2, SUB_II, STOREL 2, RETURN");
}

// The seconds are added to the stored long directly with ADD_LL; the ADDD that `dt + 1` compiles
// to does not appear.
TEST(PackageCompile, CompoundAssignmentOfSecondsToDates) {
  const CompileResult result = compileSource(
      "function f(long secs)\n  date d;\n  timestamp ts;\n  d += secs;\n  ts -= secs;\nend\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  EXPECT_NE(result.disassembly.find("LDVARL 1, LDVARL 0, ADD_LL, STOREL 1, "
                                    "LDVARL 2, LDVARL 0, SUB_LL, STOREL 2, RETURN"),
            std::string::npos)
      << result.disassembly;
}

// The scan for declarations must not stop at the quoted word, or i would get no slot; DECL 1 1
// shows that it was found.
TEST(PackageCompile, QuotedEndIsAPlainText) {
  const CompileResult result = compileSource(
      "function f()\n  string s;\n  s = \"end\";\n  int i;\n  i = 1;\nend\n");
  EXPECT_EQ(result.errors, 0) << result.console;
  EXPECT_NE(result.disassembly.find("DECL 1 1"), std::string::npos) << result.disassembly;
}

// The first compile fills the tables that the second must find empty. 70000 is there because it is
// too large for LDINT and goes to the number pool, which 12345 alone would not do.
TEST(PackageCompile, EachCompileStartsClean) {
  compileSource("package one;\nint a;\nfunction f()\n  int i;\n  i = 12345 + 70000;\nend\n");
  const CompileResult second = compileSource("package two;\nfunction g()\nend\n");
  ASSERT_TRUE(second.product);
  EXPECT_TRUE(second.product->globals.empty());
  EXPECT_TRUE(second.product->number_literals.empty());
  EXPECT_EQ(second.product->string_literals, std::vector<std::string>{"g"});
  EXPECT_EQ(second.product->labels.size(), 1u);
  EXPECT_EQ(second.disassembly, "ENTER 0 0, RETURN");
}

// ENTER is printed before the parameter count is known, so it shows -1. It stands at address 1
// with its operands at 2 and 3, so the later patch writes the count 1 to address 3.
TEST(PackageCompile, ListingAtDebugLevelOne) {
  const CompileResult result = compileSource("function f(int a)\nend\n", {1});
  ASSERT_EQ(result.errors, 0);
  const std::string first_line = "Deb level is: 1\n\n(SP:-1) 0:         THROW          // THROW - In "
                                 "case some jumps to 0, we throw an exception";
  EXPECT_EQ(result.console.substr(0, first_line.size()), first_line);
  EXPECT_NE(result.console.find("\n(SP:-1) 1:         ENTER 0 -1          // f"), std::string::npos)
      << result.console;
  EXPECT_NE(result.console.find("\nPATCHED 3 to 1"), std::string::npos);
  EXPECT_NE(result.console.find("\n// 1: function f(int a)"), std::string::npos);
  EXPECT_NE(result.console.find("\n ===================== STRING LITERALS ======================== \n0: f\n"),
            std::string::npos);
}

} // namespace
