// Listing names of the instruction set, derived from the opcode table.
#include "core/instruction_set.h"

namespace {

// Checks the opcode list while compiling and derives the listing names from it. The two checks
// feed static assertions, so a repeated number or a bad operand range stops the build. The name
// map is filled once at start-up, while single lookups read the constexpr table directly and do
// not depend on the map.
constexpr bool opcodeNumbersUnique() {
  std::array<int, kOpcodeCount> seen{};
#define ZYL_OPCODE(name, number, min_operands, max_operands, vm_passes_over, converts_in_place) ++seen[number];
#define ZYL_UNNAMED_OPCODE(constant, number, min_operands, max_operands, vm_passes_over, converts_in_place) \
  ++seen[number];
#include "core/instructions.def"
#undef ZYL_OPCODE
#undef ZYL_UNNAMED_OPCODE
  for (int count : seen)
    if (count > 1)
      return false;
  return true;
}

constexpr bool operandRangesValid() {
  for (const OpcodeInfo& info : kOpcodeTable)
    if (info.min_operands > info.max_operands || info.max_operands > kMaxOperandWords)
      return false;
  return true;
}

static_assert(opcodeNumbersUnique(), "two rows of instructions.def share an opcode number");
static_assert(operandRangesValid(), "an operand range of instructions.def is out of order");
// CALL is opcode 3, so with two operand words (3 << 2) | 2 gives 14; changing its number or the
// shift fails here.
static_assert(codeWord(mnemoinic::CALL, 2) == 14, "code word layout changed");

std::map<int, std::string> buildMnemonicMap() {
  std::map<int, std::string> names;
  for (int opcode = 0; opcode < kOpcodeCount; ++opcode) {
    const OpcodeInfo& info = kOpcodeTable[static_cast<std::size_t>(opcode)];
    // Unnamed rows and numbers without a row both have an empty name, so neither gets an entry.
    if (!info.name.empty())
      names.emplace(opcode, std::string(info.name));
  }
  return names;
}

} // namespace

const std::map<int, std::string> mnemonicMap = buildMnemonicMap();

std::string getMnemonic(int opcode) { return std::string(opcodeInfo(opcode).name); }
