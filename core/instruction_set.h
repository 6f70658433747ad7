// The instruction set: the `mnemoinic` enum, the per-opcode table and code words.
//
// Everything here is derived from core/instructions.def, the one list of
// opcodes. An instruction is one 16-bit code word, opcode * 4 + operand count
// (0..3), followed by that many signed 16-bit operand words. The table is constexpr
// so the virtual machine can build its dispatch table and the listing its names
// from it at compile time; it is read-only and safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Opcodes with explicit numbers; scoped because names such as AND, READ or MAX
// would otherwise collide all over the code base.
enum class mnemoinic : std::uint16_t {
#define ZYL_OPCODE(name, number, min_operands, max_operands, vm_passes_over, converts_in_place) name = number,
#define ZYL_UNNAMED_OPCODE(constant, number, min_operands, max_operands, vm_passes_over, converts_in_place)
#include "core/instructions.def"
#undef ZYL_OPCODE
#undef ZYL_UNNAMED_OPCODE
};

// Opcodes without a name, emitted and dispatched by number.
#define ZYL_OPCODE(name, number, min_operands, max_operands, vm_passes_over, converts_in_place)
#define ZYL_UNNAMED_OPCODE(constant, number, min_operands, max_operands, vm_passes_over, converts_in_place) \
  inline constexpr int constant = number;
#include "core/instructions.def"
#undef ZYL_OPCODE
#undef ZYL_UNNAMED_OPCODE

inline constexpr int kLastOpcode = 261;
inline constexpr int kOpcodeCount = kLastOpcode + 1; // dense tables index 0..261
inline constexpr int kMaxOperandWords = 3;

// What the table knows about one opcode. `defined` is false for numbers without a
// row (0 and anything not listed); unnamed rows have an empty name.
struct OpcodeInfo {
  std::string_view name;
  std::uint8_t min_operands = 0;
  std::uint8_t max_operands = kMaxOperandWords;
  bool vm_passes_over = false;
  bool converts_in_place = false;  // may stand between POP 1 and PUSH 1 (see instructions.def)
  bool defined = false;
};

namespace instruction_set_detail {

constexpr std::array<OpcodeInfo, kOpcodeCount> buildOpcodeTable() {
  std::array<OpcodeInfo, kOpcodeCount> table{};
#define ZYL_OPCODE(name, number, min_operands, max_operands, vm_passes_over, converts_in_place) \
  table[number] = OpcodeInfo{#name, min_operands, max_operands, vm_passes_over, converts_in_place, true};
#define ZYL_UNNAMED_OPCODE(constant, number, min_operands, max_operands, vm_passes_over, converts_in_place) \
  table[number] = OpcodeInfo{{}, min_operands, max_operands, vm_passes_over, converts_in_place, true};
#include "core/instructions.def"
#undef ZYL_OPCODE
#undef ZYL_UNNAMED_OPCODE
  return table;
}

} // namespace instruction_set_detail

// Dense per-opcode table, index = opcode number.
inline constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodeTable =
    instruction_set_detail::buildOpcodeTable();

inline constexpr OpcodeInfo kUndefinedOpcodeInfo{};

// Table entry of an opcode; an undefined entry for numbers outside 0..261.
constexpr const OpcodeInfo& opcodeInfo(int opcode) {
  if (opcode < 0 || opcode > kLastOpcode)
    return kUndefinedOpcodeInfo;
  return kOpcodeTable[static_cast<std::size_t>(opcode)];
}

constexpr int opcodeNumber(mnemoinic op) { return static_cast<int>(op); }

// True for the conversions that may stand between POP 1 and PUSH 1, converting the
// value below the top where it lies: the compiler puts no other there.
constexpr bool convertsInPlace(mnemoinic op) { return opcodeInfo(opcodeNumber(op)).converts_in_place; }

// The code word of an opcode followed by `operand_count` operand words.
constexpr std::int16_t codeWord(int opcode, int operand_count) {
  return static_cast<std::int16_t>((opcode << 2) | (operand_count & 3));
}
constexpr std::int16_t codeWord(mnemoinic op, int operand_count) {
  return codeWord(opcodeNumber(op), operand_count);
}

// Opcode and operand count of a code word; a negative word gives a negative opcode.
constexpr int opcodeOf(std::int16_t word) { return static_cast<int>(word) >> 2; }
constexpr int operandCountOf(std::int16_t word) { return static_cast<int>(word) & 3; }

// True when the table allows `operand_count` operand words after this opcode.
constexpr bool operandCountAllowed(int opcode, int operand_count) {
  const OpcodeInfo& info = opcodeInfo(opcode);
  return info.defined && operand_count >= info.min_operands &&
         operand_count <= info.max_operands;
}

// Listing names by opcode, ordered; the 259 named opcodes.
extern const std::map<int, std::string> mnemonicMap;

// Listing name of an opcode; empty for 0, 204, 205 and numbers outside 1..261.
std::string getMnemonic(int opcode);
