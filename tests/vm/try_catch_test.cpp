// THROW, TRY/CATCH/TRYAGAIN and LASTERROR.
#include <gtest/gtest.h>

#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

namespace {

using TryCatch = VmTest;

// A body that counts its runs in global 0 and always fails; the handler retries.
std::string retrying_function(const std::string& retry) {
  // The count is stored before the THROW, so a failed run is counted too, and a global keeps its
  // value from one run to the next. When TRYAGAIN allows no more runs, control falls through to
  // ENDTRY and the function returns the count.
  return R"(
.global runs 1
func main 0
TRY catch done
LDVARG 0
ADDC 1
STOREG 0
LDSTR "fail"
THROW
JMP done
catch:
CATCH
)" + retry + R"(
done:
ENDTRY
LDVARG 0
RETURN 1
)";
}

TEST_F(TryCatch, TryAgainRunsTheBodyFourTimesByDefault) {
  // The first run plus three retries make the 4.
  install_source("test", retrying_function("TRYAGAIN 0"));
  EXPECT_EQ(show(run("main")), "int:4");
}

TEST_F(TryCatch, TryAgainWithALimitFromTheStack) {
  // With the operand 1, TRYAGAIN takes its limit from the stack, here the 1 that LDINT pushed: one
  // run and one retry, so 2.
  install_source("test", retrying_function("LDINT 1\nTRYAGAIN 1"));
  EXPECT_EQ(show(run("main")), "int:2");
}

TEST_F(TryCatch, LastErrorTexts) {
  // The positions belong to the expected text. LDSTR and THROW alone end at pc 6, and the same
  // pair after a TRY with its two labels ends at pc 9, so a change to instruction sizes changes
  // these strings. A thrown number appears as its text, and an error nobody catches becomes the
  // result of the run.
  const struct {
    const char* body;
    const char* result;
  } cases[] = {
      {"TRY c e\nLDSTR \"oops\"\nTHROW\nc:\nCATCH\nLASTERROR\ne:\nENDTRY",
       "text:ERROR - Exception: Thrown in: main:oops\n(pc:9)\n"},
      // Invalid-argument errors carry neither prefix nor position.
      {"TRY c e\nADD_II\nc:\nCATCH\nLASTERROR\ne:\nENDTRY", "text:Stack underflow: 2 pc: 7"},
      {"LASTERROR", "text:LAST_ERROR used outside catch block\n"},
      {"LDINT 42\nTHROW", "text:ERROR - Exception: Thrown in: main:42\n(pc:6)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(run_body(c.body)), c.result) << c.body;
}

// When THROW runs, 1 and 2 still lie above the 7. The catch has to cut the stack back to the depth
// it had at TRY; otherwise RETURN 1 would answer 2.
TEST_F(TryCatch, CaughtErrorRestoresTheStackDepthOfTheTry) {
  // The value below the TRY (a loop's step) survives the error.
  EXPECT_EQ(show(run_body("LDINT 7\nTRY c e\nLDINT 1\nLDINT 2\nLDSTR \"x\"\nTHROW\nc:\nCATCH\ne:\nENDTRY")),
            "int:7");
}

TEST_F(TryCatch, ErrorInACalleeOfAnotherPackageIsCaughtInTheCaller) {
  // boom fails in its own package and frame, so the handler in app has to bring back main's
  // package, frame and stack. The error text still names boom and the position in lib.
  install_source("lib", "func boom 1\nLDSTR \"deep\"\nTHROW\nRETURN 0\n");
  install_source("app", R"(
.link boom lib
func main 0
LDINT 3
TRY c e
LDINT 1
CALL 0 link:boom 1
c:
CATCH
LASTERROR
LDSTR " caught in app"
CONC
e:
ENDTRY
RETURN 1
)");
  EXPECT_EQ(show(run("main")), "text:ERROR - Exception: Thrown in: boom:deep\n(pc:6)\n caught in app");
}

TEST_F(TryCatch, ErrorInsideACatchGoesToTheOuterTry) {
  // Once control is in c2, inner's own TRY must no longer catch. If it did, the second THROW would
  // jump back to c2 and repeat without end.
  install_source("test", R"(
func main 0
TRY c e
CALL @inner 0
c:
CATCH
LASTERROR
e:
ENDTRY
RETURN 1
func inner 0
TRY c2 e2
LDSTR "first"
THROW
c2:
CATCH
LDSTR "second"
THROW
e2:
ENDTRY
RETURN 0
)");
  const vstack result = run("main");
  EXPECT_NE(result.text.find("Thrown in: inner:second"), std::string::npos) << result.text;
}

TEST_F(TryCatch, ReturnClosesTheTryOfTheReturningFrame) {
  // inner returns while its TRY is still open. If the record outlived the frame, the later THROW
  // in main would jump to inner's handler and the result would be "stale catch".
  install_source("test", R"(
func main 0
CALL @inner 0
LDSTR "after"
THROW
RETURN 0
func inner 0
TRY c e
RETURN 0
c:
CATCH
LDSTR "stale catch"
RETURN 1
e:
ENDTRY
RETURN 0
)");
  const vstack result = run("main");
  EXPECT_EQ(show(result), "text:ERROR - Exception: Thrown in: main:after\n(pc:9)\n");
}

// inner returns from inside its TRY without ENDTRY; main then calls other, whose error
// must not land in inner's CATCH (other's frame sits where inner's was). A number
// returns through the interpreter's own return, a text through the general one.
TEST_F(TryCatch, ReturnFromInsideATryLeavesNoRecordForTheNextCallee) {
  for (const char* value : {"LDINT 1", "LDSTR \"t\""}) {
    install_source("test", std::string(R"(
func main 0
CALL @inner 0
POP 1
CALL @other 0
RETURN 1
func inner 0
TRY c e
)") + value + R"(
RETURN 1
c:
CATCH
LDSTR "stale catch"
RETURN 1
e:
ENDTRY
LDINT 0
RETURN 1
func other 0
LDSTR "boom"
THROW
LDINT 0
RETURN 1
)");
    EXPECT_EQ(error_text(run("main")), "Thrown in: other:boom\n") << value;
  }
}

TEST_F(TryCatch, CompiledReturnFromInsideATry) {
  const std::string source = R"(package t;
string trail;
function inner()
  int inner;
  try
    trail = trail + "inner;";
    return 1;
  catch
    trail = trail + "stale catch;";
    return 2;
  endtry
  return 3;
end
function other()
  int other;
  throw "boom";
  return 0;
end
function main()
  int main;
  int a;
  a = inner();
  a = other();
  return a;
end
)";
  const FunctionInfo fi = compile_function(source, "main");
  // shown_globals looks the package up by this index, so the test has to stop here when the
  // function was not found.
  ASSERT_GE(fi.package_index, 0);
  EXPECT_EQ(error_text(run("main")), "Thrown in: other:boom\n");
  // The global records which blocks ran. A single "inner;" shows that the try body ran once and
  // that its catch block did not run for the error from other.
  EXPECT_EQ(shown_globals(fi), std::vector<std::string>{"text:inner;"});
}

TEST_F(TryCatch, UncaughtErrorAlsoGoesToTheConsole) {
  run_body("LDSTR \"x\"\nTHROW");
  // The console receives the result text followed by one more line break, hence the two at the
  // end.
  EXPECT_EQ(consolle_text(), "ERROR - Exception: Thrown in: main:x\n(pc:6)\n\n");
}

TEST_F(TryCatch, OnAServerTheErrorIsAlsoLogged) {
  // The flag is global and outlives the test, so it is set back right after the run, before any
  // check.
  isServer = true;
  run_body("LDSTR \"x\"\nTHROW");
  isServer = false;
  const std::string line = "ERROR - Exception: Thrown in: main:x\n(pc:6)\n\n";
  EXPECT_EQ(consolle_text(), line + line);
}

}  // namespace
