// Decoding of code words into instructions, for listings, traces and tests.
//
// Uses only the instruction table; a word whose opcode has no row decodes with its
// number. Reads nothing past the end of the code: a cut-off instruction keeps the
// operands that are there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct DecodedInstruction {
  int address = 0;       // index of the code word
  int opcode = 0;
  int operand_count = 0; // operand words present
  std::array<int, 3> operands = {};
};

std::vector<DecodedInstruction> decodeInstructions(const std::vector<std::int16_t>& code);

// "NAME op op" ("#204 ..." for an opcode without a name).
std::string formatInstruction(const DecodedInstruction& instruction);

// The instructions from address `begin` on, as "NAME op, NAME op op, ...".
std::string disassemble(const std::vector<std::int16_t>& code, int begin = 0);
