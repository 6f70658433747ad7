// Core instructions, each case a snippet whose top value is the function's result.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

namespace {

// One table row. `body` holds instructions separated by newlines, without a `func` header or
// `RETURN`. `result` is the full text show() must give for the top value, with the type ahead of
// the value, so a right number of the wrong type still fails.
struct Case {
  const char* body;
  const char* result;
};

using CoreInstructions = VmTest;

// Serves the table-driven tests. Cases that need parameters, hand-built arrays or compiled source
// use CoreInstructions instead.
class Snippets : public VmTest {
 public:
  vstack body(const std::string& text) { return run_body(text); }
  // Runs the rows in order. A runtime error comes back as a text value, so expected failures sit
  // in the same table as ordinary results. The pc in such a text depends on the code ahead of it,
  // so adding an instruction to that row changes the number.
  void check(std::initializer_list<Case> cases) {
    // EXPECT lets the remaining rows run after a mismatch, and the streamed body tells which row
    // failed.
    for (const Case& c : cases) EXPECT_EQ(show(body(c.body)), c.result) << c.body;
  }
};

// The letters after an arithmetic name give the operand types in push order: SUB_FI takes a
// double, then an integer on top. Integer results wrap: 9223372036854775807 * 2 is 2^64 - 2, kept
// as -2. FACT wraps too, and from 66! on the product is a multiple of 2^64, so the huge argument
// gives 0. Division by zero gives inf, while modulo reports an error. MOD keeps the sign of the
// dividend, and ROUND takes halves away from zero.
TEST_F(Snippets, Arithmetic) {
  check({
      {"LDINT 7\nLDINT 2\nDIV_II", "double:3.5"},
      {"LDINT 1\nLDINT 0\nDIV_II", "double:inf"},
      {"LDNUM num:2147483647\nL2I\nLDINT 1\nADD_II", "int:-2147483648"},
      {"LDINT 1\nLDNUM num:40000\nADD_IL", "long:40001"},
      {"LDNUM num:2.5\nLDINT 1\nSUB_FI", "double:1.5"},
      {"LDNUM num:9223372036854775807\nLDNUM num:2\nMUL_LL", "long:-2"},
      {"LDINT 6\nLDNUM num:0.5\nMUL_IF", "double:3"},
      {"LDNUM num:40000\nLDINT 3\nSUB_LI", "long:39997"},
      {"LDSTR \"ab\"\nLDSTR \"cd\"\nCONC", "text:abcd"},
      {"LDINT 5\nADDC 3", "int:8"},
      {"LDNUM num:2.5\nSUBC 1", "double:1.5"},
      {"LDNUM num:7.5\nLDINT 2\nMOD", "double:1.5"},
      {"LDINT -7\nLDINT 2\nMOD", "int:-1"},
      {"LDNUM num:40001\nLDINT 7\nMOD", "long:3"},
      {"LDINT 7\nLDINT 0\nMOD", "text:ERROR - Exception: Division by zero in modulo(pc:8)\n"},
      {"LDINT -5\nABS", "int:5"},
      {"LDNUM num:-2.5\nABS", "double:2.5"},
      {"LDNUM num:-2.5\nFLOOR", "double:-3"},
      {"LDNUM num:2.5\nLDINT 0\nROUND", "double:3"},
      {"LDNUM num:-2.5\nLDINT 0\nROUND", "double:-3"},
      {"LDNUM num:3.14159\nLDINT 2\nROUND", "double:3.1400000000000001"},
      {"LDINT 7\nLDINT 0\nROUND", "int:7"},
      {"LDINT 5\nFACT", "long:120"},
      {"LDINT 21\nFACT", "long:-4249290049419214848"},
      {"LDINT 0\nFACT", "long:1"},
      {"LDNUM num:2000000000\nL2I\nFACT", "long:0"},
      {"LDINT 2\nLDINT 10\nXupY", "double:1024"},
      {"LDINT 3\nXupP 2", "double:9"},
      {"LDINT 16\nSQRT", "double:4"},
      {"LDINT 100\nLOG", "double:2"},
      {"LDINT 1\nLDINT 0\nATAN2", "double:1.5707963267948966"},
  });
}

// The first operand is how many cells to take and the second selects the result type: here 1 gives
// int, 2 long and 5 double, while 3 is refused. With 9, 1, 2 on the stack, MIN 2 1 takes only the
// 1 and 2, and the 9 left below makes the sum 10.
TEST_F(Snippets, MinAndMax) {
  check({
      {"LDINT 3\nLDINT 1\nLDINT 2\nMIN 3 1", "int:1"},
      {"LDINT 3\nLDNUM num:40000\nMAX 2 2", "long:40000"},
      {"LDNUM num:-5.0\nLDNUM num:-3.0\nMAX 2 5", "double:-3"},
      {"LDSTR \"2.5\"\nLDINT 4\nMIN 2 5", "double:2.5"},
      {"LDINT 9\nLDINT 1\nLDINT 2\nMIN 2 1\nADD_II", "int:10"},
      {"LDINT 1\nMIN 1 3", "text:ERROR - Exception: Unknown type expected in Min_(pc:6)\n"},
  });
}

// The left operand is the one pushed first. CMP_GE is a strict "greater", so 2 against 2 is false,
// and CMP_GEQ is the form that accepts equality. "B" sorts before "a" because these ASCII texts
// follow their byte values.
TEST_F(Snippets, Comparisons) {
  check({
      {"LDINT 2\nLDINT 2\nCMP_GE", "bool:0"},
      {"LDINT 2\nLDINT 2\nCMP_GEQ", "bool:1"},
      {"LDINT 1\nLDINT 2\nCMP_LE", "bool:1"},
      {"LDINT 1\nLDINT 2\nCMP_NEQ", "bool:1"},
      {"LDINT 3\nLDINT 2\nCMP_LEQ", "bool:0"},
      {"LDSTR \"abc\"\nLDSTR \"abd\"\nCMP_LE", "bool:1"},
      {"LDSTR \"abc\"\nLDSTR \"abc\"\nCMP_EQ", "bool:1"},
      {"LDSTR \"B\"\nLDSTR \"a\"\nCMP_LE", "bool:1"},
      // Numeric cells of different kinds compare by value, whichever is on top.
      {"LDNUM num:40000\nLDINT 5\nCMP_GE", "bool:1"},
      {"LDINT 5\nLDNUM num:40000\nCMP_LE", "bool:1"},
      {"LDNUM num:2.5\nLDINT 2\nCMP_GE", "bool:1"},
      {"LDINT 2\nLDNUM num:2.5\nCMP_LE", "bool:1"},
      {"LDNUM num:2.0\nLDINT 2\nCMP_EQ", "bool:1"},
  });
}

// A skip removes the values it tests and, when the condition holds, passes over the next
// instruction. The 2 at the bottom shows which way it went: it is the top value after a skip,
// otherwise the 1 covers it. The SKP_EQ row checks that an instruction is skipped together with
// its operand: LDNUM is passed over whole, and 2 + 7 gives 9.
TEST_F(Snippets, SkipsAndLogic) {
  check({
      {"LDINT 2\nLDSTR \"\"\nSKP_Zero\nLDINT 1", "int:2"},
      {"LDINT 2\nLDSTR \"x\"\nSKP_Zero\nLDINT 1", "int:1"},
      {"LDINT 2\nLDINT 5\nSKP_One\nLDINT 1", "int:2"},
      {"LDINT 2\nLDINT 3\nLDINT 1\nSKP_GE\nLDINT 1", "int:2"},
      {"LDINT 2\nLDINT 1\nLDINT 3\nSKP_GE\nLDINT 1", "int:1"},
      {"LDINT 2\nLDINT 4\nLDINT 4\nSKP_EQ\nLDNUM num:1.5 \nLDINT 7\nADD_II", "int:9"},
      {"LDINT 1\nLDINT 0\nAND", "bool:0"},
      {"LDINT 1\nLDSTR \"x\"\nAND", "bool:1"},
      {"LDINT 0\nLDINT 0\nOR", "bool:0"},
      {"LDINT 1\nLDINT 1\nXOR", "bool:0"},
      {"LDNUM num:0.5\nX2BOOL", "bool:1"},
      {"LDINT 0\nINVERSE", "bool:1"},
      {"LDINT 1 1\nINVERSE", "bool:0"},
  });
}

// LDNUM chooses the type from the value, not the spelling: 1e3 is whole and becomes an int, 40000
// becomes a long, and unreadable text becomes the double 0. In the DIV_FI row, POP 1 sets the 2
// aside, I2F converts the 7 now on top, and PUSH 1 brings the 2 back for 7.0 / 2.
TEST_F(Snippets, StackMovesAndLiterals) {
  check({
      {"LDINT 1\nLDINT 2\nSWAP", "int:1"},
      {"LDINT 1\nLDINT 2\nPOP 1", "int:1"},
      // The compiler converts second in place with POP 1, a conversion, PUSH 1.
      {"LDINT 7\nLDINT 2\nPOP 1\nI2F\nPUSH 1\nDIV_FI", "double:3.5"},
      {"LDNUM num:40000", "long:40000"},
      {"LDNUM num:123", "int:123"},
      {"LDNUM num:1.5", "double:1.5"},
      {"LDNUM num:1e3", "int:1000"},
      {"LDNUM num:abc", "double:0"},
      {"LDINT 1 1", "bool:1"},
  });
}

// F2I cuts toward zero, and a double beyond the target's range gives the lowest value of that
// type. L2I keeps the low 32 bits: 4294967301 is 2^32 + 5, hence 5. Text without a number converts
// to 0, and A2F also reads a decimal comma. F2AF accepts one floating-point conversion, with %% as
// a literal percent sign; an integer or text conversion, or a second one, is an error.
TEST_F(Snippets, Conversions) {
  check({
      {"LDINT 1 1\nB2A", "text:T"},
      {"LDINT 0 1\nB2A", "text:F"},
      {"LDNUM num:0.1\nF2A", "text:0.100000"},
      {"LDINT 42\nI2A", "text:42"},
      {"LDNUM num:40000\nL2A", "text:40000"},
      {"LDNUM num:3.9\nF2I", "int:3"},
      {"LDNUM num:-3.9\nF2I", "int:-3"},
      {"LDNUM num:1e10\nF2I", "int:-2147483648"},
      {"LDNUM num:1e30\nF2L", "long:-9223372036854775808"},
      {"LDNUM num:4294967301\nL2I", "int:5"},
      {"LDINT -3\nI2L", "long:-3"},
      {"LDINT 3\nI2F", "double:3"},
      {"LDNUM num:40000\nL2F", "double:40000"},
      {"LDSTR \"12\"\nA2I", "int:12"},
      {"LDSTR \"x\"\nA2I", "int:0"},
      {"LDSTR \"9000000000\"\nA2L", "long:9000000000"},
      {"LDSTR \"1,5\"\nA2F", "double:1.5"},
      {"LDSTR \"abc\"\nA2F", "double:0"},
      // A cell whose tag differs from the instruction's expectation converts by its tag.
      {"LDNUM num:7.5\nLDINT 2\nMOD\nF2I", "int:1"},
      {"LDNUM num:2.5\nI2A", "text:2"},
      {"LDNUM num:2.5\nLDSTR \"%.2f\"\nF2AF", "text:2.50"},
      {"LDNUM num:2.5\nLDSTR \"v=%08.3e%%\"\nF2AF", "text:v=2.500e+00%"},
      {"LDNUM num:2.5\nLDSTR \"%d\"\nF2AF", "text:ERROR - Exception: Invalid number format: %d(pc:8)\n"},
      {"LDNUM num:2.5\nLDSTR \"%f %f\"\nF2AF",
       "text:ERROR - Exception: Invalid number format: %f %f(pc:8)\n"},
      {"LDNUM num:2.5\nLDSTR \"%s\"\nF2AF", "text:ERROR - Exception: Invalid number format: %s(pc:8)\n"},
      {"LDSTR \"a b/é\"\nURL_ENCODE", "text:a%20b%2F%C3%A9"},
      {"LDSTR \"a%20b\"\nURL_DECODE", "text:a b"},
  });
}

// With no HTTP request made, the status is 0 and the headers are empty. SETOPTION 5 leaves the
// text on top, whereas SETOPTION 0 takes it and uncovers the 4.
TEST_F(Snippets, RunState) {
  check({
      {"HTTPSTATUS", "int:0"},
      {"HTTPHEADERS", "text:"},
      {"LDINT 4\nLDSTR \"x\"\nSETOPTION 5", "text:x"},
      {"LDINT 4\nLDSTR \"x\"\nSETOPTION 0", "int:4"},
  });
}

// CMP_NEQ must not be treated as the negation of CMP_EQ, since for two JSON values both are false.
TEST_F(CoreInstructions, JsonValuesAreNeitherEqualNorUnequal) {
  install_source("test", "func eq 2\nCMP_EQ\nRETURN 1\nfunc neq 2\nCMP_NEQ\nRETURN 1\n");
  vstack json(TYPE_JSON);
  EXPECT_EQ(show(run("eq", {json, json})), "bool:0");
  EXPECT_EQ(show(run("neq", {json, json})), "bool:0");
  vstack skip_json(TYPE_JSON);
  // SWAP puts the 2 below the JSON value. SKP_Zero does not count that value as zero, so LDINT 1
  // runs and the result is 1, not 2.
  install_source("test2", "func sz 1\nLDINT 2\nSWAP\nSKP_Zero\nLDINT 1\nRETURN 1\n");
  EXPECT_EQ(show(run("sz", {skip_json})), "int:1");
}

TEST_F(CoreInstructions, NonAsciiTextsCompareThroughTheCollation) {
  install_source("test", "func eq 2\nCMP_EQ\nRETURN 1\n");
  EXPECT_EQ(show(run("eq", {text_cell("\xC3\xA9"), text_cell("\xC3\xA9")})), "bool:1");
  EXPECT_EQ(show(run("eq", {text_cell("\xC3\xA9"), text_cell("e")})), "bool:0");
  // Composed and decomposed forms differ in their bytes but collate as equal.
  EXPECT_EQ(show(run("eq", {text_cell("\xC3\xA9"), text_cell("e\xCC\x81")})), "bool:1");
}

TEST_F(CoreInstructions, TextStoredIntoDateAndTimeLocalsIsParsed) {
  // The second DECL operand is the local's type, 6 for a date and 7 for a time. The day comes
  // first in the text: 1576022400 is midnight UTC on 11 December 2019. The time is seconds since
  // midnight, 3600 + 60 + 1.
  EXPECT_EQ(show(run_body("DECL 0 6\nLDSTR \"11.12.2019\"\nSTOREL 0\nLDVARL 0")), "date:1576022400");
  EXPECT_EQ(show(run_body("DECL 0 7\nLDSTR \"01:01:01\"\nSTOREL 0\nLDVARL 0")), "time:3661");
}

TEST_F(CoreInstructions, MinOverAnArrayOfUnreadableTextGivesTheStartValue) {
  install_source("test", "func main 1\nMIN 1 5\nRETURN 1\n");
  FunctionInfo fi;
  ASSERT_TRUE(findFunctionByLabel("main", fi));
  // The runtime is set up by hand because the argument is an array, which must exist in this
  // runtime's `user_arrays` before the call.
  ZYL_Runtime rt;
  rt.initRuntime();
  rt.user_arrays.emplace_back();
  rt.user_arrays[0].elem_type = TYPE_STRING;
  rt.user_arrays[0].cells().emplace_back();
  rt.user_arrays[0].cells()[0].value = text_cell("abc");
  vstack array(TYPE_ARRAY);
  // An array cell carries no elements, only the index of its entry in `user_arrays`.
  array.ival = 0;
  rt.push(array);
  // The only element has no numeric value, so nothing replaces the largest double from which the
  // minimum search starts.
  EXPECT_EQ(show(rt.execute_Function(fi)), "double:1.7976931348623157e+308");
}

TEST_F(CoreInstructions, PrintWritesByTypeWithoutLineEnd) {
  install_source("test", "func main 1\nPRINT\nLDSTR \"|\"\nPRINT\nLDINT 7\nPRINT\nLDNUM num:2.5\nPRINT\n"
                         "PRINT_DEBUGG\nRETURN 0\n");
  vstack stamp(TYPE_TIMESTAMP);
  stamp.lval = 1700000000;
  run("main", {stamp});
  // The 7 and 2.5 run together as "72.5" because PRINT adds no separator. Each PRINT also removes
  // its value, so the stack is empty at the end, shown as SP -1.
  EXPECT_EQ(consolle_text(), "14.11.2023 22:13:20|72.5\n[PC: 14, SP: -1]");
}

TEST_F(CoreInstructions, UsecGrowsDuringARun) {
  install_source("test", "func main 0\nUSEC\nUSEC\nSUB_LL\nRETURN 1\n");
  const vstack elapsed = run("main");
  EXPECT_EQ(elapsed.type, TYPE_LONG);
  // The later reading is subtracted from the earlier one, so growth shows as a negative
  // difference. Zero is allowed because both readings may fall in the same microsecond.
  EXPECT_LE(elapsed.lval, 0);
}

}  // namespace

// Compiled source from here on.

TEST_F(CoreInstructions, LowestIntegerModuloMinusOneIsACatchableError) {
  // The processor traps on this remainder; the machine must report it instead.
  const std::string source = R"(package modulo;
function lowest_int()
  int lowest_int;
  int x;
  x = -2147483647 - 1;
  return mod(x, -1);
end
function lowest_long()
  long lowest_long;
  long x;
  x = -9223372036854775807 - 1;
  return mod(x, -1);
end
function caught()
  string caught;
  int x;
  x = -2147483647 - 1;
  try
    x = mod(x, -1);
  catch
    return last_error;
  endtry
  return "no error";
end
function next_to_lowest()
  int next_to_lowest;
  int x;
  x = -2147483647;
  return mod(x, -1);
end
)";
  // This one compilation installs all four functions, which the runs below call by name.
  ASSERT_GE(compile_function(source, "lowest_int").package_index, 0);
  EXPECT_EQ(error_text(run("lowest_int")), "Integer overflow in modulo");
  EXPECT_EQ(error_text(run("lowest_long")), "Integer overflow in modulo");
  // Only the start of the message is compared, since the position of the error follows it.
  EXPECT_EQ(run("caught").text.rfind("ERROR - Exception: Integer overflow in modulo", 0), 0u);
  // Guards against refusing every divisor of -1: only the lowest value has a quotient that does
  // not fit its type.
  EXPECT_EQ(show(run("next_to_lowest")), "int:0");
}

TEST_F(CoreInstructions, NanAgainstANonNumericOperand) {
  // A JSON value below a NaN reaches the general comparison (the fast form takes two
  // numbers only): NaN is unequal to it. With the JSON value on top, neither holds.
  const std::string source = R"(package nan;
bool unequal;
bool equal;
bool json_on_top;
bool nan_itself;
function compare()
  double d;
  json j;
  d = sqrt(-1.0);
  unequal = j != d;
  equal = j == d;
  json_on_top = d != j;
  nan_itself = d != d;
end
)";
  const FunctionInfo fi = compile_function(source, "compare");
  ASSERT_GE(fi.package_index, 0);
  run("compare");
  // The values follow the order in which the globals are declared: `unequal`, `equal`,
  // `json_on_top`, `nan_itself`. The right operand is on top, so `d != j` is the case that gives
  // false.
  EXPECT_EQ(shown_globals(fi), (std::vector<std::string>{"bool:1", "bool:0", "bool:0", "bool:1"}));
}

TEST_F(CoreInstructions, AndBindsTighterThanOr) {
  const std::string source = R"(package logic;
bool or_of_and;
bool and_first;
function f()
  or_of_and = 1 == 1 || 1 == 1 && 1 == 2;
  and_first = 1 == 2 && 1 == 1 || 1 == 1;
end
)";
  const FunctionInfo fi = compile_function(source, "f");
  ASSERT_GE(fi.package_index, 0);
  run("f");
  // The first expression tells the groupings apart: true || (true && false) is true, while (true
  // || true) && false would be false. The second would become false if || bound tighter, as false
  // && (true || true).
  EXPECT_EQ(shown_globals(fi), (std::vector<std::string>{"bool:1", "bool:1"}));
}
