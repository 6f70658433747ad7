// SORTARRAYS on the arrays of local and global variables, text collation in the
// comparison instructions, and the handler table of the whole family.
#include <gtest/gtest.h>

#include <string>

#include "core/instruction_set.h"
#include "tests/vm/text/text_vm_fixture.h"
#include "vm/dispatch.h"

namespace {

using SortArrays = TextVm;

// main(a, b): both parameters are arrays; sorts them with `options` and returns 0.
std::string sorter(const std::string& options) {
  // The options become a string literal in assembler source, so each quote needs a backslash.
  // Backslashes themselves are not escaped, so the options must not contain them.
  std::string escaped;
  for (const char c : options) {
    if (c == '"') escaped += '\\';
    escaped += c;
  }
  // The parameters land in local slots 0 and 1, the numbers that sortColumns refers to. The
  // options text is pushed last, directly before SORTARRAYS takes it.
  return "func main 2\nDECL 0 9 3\nLDPARX 0\nDECL 1 9 1\nLDPARX 1\nLDSTR \"" + escaped +
         "\"\nSORTARRAYS 0\nLDINT 0\nRETURN 1\n";
}

// Direction 1 is ascending and -1 descending. The two rows named "a" have ages 2 and 4, so the
// second key puts 4 first. The arrays are sorted in place, which is why the cells are read through
// the original array values after the run.
TEST_F(SortArrays, SecondKeyDescendingAmongEqualFirstKeys) {
  const vstack names = add_array(TYPE_STRING, {text_cell("b"), text_cell("a"), text_cell("c"), text_cell("a")});
  const vstack ages = add_array(TYPE_INT, {int_cell(1), int_cell(2), int_cell(3), int_cell(4)});
  const vstack result = run_main(sorter(R"({"sortColumns":[0,1],"sortDirections":[1,-1]})"), {names, ages});
  EXPECT_EQ(show(result), "int:0");
  EXPECT_EQ(cells(names), "[a][a][b][c]");
  EXPECT_EQ(cells(ages), "[int:4][int:2][int:1][int:3]");
}

// Direction 0 marks an array that is carried along without being compared: the amounts follow the
// order of the names.
TEST_F(SortArrays, ValuesMoveWithTheirRowsKeysStay) {
  const vstack names = add_array(TYPE_STRING, {text_cell("b"), text_cell("c"), text_cell("a")});
  const vstack amounts = add_array(TYPE_DOUBLE, {double_cell(2.5), double_cell(3.25), double_cell(1.125)});
  // The amounts were added second, hence index 1. The key belongs to the position and not to the
  // value: after the sort cell 0 holds 1.125, which came from the third row, and is still called
  // "first".
  runtime->user_arrays[1].cells()[0].set_key("first");
  run_main(sorter(R"({"sortColumns":[0,1],"sortDirections":[1,0]})"), {names, amounts});
  EXPECT_EQ(cells(names), "[a][b][c]");
  EXPECT_EQ(cells(amounts), "[double:1.125][double:2.5][double:3.25]");
  EXPECT_EQ(runtime->user_arrays[1].cells()[0].key(), "first");
}

// The order follows the locale that SetUp chooses. By bytes the accented letter would come after
// "f"; here it stands between "e" and "f". "E" precedes "e" although it came later in the input,
// so case decides between them. The second array shows which row each word came from.
TEST_F(SortArrays, CollationOfCaseAndAccents) {
  const vstack words = add_array(TYPE_STRING, {text_cell("f"), text_cell("\xC3\xA9"), text_cell("e"),
                                              text_cell("D"), text_cell("E")});
  const vstack order = add_array(TYPE_INT, {int_cell(1), int_cell(2), int_cell(3), int_cell(4), int_cell(5)});
  run_main(sorter(R"({"sortColumns":[0,1],"sortDirections":[1,0]})"), {words, order});
  EXPECT_EQ(cells(words), "[D][E][e][\xC3\xA9][f]");
  EXPECT_EQ(cells(order), "[int:4][int:5][int:3][int:2][int:1]");
}

TEST_F(SortArrays, DescendingDatesAndAnArrayListedTwice) {
  // The array starts empty and its cells are filled by hand, because a date keeps its seconds in
  // lval.
  const vstack days = add_array(TYPE_DATE, {});
  for (const int64_t seconds : {86400, -86400, 0}) {
    arr_cell cell;
    cell.value.type = TYPE_DATE;
    cell.value.lval = seconds;
    runtime->user_arrays[0].cells().push_back(cell);
  }
  const vstack tags = add_array(TYPE_STRING, {text_cell("x"), text_cell("y"), text_cell("z")});
  // Array 0 is listed both as a key and as a carried array, yet its rows may move only once. The
  // sort swaps the last two rows, so a second move would swap them back to 86400, -86400, 0.
  run_main(sorter(R"({"sortColumns":[0,0,1],"sortDirections":[-1,0,0]})"), {days, tags});
  EXPECT_EQ(cells(days), "[date:86400][date:0][date:-86400]");
  EXPECT_EQ(cells(tags), "[x][z][y]");
}

// The arrays have three and four cells in every case, so the first three cases also show that the
// options and the array references are checked before the sizes. Reading the cells afterwards
// proves that nothing moved before the error.
TEST_F(SortArrays, ErrorsLeaveTheArraysAsTheyWere) {
  struct Case {
    const char* options;
    const char* error;
  };
  const Case cases[] = {
      {R"({"sortColumns":[0,1],"sortDirections":[1]})", "Multisort arrays with mismatched or empty parameters"},
      {R"({"sortDirections":[1]})", "Multisort arrays with mismatched or empty parameters"},
      {R"({"sortColumns":[0,7],"sortDirections":[1,0]})", "Referenced array in sort_array not found"},
      {R"({"sortColumns":[0,1],"sortDirections":[1,0]})", "Arrays in multisort do not have the same size"},
  };
  for (const Case& c : cases) {
    // Each case gets its own runtime, so the arrays sit at indexes 0 and 1 again and no state
    // carries over from the failed run.
    fresh_runtime();
    const vstack three = add_array(TYPE_INT, {int_cell(3), int_cell(1), int_cell(2)});
    const vstack four = add_array(TYPE_INT, {int_cell(4), int_cell(3), int_cell(2), int_cell(1)});
    EXPECT_EQ(outcome(run_main(sorter(c.options), {three, four})), std::string("error:") + c.error)
        << c.options;
    EXPECT_EQ(cells(three), "[int:3][int:1][int:2]");
    EXPECT_EQ(cells(four), "[int:4][int:3][int:2][int:1]");
  }
  fresh_runtime();
  const vstack one = add_array(TYPE_INT, {int_cell(1)});
  // Both parameters name the same array here; the options text is what fails, and only the error
  // prefix is compared.
  const std::string not_json = outcome(run_main(sorter("{sortColumns"), {one, one}));
  EXPECT_EQ(not_json.rfind("error:", 0), 0u) << not_json;
}

TEST_F(SortArrays, GlobalArrayVariables) {
  fresh_runtime();
  const vstack values = add_array(TYPE_INT, {int_cell(2), int_cell(1)});
  // A negative column refers to a global: -1 is the global at index 0. The steps of run_main are
  // written out here because the global must be set between installing the package and running it.
  const int package_index = install_source("test", R"(
.global g 9
func main 0
LDSTR "{\"sortColumns\":[-1],\"sortDirections\":[1]}"
SORTARRAYS 0
LDINT 0
RETURN 1
)");
  // The global holds the index of the array in user_arrays, so the sort reaches the array prepared
  // above.
  pack[static_cast<size_t>(package_index)].global_values.get().at(0).ival = values.ival;
  FunctionInfo fi;
  fi.package_index = -1;
  ASSERT_TRUE(findFunctionByLabel("main", fi));
  EXPECT_EQ(show(runtime->execute_Function(fi)), "int:0");
  EXPECT_EQ(cells(values), "[int:1][int:2]");
}

using Collation = TextVm;

// Equality follows the locale too: the two spellings of the accented word differ in the case of
// their first letter, and so in bytes, but compare equal. The accented letter also sorts before
// "f", which a comparison of bytes would reverse.
TEST_F(Collation, ComparisonsUseTheRunLocale) {
  check({
      {"LDSTR \"B\"\nLDSTR \"a\"\nCMP_LE", "bool:1"},
      {"LDSTR \"\xC3\x89" "cole\"\nLDSTR \"\xC3\xA9" "cole\"\nCMP_EQ", "bool:1"},
      {"LDSTR \"\xC3\xA9\"\nLDSTR \"f\"\nCMP_LE", "bool:1"},
      {"LDSTR \"e\"\nLDSTR \"\xC3\xA9\"\nCMP_LE", "bool:1"},
  });
}

// This test needs no fixture, since it asks the handler table without running code. The list is
// kept by hand: an instruction added to the family is checked only once it is entered here.
TEST(TextHandlerTable, EveryInstructionOfTheFamilyHasAHandler) {
  const mnemoinic family[] = {
      mnemoinic::LENGTH,      mnemoinic::LEFT,          mnemoinic::RIGHT,         mnemoinic::MID,
      mnemoinic::BETWEEN,     mnemoinic::SUBSTITUTE,    mnemoinic::POS,           mnemoinic::SUBSTR,
      mnemoinic::SUBSTR2,     mnemoinic::REPEAT_STR,    mnemoinic::EXPLODE,       mnemoinic::IMPLODE,
      mnemoinic::FORMAT,      mnemoinic::VALUECOUNT,    mnemoinic::GETVALUE,      mnemoinic::nxCHAR,
      mnemoinic::ASCII,       mnemoinic::LOWER,         mnemoinic::UPPER,         mnemoinic::FROM_UTF,
      mnemoinic::TO_UTF,      mnemoinic::TRIM,          mnemoinic::PROPER,        mnemoinic::SORTARRAYS,
      mnemoinic::REGEX_MATCH, mnemoinic::REGEX_SEARCH,  mnemoinic::REGEX_EXTRACT, mnemoinic::REGEX_REPLACE,
      mnemoinic::D2A,         mnemoinic::D2AF,          mnemoinic::A2D,           mnemoinic::T2A,
      mnemoinic::T2AF,        mnemoinic::A2T,           mnemoinic::A2TS,          mnemoinic::TS2A,
      mnemoinic::TS2AF,       mnemoinic::ADDD,          mnemoinic::DATED,         mnemoinic::DAYSD,
      mnemoinic::TIMS,        mnemoinic::SECT,          mnemoinic::NOW,           mnemoinic::AF2D,
      mnemoinic::AF2TS,       mnemoinic::LDDATETIME,    mnemoinic::MAKEDATE,
  };
  for (const mnemoinic op : family) EXPECT_TRUE(has_handler(opcodeNumber(op))) << getMnemonic(opcodeNumber(op));
}

}  // namespace
