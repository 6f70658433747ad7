// Macro definitions and calls: expansion, argument stores and diagnostics.
#include "statement_fixture.h"

#include <gtest/gtest.h>

namespace {

// A macro call emits no CALL: the arguments are stored in the macro's parameter slots and the body
// is compiled again in place. The slots are declared once, so both calls write to locals 1 and 2,
// and the second overwrites what the first left.
TEST(Macros, CallsStoreArgumentsAndExpandTheBody) {
  // s is local 0; add's parameters a and b become locals 1 and 2 at the definition.
  const CompileResult result = compileSource(
      "function f()\n  double s;\n"
      "  macro add(int a, int b) s = a + b; endmacro\n"
      "  add(1, 2.5);\n  add(3, 4);\nend\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  EXPECT_EQ(result.disassembly,
            "ENTER 0 0, DECL 0 5, STOZL 0, DECL 1 1, STOZL 1, DECL 2 1, STOZL 2, "
            "LDINT 1, STOREL 1, LDNUM 0, STOREL 2, LDVARL 1, LDVARL 2, ADD_II, STOREL 0, "
            "LDINT 3, STOREL 1, LDINT 4, STOREL 2, LDVARL 1, LDVARL 2, ADD_II, STOREL 0, RETURN");
  // Every expansion tells the console which token follows the inserted placeholder.
  EXPECT_NE(result.console.find("Next token after insert: s\n"), std::string::npos) << result.console;
}

// The words endmacro and end inside quotes must not close the body. Both expansions load the same
// LDSTR 1, since a repeated text keeps its first pool entry.
TEST(Macros, MacroWithoutParametersAndQuotedTexts) {
  const CompileResult result = compileSource(
      "function f()\n  int x;\n  macro m() x = x + 1; print \"endmacro end\"; endmacro\n"
      "  m(); m();\nend\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  EXPECT_EQ(result.disassembly,
            "ENTER 0 0, DECL 0 1, STOZL 0, "
            "LDVARL 0, LDINT 1, ADD_II, STOREL 0, LDSTR 1, PRINT, "
            "LDVARL 0, LDINT 1, ADD_II, STOREL 0, LDSTR 1, PRINT, RETURN");
}

TEST(Macros, PackageFunctionsComeBeforeMacros) {
  const CompileResult result = compileSource(
      "function g()\nend\nfunction f()\n  macro g() print 1; endmacro\n  g();\nend\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  // g is compiled first and starts at address 1, right after the THROW at 0; the second operand is
  // the argument count. The absence of PRINT shows that the macro's body was not expanded.
  EXPECT_NE(result.disassembly.find("CALL 1 0"), std::string::npos) << result.disassembly;
  EXPECT_EQ(result.disassembly.find("PRINT"), std::string::npos) << result.disassembly;
}

// Too few arguments are reported but the body is still expanded; a surplus argument or a wrong
// separator stops the call before that. Positions count from 0: in `  add(1; 2);` the semicolon is
// at 7. The last row's expected text stops before the name, because whether a or b meets the limit
// of 64 depends on how the levels are counted.
TEST(Macros, Diagnostics) {
  struct Case {
    const char* source;
    const char* diagnostic;
    bool expanded; // the body's PRINT was emitted
  } cases[] = {
      {"function f()\n  macro add(int a, int b) print a; endmacro\n  add(1);\nend\n",
       "Wrong number of arguments in macro call to 'add'. Got 1, expected 2\n>At Line number 3 Position: 2",
       true},
      {"function f()\n  macro add(int a, int b) print a; endmacro\n  add(1, 2, 3);\nend\n",
       "Too many parameters in macro call to 'add'\n>At Line number 3 Position: 2", false},
      {"function f()\n  macro add(int a) print a; endmacro\n  add(1; 2);\nend\n",
       "Expected ',' or ')' in macro call to 'add'\n>At Line number 3 Position: 7", false},
      {"function f()\n  macro m() print 1; endmacro\n  macro M() print 2; endmacro\nend\n",
       "Macro 'M' is already defined\n>At Line number 3 Position: 8", false},
      {"function f()\n  macro m print 1; endmacro\nend\n",
       "Macro definition 'm' is missing a parameter list. Use '()' if no parameters are needed.\n"
       ">At Line number 2 Position: 10",
       false},
      {"function f()\n  int a;\n  if (a) then macro m() print 1; endmacro endif\nend\n",
       "Macro definitions must appear at the top level of a function, not inside a conditional or loop "
       "structure. Found: 'm'\n>At Line number 3 Position: 14",
       true},
      {"function f()\n  macro m() print 1;\nend\n", "Missing 'endmacro' for macro: m\n>At Line number 3 Position: 0",
       false},
      {"function f()\n  macro m() m(); endmacro\n  m();\nend\n",
       "Macro expansion deeper than 64 levels (a macro that calls itself?): m\n>At Line number 2 Position: 12",
       false},
      {"function f()\n  macro a() b(); endmacro\n  macro b() a(); endmacro\n  a();\nend\n",
       "Macro expansion deeper than 64 levels (a macro that calls itself?): ", false},
  };
  for (const Case& c : cases) {
    const CompileResult result = compileSource(c.source);
    EXPECT_NE(result.console.find(std::string("FATAL ERROR: ") + c.diagnostic), std::string::npos)
        << c.source << result.console;
    EXPECT_EQ(result.disassembly.find("PRINT") != std::string::npos, c.expanded) << c.source;
    // Each of these errors withholds the product, even where code was emitted.
    EXPECT_FALSE(result.product);
  }
}

TEST(Macros, DefinitionWithoutEndmacroStillEndsTheFunction) {
  // The function's end is left to the function, so the next function compiles.
  const CompileResult result =
      compileSource("function f()\n  macro m() print 1;\nend\nfunction g()\n  print 2;\nend\n");
  // The single error is the missing endmacro; had the macro swallowed the end of f, g would no
  // longer start outside a function.
  EXPECT_EQ(result.errors, 1) << result.console;
}

} // namespace
