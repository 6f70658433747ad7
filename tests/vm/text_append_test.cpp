// Appends to text variables (`+=`): the value is computed first, then the variable's
// text grows in place; the answers are those of a load, CONC and store.
#include <gtest/gtest.h>

#include <string>

#include "tests/vm/vm_test_support.h"

namespace {

using TextAppend = VmTest;

TEST_F(TextAppend, LocalsAndGlobalsGrowAndConvertLikeAConcatenation) {
  const std::string source = R"(package appends "Appends";
string log;
function stamp(int n)
  string stamp;
  log += "<" + n + ">";
  return "s" + n;
end
function build(int n)
  string build;
  string text = "a";
  int i;
  log = "g";
  for (i = 1, n)
    text += i;
    text += "-";
    log += stamp(i);
    log += text;
  endfor
  text += text;
  text += 2.5;
  return text + "|" + log;
end
)";
  compile_function(source, "build");
  // Each `log += stamp(i)` reads log before stamp changes it, as it always did.
  EXPECT_EQ(show(run("build", {int_cell(2)})),
            "text:a1-2-a1-2-2.500000|gs1a1-s2a1-2-");
}

// "text = text + value" appends in place when the value is one operand of that "+";
// with more "+" after it, or on a global whose value calls a function, it keeps the
// load, CONC and store. Either way the answers are those of the concatenation.
TEST_F(TextAppend, SelfConcatenationAnswersAsItAlwaysDid) {
  const std::string source = R"(package self_appends "Appends";
string log;
function stamp(int n)
  string stamp;
  log = log + "<" + n + ">";
  return "s" + n;
end
function build(int n)
  string build;
  string text = "a";
  int i;
  log = "g";
  for (i = 1, n)
    text = text + i;
    text = text + "-";
    log = log + stamp(i);
    log = log + text;
    text = text + i * 2;
  endfor
  text = text + text;
  text = text + (1 + 2);
  text = text + 1 + 2;
  text = text + left(text, 2) + "!";
  return text + "|" + log;
end
)";
  compile_function(source, "build");
  EXPECT_EQ(show(run("build", {int_cell(2)})),
            "text:a1-22-4a1-22-4312a1!|gs1a1-s2a1-22-");
}

TEST_F(TextAppend, LongTextsKeepEveryPiece) {
  const std::string source = R"(package long_appends "Appends";
function grow(int n)
  string grow;
  string text;
  int i;
  for (i = 1, n)
    text += "0123456789";
  endfor
  return text;
end
)";
  compile_function(source, "grow");
  const vstack result = run("grow", {int_cell(100000)});
  ASSERT_EQ(result.text.size(), 1000000u);
  EXPECT_EQ(result.text.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(result.text.substr(999990), "0123456789");
}

TEST_F(TextAppend, AVariableThatHoldsNoTextTakesTheThreeStepForm) {
  // APPENDL on an int local: LDVARL, CONC and STOREL leave the int as it was.
  EXPECT_EQ(show(run_body("DECL 0 1\nLDINT 5\nSTOREL 0\nLDSTR \"ab\"\nAPPENDL 0\nLDVARL 0")), "int:5");
  EXPECT_EQ(show(run_body("DECL 0 3\nLDSTR \"ab\"\nSTOREL 0\nLDINT 7\nAPPENDL 0\nLDVARL 0")), "text:ab7");
}

}  // namespace
