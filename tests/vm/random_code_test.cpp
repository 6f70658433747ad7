// Code words come from package text, which can come from outside: random straight-line
// code with random operands must end in a result or an error text, never a crash.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "core/instruction_set.h"
#include "tests/vm/vm_test_support.h"
#include "vm/dispatch.h"

namespace {

using RandomCode = VmTest;

// Only the machine's own instructions (library ones reach files, shells and the
// network). Those that move pc backwards or into other functions can loop for ever (the
// machine has no instruction budget), so they stay out of the mix.
bool moves_control(std::string_view name) {
  static const std::set<std::string_view> kControl = {"JMP", "JMPR", "CALL", "RETURN", "ENTER", "TRY", "TRYAGAIN"};
  return kControl.count(name) > 0;
}

TEST_F(RandomCode, RandomInstructionsNeverCrash) {
  std::mt19937 random(20261216);
  std::vector<int> opcodes;
  for (int opcode = 1; opcode <= kLastOpcode; ++opcode) {
    const OpcodeInfo& info = kOpcodeTable[static_cast<size_t>(opcode)];
    if (info.defined && has_core_handler(opcode) && !moves_control(info.name)) opcodes.push_back(opcode);
  }
  std::uniform_int_distribution<size_t> pick(0, opcodes.size() - 1);
  std::uniform_int_distribution<int> small(-3, 12);
  for (int program = 0; program < 2000; ++program) {
    package record = assemble("test", "func main 0\nLDINT 3\nLDSTR \"seed\"\nLDNUM num:2.5\n");
    for (int i = 0; i < 25; ++i) {
      const int opcode = opcodes[pick(random)];
      const OpcodeInfo& info = kOpcodeTable[static_cast<size_t>(opcode)];
      const int count = std::uniform_int_distribution<int>(info.min_operands, info.max_operands)(random);
      record.binary.push_back(codeWord(opcode, count));
      for (int k = 0; k < count; ++k) record.binary.push_back(static_cast<int16_t>(small(random)));
    }
    record.binary.push_back(codeWord(mnemoinic::RETURN, 1));
    record.binary.push_back(1);
    install_assembled(std::move(record));
    const vstack result = run("main");
    EXPECT_LE(static_cast<int>(result.type), static_cast<int>(TYPE_CONTAINER)) << "program " << program;
  }
}

}  // namespace
