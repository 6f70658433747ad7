// The instruction table, the value types and the constant tables.
#include "compiler/constant_tables.h"
#include "core/excel_functions.h"
#include "core/instruction_set.h"
#include "core/value_types.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(InstructionSet, KnownCodeWords) {
  // A code word is the opcode number times four plus the operand count: JMP is 1 * 4 + 1 = 5 and
  // MAX is 261 * 4 + 0 = 1044. The count therefore has room for 0 to 3 only.
  struct Case {
    mnemoinic op;
    int operands;
    int word;
  };
  const Case cases[] = {
      {mnemoinic::THROW, 0, 500},        {mnemoinic::ENTER, 2, 522},
      {mnemoinic::CALL, 2, 14},          {mnemoinic::LDINT, 1, 525},
      {mnemoinic::MAX, 0, 1044},         {mnemoinic::PRINT_DEBUGG, 0, 516},
      {mnemoinic::JMP, 1, 5},            {mnemoinic::EXCEL_OP, 3, 975},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codeWord(c.op, c.operands), c.word) << getMnemonic(opcodeNumber(c.op));
    // The word must split back into the same number and count, or a reader of the code would lose
    // its place among the operands.
    EXPECT_EQ(opcodeOf(codeWord(c.op, c.operands)), opcodeNumber(c.op));
    EXPECT_EQ(operandCountOf(codeWord(c.op, c.operands)), c.operands);
  }
}

TEST(InstructionSet, NamesComeFromTheTable) {
  EXPECT_EQ(getMnemonic(236), "PROPER");
  EXPECT_EQ(getMnemonic(1), "JMP");
  EXPECT_EQ(getMnemonic(261), "MAX");
  EXPECT_EQ(getMnemonic(11), "SKP_Zero");
  EXPECT_EQ(getMnemonic(163), "nxCHAR");
  EXPECT_EQ(getMnemonic(104), "XupY");
  for (int unnamed : {0, 204, 205, 262, -1, 1000})
    EXPECT_EQ(getMnemonic(unnamed), "") << unnamed;
  // Numbers run from 1 to 261 with 204 and 205 left out, which makes 259 names. Those two are the
  // base32 opcodes, which have no mnemonic, so getMnemonic gives an empty text for them as it does
  // for numbers out of range.
  EXPECT_EQ(mnemonicMap.size(), 259u);
  EXPECT_EQ(mnemonicMap.begin()->first, 1);
  EXPECT_EQ(mnemonicMap.rbegin()->first, 261);
  EXPECT_EQ(kOpBase32Encode, 204);
  EXPECT_EQ(kOpBase32Decode, 205);
}

// The allowed count can be a range: CALL takes 2 or 3, RETURN 0 or 1. Number 0 is no instruction,
// so even zero operands are refused for it.
TEST(InstructionSet, OperandRangesAndNoEffectRows) {
  EXPECT_TRUE(operandCountAllowed(opcodeNumber(mnemoinic::CALL), 2));
  EXPECT_TRUE(operandCountAllowed(opcodeNumber(mnemoinic::CALL), 3));
  EXPECT_FALSE(operandCountAllowed(opcodeNumber(mnemoinic::CALL), 1));
  EXPECT_TRUE(operandCountAllowed(opcodeNumber(mnemoinic::RETURN), 0));
  EXPECT_TRUE(operandCountAllowed(opcodeNumber(mnemoinic::RETURN), 1));
  EXPECT_FALSE(operandCountAllowed(opcodeNumber(mnemoinic::ENTER), 1));
  EXPECT_FALSE(operandCountAllowed(0, 0));
  EXPECT_TRUE(operandCountAllowed(kOpBase32Encode, 0));

  int passed_over = 0;
  for (const OpcodeInfo& info : kOpcodeTable)
    passed_over += info.vm_passes_over ? 1 : 0;
  EXPECT_EQ(passed_over, 7); // THROW1 CPARRAY DECLARRAY ARRAY NOOP HTTP_FORM JSONTAG
  EXPECT_TRUE(opcodeInfo(175).vm_passes_over);
  EXPECT_FALSE(opcodeInfo(211).vm_passes_over);
}

// Numbers outside the type table give an empty name instead of failing, while 0 has a name of its
// own.
TEST(ValueTypes, ListingNames) {
  const std::pair<int, const char*> cases[] = {
      {0, "NOT DEFINED"}, {1, "INTEGER"}, {5, "DOUBLE"},    {8, "TIMESTAMP"},
      {12, "JSONref"},    {13, "XMLref"}, {14, "CONTAINER"}, {15, ""},
      {-1, ""},
  };
  for (const auto& [type, name] : cases)
    EXPECT_EQ(stringFromType(type), name) << type;
  EXPECT_TRUE(isnumeric_type(TYPE_LONG));
  EXPECT_FALSE(isnumeric_type(TYPE_BOOL));
}

TEST(SpreadsheetCatalogue, FunctionsLeaveTheirTypeAndStatementsNothing) {
  std::map<int, var_types> functions = {
      {0, TYPE_INT},     {1, TYPE_INT},     {4, TYPE_INT},     {11, TYPE_JSON},
      {12, TYPE_ARRAY},  {13, TYPE_INT},    {14, TYPE_INT},    {15, TYPE_STRING},
      {16, TYPE_ARRAY},  {17, TYPE_ARRAY},  {18, TYPE_INT},    {19, TYPE_INT},
      {20, TYPE_STRING}, {21, TYPE_STRING}, {26, TYPE_STRING}, {34, TYPE_STRING},
      {36, TYPE_INT},    {39, TYPE_INT},
  };
  for (const ExcelOperation& operation : kExcelOperations) {
    const auto function = functions.find(operation.number);
    // An operation missing from the map counts as a statement and must have TYPE_UNDEFINED, so a
    // new function needs a row above.
    const var_types expected = function == functions.end() ? TYPE_UNDEFINED : function->second;
    EXPECT_EQ(operation.result, expected) << operation.word;
  }
  EXPECT_EQ(kLastExcelFunction, 42);
  EXPECT_EQ(findExcelOperation("excel_sheetaddress")->max_args, 5);
  EXPECT_EQ(findExcelOperation("excel_gettableinfo"), nullptr);
}

// The compile-time tables keep numbers as text, the form in which they reach the number pool. at()
// throws for a missing key, which fails the test.
TEST(ConstantTables, Values) {
  EXPECT_EQ(compileTimeConstantsFloat.at("pi"), "3.141592654");
  EXPECT_EQ(compileTimeConstantsFloat.at("e"), "2.718281828459");
  EXPECT_EQ(compileTimeConstantsInt.at("sha512"), "4");
  EXPECT_EQ(compileTimeConstantsInt.at("aes256cbc"), "2");
  EXPECT_EQ(compileTimeConstantsString.at("linetype_mediumdashdotdot"), "mediumDashDotDot");
  EXPECT_EQ(runtimeConstants.at("islinux"), FileInfoTypes::IsLinux);
  EXPECT_EQ(static_cast<int>(runtimeConstants.at("isserver")), 303);
  EXPECT_EQ(ParenthesisTokens.at("["), "]");
  EXPECT_EQ(static_cast<int>(ExcelRTFunctions::excel_placechart), 42);
  // Fixes a position in the table, so inserting a row before it breaks this check.
  EXPECT_EQ(kExcelOperations[24].word, "excel_setconditionalformatting");
}

} // namespace
