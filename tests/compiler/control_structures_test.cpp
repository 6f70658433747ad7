// if/elseif/else, while, repeat, for, case and break: code shapes and diagnostics.
#include "statement_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlStructures, ForLoopWorkedExample) {
  // i is local 0, "1.5" takes number 0 so that the step "1" is number 1, and two
  // one-word statements put the loop at address 20.
  const CompileResult result = compileSource(
      "function f()\n  int i;\n  double d;\n  d = 1.5;\n  print_debugg; print_debugg;\n"
      "  for (i = 1, 10) print i; endfor\nend\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  EXPECT_EQ(addressed(result.code, 20),
            "20: LDINT 1, 22: STOREL 0, 24: LDVARL 0, 26: LDINT 10, 28: SKP_LEQ, 29: JMP 43, "
            "31: LDNUM 1, 33: LDVARL 0, 35: PRINT, 36: LDVARL 0, 38: ADD_II, 39: STOREL 0, "
            "41: JMP 24, 43: RETURN");
  ASSERT_TRUE(result.product);
  EXPECT_EQ(result.product->number_literals.at(1), "1");
}

struct ShapeCase {
  const char* declarations;
  const char* body;
  const char* code;
};

void expectShapes(const std::vector<ShapeCase>& cases) {
  for (const ShapeCase& c : cases) {
    int errors = 0;
    EXPECT_EQ(bodyCode(c.declarations, c.body, &errors), c.code) << c.body;
    EXPECT_EQ(errors, 0) << c.body;
  }
}

TEST(ControlStructures, CodeShapes) {
  // The body starts at 14, after ENTER and the DECL/STOZL of a (local 0) and b (local 1).
  const char* ints = "  int a;\n  int b;\n";
  expectShapes({
      // if (c) then B endif: c, SKP_One, JMP END, B.
      {ints, "if (a > 1) then b = 1; endif",
       "LDVARL 0, LDINT 1, CMP_GE, SKP_One, JMP 26, LDINT 1, STOREL 1"},
      // An empty body jumps to the word after the JMP.
      {ints, "if (a) then endif", "LDVARL 0, SKP_One, JMP 19"},
      // if/else: the false jump lands on B2, the end jump after B1.
      {ints, "if (a) then b = 1; else b = 2; endif",
       "LDVARL 0, SKP_One, JMP 25, LDINT 1, STOREL 1, JMP 29, LDINT 2, STOREL 1"},
      // if/elseif/else.
      {ints, "if (a) then b = 1; elseif (b) then b = 2; else b = 3; endif",
       "LDVARL 0, SKP_One, JMP 25, LDINT 1, STOREL 1, JMP 40, LDVARL 1, SKP_One, JMP 36, "
       "LDINT 2, STOREL 1, JMP 40, LDINT 3, STOREL 1"},
      // if/elseif without else: the last false jump goes to the end.
      {ints, "if (a) then b = 1; elseif (b) then b = 2; endif",
       "LDVARL 0, SKP_One, JMP 25, LDINT 1, STOREL 1, JMP 34, LDVARL 1, SKP_One, JMP 34, "
       "LDINT 2, STOREL 1"},
      // while: start: c, SKP_One, JMP END, body, JMP start.
      {ints, "while (a) a = 0; endwhile",
       "LDVARL 0, SKP_One, JMP 25, LDINT 0, STOREL 0, JMP 14"},
      // repeat: start: body, c, SKP_One, JMP start.
      {ints, "repeat a = 1; until (a)", "LDINT 1, STOREL 0, LDVARL 0, SKP_One, JMP 14"},
      // case with default.
      {ints, "case :(a == 1) b = 1; :(a == 2) b = 2; default b = 3; endcase",
       "LDVARL 0, LDINT 1, CMP_EQ, SKP_One, JMP 28, LDINT 1, STOREL 1, JMP 46, "
       "LDVARL 0, LDINT 2, CMP_EQ, SKP_One, JMP 42, LDINT 2, STOREL 1, JMP 46, "
       "LDINT 3, STOREL 1"},
      // One branch without default: no jump to endcase, the false jump lands after B1.
      {ints, "case :(a == 1) b = 1; endcase",
       "LDVARL 0, LDINT 1, CMP_EQ, SKP_One, JMP 26, LDINT 1, STOREL 1"},
      {ints, "case endcase", ""},
  });
}
} // namespace

namespace {

TEST(ControlStructures, ForLoopVariants) {
  // The body starts at 9, after ENTER and the DECL/STOZL of i (local 0); x is local 1.
  expectShapes({
      // A leading "-" on the step counts down; any other step counts up.
      {"  int i;\n", "for (i = 10, 1, -1) endfor",
       "LDINT 10, STOREL 0, LDVARL 0, LDINT 1, SKP_GEQ, JMP 32, LDINT 1, LDNUM 0, MUL_II, "
       "LDVARL 0, ADD_II, STOREL 0, JMP 13"},
      {"  int i;\n", "for (i = 10, 1, 0 - 1) endfor",
       "LDINT 10, STOREL 0, LDVARL 0, LDINT 1, SKP_LEQ, JMP 32, LDINT 0, LDINT 1, SUB_II, "
       "LDVARL 0, ADD_II, STOREL 0, JMP 13"},
      // A double control variable with the default int step adds with ADD_IF.
      {"  int i;\n  double x;\n", "for (x = 1, 2) endfor",
       "LDINT 1, STOREL 1, LDVARL 1, LDINT 2, SKP_LEQ, JMP 34, LDNUM 0, LDVARL 1, ADD_IF, "
       "STOREL 1, JMP 18"},
      // A break leaves from the body and lands on the POP of the step.
      {"  int i;\n", "for (i = 1, 3) break; endfor",
       "LDINT 1, STOREL 0, LDVARL 0, LDINT 3, SKP_LEQ, JMP 33, LDNUM 0, JMP 31, LDVARL 0, "
       "ADD_II, STOREL 0, JMP 13, POP 1"},
  });
}
} // namespace

namespace {

TEST(ControlStructures, BreaksLeaveTheInnermostLoopOrCase) {
  // a is local 0, i local 1; the body starts at 14.
  const char* declarations = "  int a;\n  int i;\n";
  expectShapes({
      // The break of the inner while leaves the while only: the for loop has no POP 1.
      {declarations, "for (i = 1, 2) while (a) break; endwhile endfor",
       "LDINT 1, STOREL 1, LDVARL 1, LDINT 2, SKP_LEQ, JMP 43, LDNUM 0, LDVARL 0, SKP_One, "
       "JMP 36, JMP 36, JMP 27, LDVARL 1, ADD_II, STOREL 1, JMP 18"},
      // A break before a nested for loop belongs to the while loop.
      {declarations, "while (a) break; for (i = 1, 2) endfor endwhile",
       "LDVARL 0, SKP_One, JMP 43, JMP 43, LDINT 1, STOREL 1, LDVARL 1, LDINT 2, SKP_LEQ, "
       "JMP 41, LDNUM 0, LDVARL 1, ADD_II, STOREL 1, JMP 25, JMP 14"},
      // A break in a case branch jumps past endcase; one inside an if belongs to the loop.
      {declarations, "case :(a == 1) break; endcase",
       "LDVARL 0, LDINT 1, CMP_EQ, SKP_One, JMP 24, JMP 24"},
      {declarations, "repeat if (a) then break; endif until (a)",
       "LDVARL 0, SKP_One, JMP 21, JMP 26, LDVARL 0, SKP_One, JMP 14"},
      // A break out of a TRY body ends the TRY statement before it jumps.
      {declarations, "while (a) try break; catch endtry endwhile",
       "LDVARL 0, SKP_One, JMP 31, TRY 27 28, ENDTRY, JMP 31, JMP 28, CATCH, ENDTRY, JMP 14"},
  });
}

struct DiagnosticCase {
  const char* body; // the statement on line 3, after "int a;" on line 2
  const char* severity;
  const char* diagnostic;
};

TEST(ControlStructures, Diagnostics) {
  const DiagnosticCase cases[] = {
      {"if (a) b = 1; endif", "FATAL ERROR", "Missing 'then' after if expression: b\n>At Line number 3 Position: 7"},
      {"if (a) then elseif (a) endif", "FATAL ERROR",
       "Missing 'then' after elseif expression: endif\n>At Line number 3 Position: 23"},
      {"if (a ; then endif", "FATAL ERROR", "Unexpected token in expression: ;\n>At Line number 3 Position: 6"},
      {"while (\"x\") endwhile", "WARNING", "While expression not resulting in bool type\n>At Line number 3 Position: 6"},
      {"for a = 1, 2) endfor", "FATAL ERROR",
       "FOR loops need parameter list in parenthesis, like: 'for (i = 1, 10, 2) do': a\n>At Line number 3 Position: 4"},
      {"for (5 = 1, 2) endfor", "FATAL ERROR",
       "FOR loops Control variable must be an identifier: 5\n>At Line number 3 Position: 5"},
      {"for (q = 1, 2) endfor", "FATAL ERROR",
       "Loop control variable not declared: q - Auto Declaring Prohibited\n>At Line number 3 Position: 5"},
      {"for (a, 2) endfor", "FATAL ERROR", "Expected '=' after loop control variable: a\n>At Line number 3 Position: 6"},
      {"for (a = \"x\", 2) endfor", "FATAL ERROR",
       "Control identifier evaluation expects numeric result: a\n>At Line number 3 Position: 5"},
      {"case (a == 1) endcase", "FATAL ERROR",
       "Case block need each branch to start with a colon: (\n>At Line number 3 Position: 5"},
      {"case : a == 1 endcase", "FATAL ERROR",
       "Case branch condition must be enclosed in parenthesis (): :\n>At Line number 3 Position: 7"},
      {"case :(a) endcase", "FATAL ERROR", "Result of branch expression is not BOOL: (\n>At Line number 3 Position: 6"},
      {"break;", "FATAL ERROR", "break used outside for/case/repeat/while\n>At Line number 3 Position: 0"},
      {"if (a) then endwhile endif", "FATAL ERROR",
       "This command is not allowed here endwhile, expected: else\n>At Line number 3 Position: 12"},
  };
  for (const DiagnosticCase& c : cases) {
    const CompileResult result = compileSource(std::string("function f()\n  int a;\n") + c.body + "\nend\n");
    EXPECT_EQ(firstDiagnostic(result.console, c.severity), std::string(c.severity) + ": " + c.diagnostic)
        << c.body << "\n" << result.console;
  }
}

TEST(ControlStructures, BreakInTheLastFunctionIsReported) {
  const CompileResult result = compileSource("function f()\n  break;\nend\n");
  EXPECT_EQ(result.errors, 1);
  EXPECT_FALSE(result.product);
}

} // namespace

namespace {

TEST(ControlStructures, ListingTraces) {
  // while at 14: its exit jump's operand is word 18, patched to 25; the for loop's
  // exit operand is word 35, patched to 45.
  const char* source =
      "function f()\n  int a;\n  int i;\n  while (a) a = 0; endwhile\n"
      "  for (i = 1, 2) endfor\n  if (a) then endif\n  repeat until (a)\n  case endcase\nend\n";
  const CompileResult one = compileSource(source, {.deblev = 1});
  ASSERT_EQ(one.errors, 0) << one.console;
  EXPECT_NE(one.console.find("\nPATCH: 18 = 25\n"), std::string::npos) << one.console;
  EXPECT_NE(one.console.find("\nPATCH: 35 = 45\n"), std::string::npos) << one.console;
  EXPECT_EQ(one.console.find("ENTER whiledo"), std::string::npos);
  const CompileResult two = compileSource(source, {.deblev = 2});
  std::size_t at = 0;
  for (const char* line : {"ENTER whiledo\n", "EXIT whiledo\n", "ENTER forendfor\n", "EXIT forendfor\n",
                           "ENTER ifthenelseendif\n", "EXIT ifthenelseendif\n", "ENTER repeatUntil\n",
                           "ENTER case_default_endcase\n"}) {
    at = two.console.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << two.console;
  }
}

} // namespace
