// Appends to text variables (`+=`): the value is computed first, then the variable's
// text grows in place; the answers are those of a load, CONC and store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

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

// 10 MB built by a million appends: each one extends the text where it is (copying the
// text for each would take hours), whatever computes the appended value: a literal, a
// joined number, a call, a choice, more joins after the variable, the variable joined
// to an empty text first, or an array element joined and stored back.
TEST_F(TextAppend, AppendsOfEveryFormExtendTheTextInPlace) {
  const std::string source = R"(package long_appends "Appends";
function piece(int i)
  string piece;
  return "c" + mod(i, 10);
end
function grow(int n)
  string grow;
  string text;
  array string rows;
  int i;
  rows[1] = "";
  for (i = 1, n)
    text += "01";
    text += mod(i, 10) + "3";
    text += piece(i);
    text += (mod(i, 2) == 0 ? "e" : "o") + "5";
    text = text + "6" + mod(i, 10) + "8";
    text += 0.5 + i - i;
    text = "" + text + "7";
    rows[1] = rows[1] + "r" + mod(i, 10);
  endfor
  return text + "|" + rows[1];
end
)";
  ASSERT_GE(compile_function(source, "grow").package_index, 0);
  const int n = 500000;
  const vstack result = run("grow", {int_cell(n)});
  std::string expected_tail;
  std::string expected_rows_tail;
  for (int i = n - 1; i <= n; ++i) {
    const std::string digit = std::to_string(i % 10);
    expected_tail += "01" + digit + "3c" + digit + (i % 2 == 0 ? "e5" : "o5") + "6" + digit + "80.5000007";
    expected_rows_tail += "r" + digit;
  }
  ASSERT_EQ(result.text.size(), size_t{n} * 20 + 1 + size_t{n} * 2);
  EXPECT_EQ(result.text.substr(size_t{n} * 20 - expected_tail.size(), expected_tail.size()), expected_tail);
  EXPECT_TRUE(result.text.ends_with(expected_rows_tail));
}

// Code from anywhere: the load, the value and the CONC and store answer as the single
// instructions do, in place or not.
TEST_F(TextAppend, LoadJoinStoreAnswersAsItsInstructions) {
  const std::string text_local = "DECL 0 3\nLDSTR \"ab\"\nSTOREL 0\n";
  const struct {
    std::string body;
    const char* shown;
  } cases[] = {
      {text_local + "LDVARL 0\nLDSTR \"cd\"\nCONC\nSTOREL 0\nLDVARL 0", "text:abcd"},
      // the value converted as CONC converts it
      {text_local + "LDVARL 0\nLDINT 7\nCONC\nSTOREL 0\nLDVARL 0", "text:ab7"},
      {text_local + "LDVARL 0\nLDINT 7\nLDINT 2\nMUL_II\nI2A\nCONC\nSTOREL 0\nLDVARL 0", "text:ab14"},
      // the value reads the variable
      {text_local + "LDVARL 0\nLDVARL 0\nLDINT 1\nLEFT\nCONC\nSTOREL 0\nLDVARL 0", "text:aba"},
      {text_local + "LDVARL 0\nLDVARL 0\nCONC\nSTOREL 0\nLDVARL 0", "text:abab"},
      // a value that takes the loaded text: no append run
      {text_local + "LDVARL 0\nLDSTR \"c\"\nCONC\nLDSTR \"d\"\nCONC\nSTOREL 0\nLDVARL 0", "text:abcd"},
      // stored into another variable
      {text_local + "DECL 1 3\nLDVARL 0\nLDSTR \"c\"\nCONC\nSTOREL 1\nLDVARL 0\nLDVARL 1\nCONC", "text:ababc"},
      // a local that holds no text: LDVARL, CONC and STOREL leave the int as it was
      {"DECL 0 1\nLDINT 5\nSTOREL 0\nLDVARL 0\nLDSTR \"2\"\nCONC\nSTOREL 0\nLDVARL 0", "int:5"},
      // a jump into the middle: the CONC finds no placeholder and joins what is there
      {text_local + "LDSTR \"y\"\nLDSTR \"z\"\nJMP mid\nLDVARL 0\nLDSTR \"w\"\nmid:\nCONC\nSTOREL 0\nLDVARL 0",
       "text:yz"},
      // a jump to the load runs the whole append
      {text_local + "JMP load\nLDSTR \"q\"\nload:\nLDVARL 0\nLDSTR \"w\"\nCONC\nSTOREL 0\nLDVARL 0", "text:abw"},
      // an error in the value leaves the variable as it was
      {text_local + "TRY catch done\nLDVARL 0\nLDINT 1\nLDINT 0\nMOD\nCONC\nSTOREL 0\nJMP done\ncatch:\nCATCH\n"
                    "done:\nENDTRY\nLDVARL 0\nLDSTR \"!\"\nCONC\nSTOREL 0\nLDVARL 0",
       "text:ab!"},
  };
  vm_counters = VmCounters{};
  for (const auto& c : cases) EXPECT_EQ(show(run_body(c.body)), c.shown) << c.body;
  expect_layer_ran(vm_counters.texts_joined, "the join step");
}

// Copies share the text's buffer, and an append to a holder of the whole buffer writes
// past the other holders' texts: every copy, wherever it is kept (local, global,
// parameter, element, key, JSON or XML value, result), keeps the text it had.
TEST_F(TextAppend, CopiesKeepTheirTextWhenTheTextTheyShareGrows) {
  const std::string source = R"(package sharing "Sharing";
string g;
function both(string a, string b)
  string both;
  a += "x";
  b += "y";
  return a + "/" + b;
end
function other(string a, string b)
  string other;
  a += "!";
  return b;
end
function grown(string a)
  string grown;
  a += "+";
  return a;
end
function run()
  string run;
  string out;
  string t = "ab";
  string s = t;
  string u;
  array string v;
  array string k;
  json j;
  xml x = xml("<r/>");
  t += "c";
  out = s + "|" + t;
  out += "|" + both(t, t) + "|" + other(t, t) + "|" + t;
  v[1] = t;
  k[t] = "1";
  j["k"] = t;
  x["k"] = t;
  g = t;
  u = grown(t);
  t += "d";
  out += "|" + v[1] + "|" + k["abc"] + k["abcd"] + "|" + string(j["k"]) + "|" + string(x["k"]) + "|" + g + "|" + u;
  v[1] = v[1] + "e";
  u = g;
  g += "f";
  out += "|" + v[1] + "|" + t + "|" + u + "|" + g;
  s = ")" "\xC3\xA4" R"(" * 300;
  u = s;
  s += "xyz";
  out += "|" + length(u) + "/" + length(s) + "/" + mid(s, 299, 3) + "/" + length(u) + "/" + right(u, 1);
  return out;
end
)";
  ASSERT_GE(compile_function(source, "run").package_index, 0);
  EXPECT_EQ(show(run("run")),
            "text:ab|abc|abcx/abcy|abc|abc|abc|1-|abc|abc|abc|abc+|abce|abcd|abc|abcf|300/303/\xC3\xA4xy/300/\xC3\xA4");
}

// Every load of a literal shares one buffer: texts that began as a literal and grew,
// in a loop, through calls, as parameters and as globals, leave the literal as it is.
TEST_F(TextAppend, LiteralsStayAsTheyAreWhateverGrowsFromThem) {
  const std::string source = R"(package literals "Literals";
string g;
function greet(string name)
  string greet;
  string line = "Hello, " + name;
  line += "!";
  return line;
end
function run(int n)
  string run;
  string a;
  string b;
  string c = "";
  int i;
  for (i = 1, n)
    a = "lit";
    a += i;
    b = "lit" + "-" + i;
    c = "" + c + "lit";
    g = "g";
    g += "lit";
  endfor
  return a + "|" + b + "|" + length(c) + "|" + greet("world") + greet("you") + "|" + g + "|" + "lit" + "Hello, " + "g";
end
)";
  ASSERT_GE(compile_function(source, "run").package_index, 0);
  EXPECT_EQ(show(run("run", {int_cell(3)})), "text:lit3|lit-3|9|Hello, world!Hello, you!|glit|litHello, g");
}

TEST_F(TextAppend, GlobalsAppendInPlaceAsTheirInstructions) {
  install_source("globals", R"(.global g 3
.global n 1
func main 0
LDSTR "ab"
STOREG 0
LDVARG 0
LDSTR "cd"
CONC
STOREG 0
LDVARG 0
LDVARG 0
CONC
STOREG 0
LDINT 4
STOREG 1
LDVARG 1
LDSTR "5"
CONC
STOREG 1
LDVARG 0
LDVARG 1
I2A
CONC
RETURN 1
)");
  EXPECT_EQ(show(run("main")), "text:abcdabcd4");
}

}  // namespace

namespace {

// A number appended in place to a text local one byte short of the text limit: the
// result would pass the limit, so the append raises and the text stays as it was.
TEST_F(TextAppend, ANumberAppendedAtTheTextLimitRaisesAndLeavesTheText) {
  const std::string source = R"(package limit;
function grown(int n)
  string grown;
  string text = "a" * n;
  string err = "";
  try
    text += 12;
  catch
    err = last_error;
  endtry
  return length(text) + "/" + err;
end
)";
  ASSERT_GE(compile_function(source, "grown").package_index, 0);
  std::string shown = show(run("grown", {int_cell(268435455)}));
  if (const size_t at = shown.find("(pc:"); at != std::string::npos) shown.erase(at);
  EXPECT_EQ(shown, "text:268435455/ERROR - Exception: Text result too long: 268435457 bytes (limit 268435456)");
}

}  // namespace
