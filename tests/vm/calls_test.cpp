// Calls, frames and returns, within a package and across packages.
#include <gtest/gtest.h>

#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

namespace {

using Calls = VmTest;

constexpr const char* kAdd = R"(
func add 2
DECL 0 1
LDPARX 0
DECL 1 1
LDPARX 1
LDVARL 0
LDVARL 1
ADD_II
RETURN 1
)";

TEST_F(Calls, ReturnedValueReplacesTheFirstArgument) {
  install_source("test", std::string(R"(
func main 0
LDINT 100
LDINT 10
LDINT 20
CALL @add 2
ADD_II
RETURN 1
)") + kAdd);
  EXPECT_EQ(show(run("main")), "int:130");
  EXPECT_EQ(consolle_text(), "");
}

TEST_F(Calls, ProcedureDropsItsArguments) {
  install_source("test", R"(
func main 0
LDINT 1
LDINT 2
LDINT 3
LDINT 4
CALL @proc 3
RETURN 1
func proc 3
RETURN 0
)");
  EXPECT_EQ(show(run("main")), "int:1");
  EXPECT_EQ(consolle_text(), "");
}

TEST_F(Calls, UnbalancedReturnWarnsAndMovesTheTopCell) {
  install_source("test", R"(
func main 0
LDINT 5
CALL @f 1
RETURN 1
func f 1
LDINT 9
LDINT 8
RETURN 1
)");
  EXPECT_EQ(show(run("main")), "int:8");
  EXPECT_EQ(consolle_text(),
            "\nWarning, stack at return did not comply with return value count: 1/0\nPC: 18 SP: 1\n");
}

TEST_F(Calls, MissingArgumentsReadAsEmptyValuesOfTheirType) {
  install_source("test", R"(
func f 3
DECL 0 1
LDPARX 0
DECL 1 3
LDPARX 1
DECL 2 5
LDPARX 2
LDVARL 0
I2A
LDVARL 1
CONC
LDVARL 2
F2A
CONC
RETURN 1
)");
  EXPECT_EQ(show(run("f", {int_cell(5)})), "text:50.000000");
  EXPECT_EQ(show(run("f", {int_cell(5), text_cell("x"), double_cell(1.5)})), "text:5x1.500000");
}

TEST_F(Calls, MissingContainerArgumentHoldsNoData) {
  // -1 is the container record "no data"; 0 would name the run's first container.
  install_source("test", R"(
func f 1
DECL 0 14
LDPARX 0
LDVARL 0
RETURN 1
)");
  EXPECT_EQ(show(run("f")), "type14:-1");
}

TEST_F(Calls, ArgumentsConvertToTheDeclaredParameterType) {
  install_source("test", R"(
func f 1
DECL 0 2
LDPARX 0
LDVARL 0
RETURN 1
)");
  EXPECT_EQ(show(run("f", {text_cell("9000000000")})), "long:9000000000");
  EXPECT_EQ(show(run("f", {double_cell(-2.7)})), "long:-2");
}

// A parameter takes its argument by the rule of a store into a variable of its type:
// a text passed for a date, time or timestamp is read in the file's date form, not as
// a number.
TEST_F(Calls, TextArgumentsOfDateParametersConvertLikeAStore) {
  install_source("test", R"(
func as_parameter 1
DECL 0 7
LDPARX 0
LDVARL 0
RETURN 1
func as_store 0
DECL 0 7
LDSTR "10:30:00"
STOREL 0
LDVARL 0
RETURN 1
func date_parameter 1
DECL 0 6
LDPARX 0
LDVARL 0
RETURN 1
func date_store 0
DECL 0 6
LDSTR "01.02.2024"
STOREL 0
LDVARL 0
RETURN 1
)");
  EXPECT_EQ(show(run("as_parameter", {text_cell("10:30:00")})), "time:37800");
  EXPECT_EQ(show(run("as_store")), "time:37800");
  const std::string stored = show(run("date_store"));
  EXPECT_EQ(show(run("date_parameter", {text_cell("01.02.2024")})), stored);
  EXPECT_NE(stored, "date:1");
}

TEST_F(Calls, RecursionKeepsFramesApart) {
  install_source("test", R"(
func fib 1
DECL 0 1
LDPARX 0
LDVARL 0
LDINT 2
SKP_GEQ
JMP base
LDVARL 0
SUBC 1
CALL @fib 1
LDVARL 0
SUBC 2
CALL @fib 1
ADD_II
RETURN 1
base:
LDVARL 0
RETURN 1
)");
  EXPECT_EQ(show(run("fib", {int_cell(15)})), "int:610");
}

TEST_F(Calls, CallIntoAnotherPackageSwitchesAndRestoresThePackage) {
  // Installed before its callee: the link resolves when "lib" arrives.
  install_source("app", R"(
.link twice lib
func main 0
LDINT 21
CALL 0 link:twice 1
I2A
LDSTR " from app"
CONC
RETURN 1
)");
  install_source("lib", R"(
func twice 1
DECL 0 1
LDPARX 0
LDSTR "lib"
POP 1
LDVARL 0
LDINT 2
MUL_II
RETURN 1
)");
  EXPECT_EQ(show(run("main")), "text:42 from app");
}

// Two packages whose first global is each an int g: the used package's functions read
// and write their own g, called from the other package (also in a loop and by a loop of
// their own), and the caller's g stays its own.
TEST_F(Calls, EachPackageKeepsItsOwnGlobals) {
  const FunctionInfo lib = compile_function(R"(package holder;
int g;
function get()
  int get;
  return g;
end
function set_g(int v)
  int set_g;
  g = v;
  return g;
end
function add_up(int n)
  int add_up;
  int i;
  for (i = 1, n)
    g = g + i;
  endfor
  return g;
end
)", "get");
  const FunctionInfo app = compile_function(R"(package user;
use holder;
int g;
function run_user(int n)
  string run_user;
  int i;
  string out = "";
  g = 100;
  i = set_g(n);
  out += g + "|" + get();
  for (i = 1, 3)
    g = g + set_g(get() + 1);
  endfor
  return out + "|" + g + "|" + get() + "|" + add_up(3) + "|" + g;
end
)", "run_user");
  ASSERT_GE(lib.package_index, 0);
  ASSERT_GE(app.package_index, 0);
  EXPECT_EQ(show(run("run_user", {int_cell(5)})), "text:100|5|121|8|14|121");
  EXPECT_EQ(shown_globals(lib), std::vector<std::string>{"int:14"});
  EXPECT_EQ(shown_globals(app), std::vector<std::string>{"int:121"});
}

// A reference to a global handed to a function of another package reaches that global,
// not the global of the same number in the package that writes through it.
TEST_F(Calls, ReferencesToGlobalsReachThemFromAnotherPackage) {
  const FunctionInfo lib = compile_function(R"(package writer;
xml other;
json data;
function touch(xmlref r)
  string touch;
  r["k"] = "9";
  return string(r["k"]);
end
function touch_json(jsonref j)
  string touch_json;
  j["k"] = 9;
  return string(j["k"]);
end
function mine()
  string mine;
  other = xml("<o><k>1</k></o>");
  data = json("{\"k\": 1}");
  return "set";
end
function kept()
  string kept;
  xmlref o = findelement(other["k"]);
  jsonref d = findelement(data["k"]);
  return string(o) + "," + string(d);
end
)", "touch");
  const FunctionInfo app = compile_function(R"(package owner;
use writer;
xml doc;
json values;
function go()
  string go;
  string t = mine();
  doc = xml("<d><a><k>0</k></a></d>");
  values = json("{\"a\": {\"k\": 0}}");
  xmlref r = findelement(doc["a"]);
  jsonref j = findelement(values["a"]);
  t = touch(r) + touch_json(j);
  return t + "|" + string(findelement(doc["a.k"])) + "," + string(findelement(values["a.k"])) + "|" + kept();
end
)", "go");
  ASSERT_GE(lib.package_index, 0);
  ASSERT_GE(app.package_index, 0);
  EXPECT_EQ(show(run("go", {})), "text:99|9,9|1,1");
}

// A reference to a global (the global itself, or findelement of it) handed to a function
// of another package whose globals of the same numbers are of other types: the write
// goes to the owner's global and the answer comes from it.
TEST_F(Calls, ReferencesToGlobalsReachTheOwnersGlobalFromAPackageWithOtherTypes) {
  const FunctionInfo lib = compile_function(R"(package neighbour;
string first;
int second;
function put_xml(xmlref r)
  string put_xml;
  r["k"] = "9";
  return string(r["k"]);
end
function put_json(jsonref j)
  string put_json;
  j["k"] = 9;
  return string(j["k"]);
end
)", "put_xml");
  ASSERT_GE(lib.package_index, 0);
  struct Case {
    const char* call;   // the reference made and handed over
    const char* check;  // where the owner reads the value back
  };
  for (const Case& c : {Case{"put_xml(doc)", "findelement(doc[\"k\"])"},
                        Case{"put_xml(findelement(doc[\"a\"]))", "findelement(doc[\"a.k\"])"},
                        Case{"put_json(values)", "findelement(values[\"k\"])"},
                        Case{"put_json(findelement(values[\"a\"]))", "findelement(values[\"a.k\"])"}}) {
    SCOPED_TRACE(c.call);
    const FunctionInfo app = compile_function(std::string(R"(package owner;
use neighbour;
xml doc;
json values;
function go()
  string go;
  doc = xml("<d><k>0</k><a><k>0</k></a></d>");
  values = json("{\"k\": 0, \"a\": {\"k\": 0}}");
  string t = )") + c.call + R"(;
  return t + "|" + string()" + c.check + R"();
end
)", "go");
    ASSERT_GE(app.package_index, 0);
    EXPECT_EQ(show(run("go", {})), "text:9|9");
    EXPECT_EQ(shown_globals(lib), (std::vector<std::string>{"text:", "int:0"}));
  }
}

// Endless recursion in compiled code, caught by the caller's TRY.
constexpr const char* kEndlessRecursion = R"(package deep;
function down(int n)
  int down;
  int spare = n * 2;
  return down(spare + 1);
end
function count(int n)
  int count;
  if (n == 0) then
    return 1;
  endif
  return 1 + count(n - 1);
end
function guarded()
  string guarded;
  int x;
  string message = "not caught";
  try
    x = down(0);
  catch
    message = "caught: " + last_error;
  endtry
  return message;
end
)";

// True when `shown` is the caught text of a call beyond `limit` frames.
bool caught_depth_error(const std::string& shown, int limit) {
  return shown.rfind("text:caught: ERROR - Exception: Call depth limit exceeded: " + std::to_string(limit) +
                         " frames(pc:",
                     0) == 0;
}

TEST_F(Calls, RunawayRecursionIsACatchableError) {
  ASSERT_GE(compile_function(kEndlessRecursion, "guarded").package_index, 0);
  EXPECT_PRED2(caught_depth_error, show(run("guarded")), 100000);
  // The plug-in keeps answering: the next run and deep but finite recursion work.
  EXPECT_EQ(show(run("count", {int_cell(99990)})), "int:99991");
  EXPECT_PRED2(caught_depth_error, show(run("guarded")), 100000);
  const std::optional<std::string> uncaught = error_text(run("down", {int_cell(0)}));
  EXPECT_EQ(uncaught.value_or("no error"), "Call depth limit exceeded: 100000 frames");
}

TEST_F(Calls, CallDepthLimitIsASetting) {
  ASSERT_GE(compile_function(kEndlessRecursion, "guarded").package_index, 0);
  max_call_depth = 50;
  EXPECT_EQ(show(run("count", {int_cell(49)})), "int:50");
  EXPECT_EQ(error_text(run("count", {int_cell(50)})).value_or("no error"), "Call depth limit exceeded: 50 frames");
  EXPECT_PRED2(caught_depth_error, show(run("guarded")), 50);
  max_call_depth = kDefaultMaxCallDepth;
}

TEST_F(Calls, OperandStackLimitIsACatchableSetting) {
  EXPECT_EQ(max_stack_values, 2000000);
  max_stack_values = 1000;
  // A loop that pushes and never pops, as damaged code may, stops at the limit.
  EXPECT_EQ(error_text(run_body("more:\nLDINT 1\nJMP more")).value_or("no error"),
            "Stack limit exceeded: 1000 values");
  ASSERT_GE(compile_function(kEndlessRecursion, "guarded").package_index, 0);
  max_stack_values = 200;
  EXPECT_EQ(error_text(run("count", {int_cell(150)})).value_or("no error"), "Stack limit exceeded: 200 values");
  const std::string caught = show(run("guarded"));
  EXPECT_EQ(caught.rfind("text:caught: ERROR - Exception: Stack limit exceeded: 200 values(pc:", 0), 0u) << caught;
  max_stack_values = kDefaultMaxStackValues;
  EXPECT_EQ(show(run("count", {int_cell(150)})), "int:151");
}

TEST_F(Calls, RunawayRecursionAcrossPackages) {
  // ping and pong call each other through their links for ever.
  install_source("ping", ".link pong pong\nfunc ping 1\nDECL 0 1\nLDPARX 0\nLDVARL 0\nCALL 0 link:pong 1\nRETURN 1\n");
  install_source("pong", ".link ping ping\nfunc pong 1\nDECL 0 1\nLDPARX 0\nLDVARL 0\nCALL 0 link:ping 1\nRETURN 1\n");
  install_source("app", R"(
.link ping ping
func main 0
LDINT 3
TRY c e
LDINT 1
CALL 0 link:ping 1
c:
CATCH
LDSTR "caught: "
LASTERROR
CONC
e:
ENDTRY
RETURN 1
)");
  EXPECT_EQ(show(run("main")), "text:caught: ERROR - Exception: Call depth limit exceeded: 100000 frames(pc:11)\n");
}

TEST_F(Calls, BadLinksAreErrorsNotReads) {
  install_source("app", R"(
.link gone nowhere
func main 0
CALL 0 7 0
RETURN 1
func viaMissing 0
CALL 0 link:gone 0
RETURN 1
)");
  EXPECT_EQ(show(run("main")), "text:ERROR - Exception: Invalid link in CALL: link index 7 pc: 4(pc:4)\n");
  EXPECT_EQ(show(run("viaMissing")),
            "text:ERROR - Exception: Invalid link in CALL: package nowhere is not installed, function "
            "gone(pc:13)\n");
}

TEST_F(Calls, ReturningOneOfTwoLocalArraysFreesTheOther) {
  install_source("test", R"(
func main 0
CALL @make 0
RETURN 1
func make 0
DECL 0 9 1
DECL 1 9 3
LDVARL 1
RETURN 1
)");
  FunctionInfo fi;
  ASSERT_TRUE(findFunctionByLabel("main", fi));
  ZYL_Runtime rt;
  rt.initRuntime();
  const vstack result = rt.execute_Function(fi);
  EXPECT_EQ(result.type, TYPE_ARRAY);
  EXPECT_EQ(result.ival, 1);
  ASSERT_EQ(rt.user_arrays.size(), 2u);
  EXPECT_EQ(rt.user_arrays[0].elem_type, TYPE_UNDEFINED);
  EXPECT_EQ(rt.user_arrays[1].elem_type, TYPE_STRING);
  EXPECT_TRUE(rt.user_arrays[1].temporary);
}

// Code from a compiler that did not compare argument and parameter types: an array or
// a container handed to a parameter of another type, or another value to an array
// parameter, stops the call with an error that names both types.
TEST_F(Calls, ArgumentsOfAnotherKindThanTheirParameterAreRefused) {
  const struct {
    const char* main;
    const char* parameter;
    const char* expected;
  } cases[] = {
      {"DECL 0 9 1\nLDVARL 0", "DECL 0 3", "parameter is STRING, the argument is ARRAY"},
      {"DECL 0 9 1\nLDVARL 0", "DECL 0 1", "parameter is INTEGER, the argument is ARRAY"},
      {"LDINT 7", "DECL 0 9 1", "parameter is ARRAY, the argument is INTEGER"},
      {"LDSTR \"x\"", "DECLP 0 9 3", "parameter is ARRAY, the argument is STRING"},
  };
  for (const auto& c : cases) {
    install_source("test", std::string("func main 0\n") + c.main + "\nCALL @f 1\nRETURN 1\nfunc f 1\n" +
                               c.parameter + "\nLDPARX 0\nLDINT 1\nRETURN 1\n");
    const std::string answer = show(run("main"));
    EXPECT_EQ(answer.rfind("text:ERROR - Exception: Wrong type of argument 1 for f: ", 0), 0u) << answer;
    EXPECT_NE(answer.find(c.expected), std::string::npos) << answer;
  }
}

// A member reference of a JSON value handed to a text parameter compiles and passes the
// member's JSON text, as string() of it gives.
TEST_F(Calls, JsonMemberReferencesGiveTheirTextToTextParameters) {
  const FunctionInfo go = compile_function(R"(package members;
function shown(string s)
  string shown;
  return "[" + s + "]";
end
function go()
  string go;
  json a = json("{\"o\": {\"k\": 1}, \"l\": [1, 2], \"n\": 2, \"s\": \"ab\", \"z\": null}");
  return shown(findelement(a["o"])) + shown(findelement(a["l"])) + "|" + string(findelement(a["o"])) + "|" +
         shown(findelement(a["n"])) + shown(findelement(a["s"])) + shown(findelement(a["z"])) + "|" +
         string(findelement(a["n"])) + string(findelement(a["s"])) + string(findelement(a["z"]));
end
)", "go");
  ASSERT_GE(go.package_index, 0);
  // A member that is no object or array gives its JSON text too, as string() does, not a
  // placeholder.
  EXPECT_EQ(show(run("go")), "text:[{\n    \"k\": 1\n}][[\n    1,\n    2\n]]|{\n    \"k\": 1\n}|"
                             "[2][\"ab\"][null]|2\"ab\"null");
}

TEST_F(Calls, DeclarationsOutOfOrderAreRefused) {
  EXPECT_EQ(show(run_body("DECL 1 1")),
            "text:ERROR - Exception: Local variable index not equal to variable index 0/1");
}

}  // namespace
