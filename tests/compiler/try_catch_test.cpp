// TRY/CATCH/ENDTRY and tryagain: code shapes, listing trace and diagnostics.
#include "statement_fixture.h"

#include <gtest/gtest.h>

namespace {

// Runs at debug level 1 because the second half reads the trace from the console. TRY takes three
// words: its opcode at 10, the address of CATCH at 11 and that of ENDTRY at 12. The jump that
// skips the CATCH part has its operand at 18.
TEST(TryCatch, WorkedExample) {
  // x is local 0; ENTER (1..3), DECL 0 1 (4..6), STOZL 0 (7, 8) and one PRINT_DEBUGG
  // word put the TRY at address 10.
  const CompileResult result = compileSource(
      "function f()\n  int x;\n  print_debugg;\n  try x = 1; catch print last_error; endtry\nend\n",
      {.deblev = 1});
  ASSERT_EQ(result.errors, 0) << result.console;
  EXPECT_EQ(addressed(result.code, 10),
            "10: TRY 19 22, 13: LDINT 1, 15: STOREL 0, 17: JMP 22, 19: CATCH, 20: LASTERROR, "
            "21: PRINT, 22: ENDTRY, 23: RETURN");
  // The listing shows the placeholders and the patches in order.
  const std::string& listing = result.console;
  const std::size_t try_line = listing.find("TRY 0 0");
  // The jump is listed before its target is known, so it shows the placeholder -10, as TRY shows 0
  // 0. The patch of word 18 to 22 comes last.
  const std::size_t jump_line = listing.find("JMP -10");
  // Word 11 is filled in just before CATCH is listed, whereas words 12 and 18 are patched only
  // after ENDTRY is listed.
  const std::size_t catch_patch = listing.find("\nPATCH: 11 = 19\n");
  const std::size_t catch_line = listing.find("CATCH");
  const std::size_t end_line = listing.find("ENDTRY");
  const std::size_t end_patch = listing.find("\nPATCH: 12 = 22\n");
  const std::size_t jump_patch = listing.find("\nPATCH: 18 = 22\n");
  ASSERT_NE(try_line, std::string::npos) << listing;
  // Without this check a missing last patch would pass, since npos is larger than every position
  // it is compared with below.
  ASSERT_NE(jump_patch, std::string::npos) << listing;
  EXPECT_LT(try_line, jump_line);
  EXPECT_LT(jump_line, catch_patch);
  EXPECT_LT(catch_patch, catch_line);
  EXPECT_LT(end_line, end_patch);
  EXPECT_LT(end_patch, jump_patch);
}

// With an empty body TRY fills 9 to 11 and JMP 12 and 13, so CATCH is at 14. The operand of
// TRYAGAIN tells whether an argument was pushed: 0 for the plain form, 1 for tryagain(5).
TEST(TryCatch, EmptyFormAndTryAgain) {
  // The body starts at 9 after "int x;".
  struct Case {
    const char* body;
    const char* code;
  } cases[] = {
      {"try catch endtry", "9: TRY 14 15, 12: JMP 15, 14: CATCH, 15: ENDTRY"},
      {"try catch tryagain; endtry", "9: TRY 14 17, 12: JMP 17, 14: CATCH, 15: TRYAGAIN 0, 17: ENDTRY"},
      {"try catch tryagain(5); endtry",
       "9: TRY 14 19, 12: JMP 19, 14: CATCH, 15: LDINT 5, 17: TRYAGAIN 1, 19: ENDTRY"},
      // return in a TRY body ends the TRY before it returns.
      {"try return; catch endtry",
       "9: TRY 17 18, 12: ENDTRY, 13: RETURN 0, 15: JMP 18, 17: CATCH, 18: ENDTRY"},
  };
  for (const Case& c : cases) {
    const CompileResult result = compileSource(std::string("function f()\n  int x;\n") + c.body + "\nend\n");
    EXPECT_EQ(result.errors, 0) << c.body << result.console;
    const std::string code = addressed(result.code, 9);
    // Cuts off the last instruction, the RETURN that closes the function, so the table lists only
    // the code of the statement.
    EXPECT_EQ(code.substr(0, code.rfind(", ")), c.code) << c.body;
  }
}

// Errors do not stop the emission: in the nested row the inner TRY is refused twice and its code
// still appears from address 15 on. The body is not indented, so columns are offsets into the body
// text.
TEST(TryCatch, Diagnostics) {
  struct Case {
    const char* body; // line 3
    const char* first;
    // Empty when the row expects one message only.
    const char* second;
    const char* code; // what is still emitted, from 9
  } cases[] = {
      {"tryagain;", "TRY AGAIN cannot be used outside CATCH block\n>At Line number 3 Position: 0", "",
       "9: TRYAGAIN 0"},
      {"try catch tryagain(\"x\"); endtry",
       "Parameter to TRY AGAIN should be integer type\n>At Line number 3 Position: 10", "",
       "9: TRY 14 19, 12: JMP 19, 14: CATCH, 15: LDSTR 1, 17: TRYAGAIN 1, 19: ENDTRY"},
      {"try x = 1; endtry", "Missing CATCH inside TRY/ENDTRY block\n>At Line number 3 Position: 11", "", ""},
      {"try catch try catch endtry endtry", "Nested TRY/CATCH/END CATCH NOT ALLOWED\n>At Line number 3 Position: 10",
       "Nested TRY/CATCH/END TRY block is not allowed: \n>At Line number 3 Position: 10",
       "9: TRY 14 22, 12: JMP 22, 14: CATCH, 15: TRY 20 21, 18: JMP 21, 20: CATCH, 21: ENDTRY, "
       "22: ENDTRY"},
      {"try int y; catch endtry", "Declarations inside TRY/CATCH/ENDTRY not allowed: y\n>At Line number 3 Position: 8",
       "", ""},
  };
  for (const Case& c : cases) {
    const CompileResult result = compileSource(std::string("function f()\n  int x;\n") + c.body + "\nend\n");
    const std::string& console = result.console;
    const std::size_t first = console.find(std::string("FATAL ERROR: ") + c.first);
    EXPECT_NE(first, std::string::npos) << c.body << console;
    if (*c.second != '\0') {
      // The search starts behind the first message, so the order of the two is checked as well.
      EXPECT_NE(console.find(std::string("FATAL ERROR: ") + c.second, first + 1), std::string::npos)
          << c.body << console;
    }
    // Rows with an empty code string make no claim about the emitted code.
    if (*c.code != '\0') {
      const std::string code = addressed(result.code, 9);
      EXPECT_EQ(code.substr(0, code.rfind(", ")), c.code) << c.body;
    }
    // Code was emitted in several rows, but an error still means that no product is handed out.
    EXPECT_FALSE(result.product);
  }
}

} // namespace
