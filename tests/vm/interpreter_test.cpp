// The interpreter loop: results, skipped words, error texts and the dispatch table.
#include <gtest/gtest.h>

#include "core/instruction_set.h"
#include "tests/vm/vm_test_support.h"
#include "vm/dispatch.h"

namespace {

using Interpreter = VmTest;

TEST_F(Interpreter, ReturnWithEmptyStackGivesNoResult) {
  install_source("test", "func main 0\nRETURN 0\n");
  EXPECT_EQ(show(run("main")), "text:No result");
}

TEST_F(Interpreter, NegativePackageIndexGivesFunctionNotFound) {
  FunctionInfo fi;
  fi.package_index = -1;
  ZYL_Runtime rt;
  rt.initRuntime();
  EXPECT_EQ(show(rt.execute_Function(fi)), "text:Function  not found");
}

TEST_F(Interpreter, WordsOutsideTheOpcodeRangeAreSkippedWithTheirOperands) {
  // 0 with one operand, 262 with two operands, a negative word with none.
  EXPECT_EQ(show(run_body(".word 1\n.word 99\n.word 1050\n.word 93\n.word 93\n.word -4\nLDINT 5")),
            "int:5");
}

TEST_F(Interpreter, PassedOverInstructionsDoNothing) {
  EXPECT_EQ(show(run_body("LDINT 3\nNOOP 1 2 3\nTHROW1\nCPARRAY 4\nDECLARRAY\nARRAY 1 1\n"
                          "HTTP_FORM 9\nJSONTAG 1 1")),
            "int:3");
}

TEST_F(Interpreter, ErrorTexts) {
  const struct {
    const char* body;
    const char* result;
  } cases[] = {
      // A jump outside the code fails at the next fetch, with the target twice.
      {"JMP 500", "text:ERROR - Exception: Array check error: 500 pc: 500"},
      {"ADD_II", "text:ERROR - Exception: Stack underflow: 2 pc: 4"},
      {"LDSTR \"boom\"\nTHROW", "text:ERROR - Exception: Thrown in: main:boom\n(pc:6)\n"},
      // PUSH moves sp past the stack without writing; reported with the advanced pc.
      {"PUSH 5",
       "text:ERROR - Exception: Stack pointer exeeds stack after operation at 6, Stack size 0, "
       "Stack pointer: 4(pc:6)\n"},
      // A message that already holds the prefix is not prefixed again.
      {"LDSTR \"ERROR - Exception: inner\"\nTHROW",
       "text:Thrown in: main:ERROR - Exception: inner\n(pc:6)\n"},
  };
  for (const auto& c : cases) {
    consolle_clear();
    const vstack result = run_body(c.body);
    EXPECT_EQ(show(result), c.result) << c.body;
    EXPECT_EQ(consolle_text(), result.text + "\n") << c.body;
  }
}

// Every row the machine runs (neither undefined nor passed over) reaches a handler of its
// own. A row without one raises "Instruction not available: " + its name, as a name
// declared by two handler families (vm/handler_families.h) would leave it; no row may.
TEST_F(Interpreter, EveryRowTheMachineRunsHasAHandler) {
  int rows = 0;
  for (int opcode = 1; opcode <= kLastOpcode; ++opcode) {
    const OpcodeInfo& info = kOpcodeTable[static_cast<size_t>(opcode)];
    if (!info.defined || info.vm_passes_over) continue;
    ++rows;
    const std::string name = info.name.empty() ? "opcode " + std::to_string(opcode) : std::string(info.name);
    EXPECT_TRUE(has_handler(opcode)) << name << " has no handler";
    if (has_handler(opcode)) continue;
    EXPECT_EQ(show(run_body(".word " + std::to_string(opcode * 4))),
              "text:ERROR - Exception: Instruction not available: " + name + "(pc:4)\n");
  }
  EXPECT_GT(rows, 200);
}

TEST_F(Interpreter, OperandsRunningPastTheCodeAreAFetchError) {
  install_assembled([] {
    package record = assemble("test", "func main 0\n");
    record.binary.push_back(codeWord(mnemoinic::LDINT, 1));  // operand missing
    return record;
  }());
  EXPECT_EQ(show(run("main")), "text:ERROR - Exception: Array check error: 5 pc: 4");
  // LDINT without operand words reads the word after it, which must exist.
  install_assembled([] {
    package record = assemble("test", "func main 0\n");
    record.binary.push_back(codeWord(mnemoinic::LDINT, 0));
    return record;
  }());
  EXPECT_EQ(show(run("main")), "text:ERROR - Exception: Array check error: 5 pc: 4");
}

TEST_F(Interpreter, EveryRowIsDispatched) {
  // Rows the machine passes over are no-ops; every other row has a handler or raises
  // "Instruction not available"; core instructions all have handlers.
  for (const char* core : {"JMP", "CALL", "RETURN", "ENTER", "LDPARX", "TRY", "TRYAGAIN", "CATCH", "ENDTRY",
                           "LASTERROR", "THROW", "ADD_II", "DIV_FF", "CMP_LEQ", "SKP_One", "MIN", "MAX", "F2AF",
                           "PRINT", "USEC", "URL_ENCODE", "URL_DECODE", "SETOPTION", "INVERSE", "ATAN2"}) {
    const auto found = std::find_if(mnemonicMap.begin(), mnemonicMap.end(),
                                    [&](const auto& row) { return row.second == core; });
    ASSERT_NE(found, mnemonicMap.end()) << core;
    EXPECT_TRUE(has_handler(found->first)) << core;
  }
  for (int opcode : {126, 136, 139, 140, 175, 201, 226}) EXPECT_FALSE(has_handler(opcode)) << opcode;
}

}  // namespace
