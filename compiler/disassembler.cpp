// Decoding of code words (see disassembler.h).
#include "compiler/disassembler.h"

#include "core/instruction_set.h"

// Turns a flat vector of 16-bit code words into instructions, and those into text. The decoder
// walks the words once, taking from each code word the opcode and the number of operand words
// behind it. The text functions work only on its result, so listing from a start address decodes
// the whole code first.
std::vector<DecodedInstruction> decodeInstructions(const std::vector<std::int16_t>& code) {
  std::vector<DecodedInstruction> instructions;
  std::size_t position = 0;
  while (position < code.size()) {
    DecodedInstruction instruction;
    instruction.address = static_cast<int>(position);
    instruction.opcode = opcodeOf(code[position]);
    const int wanted = operandCountOf(code[position]);
    ++position;
    for (int i = 0; i < wanted && position < code.size(); ++i, ++position)
      instruction.operands[static_cast<std::size_t>(i)] = code[position];
    // Counts the words really read: an instruction at 5 with one of its two operands present
    // leaves position at 7, and 7 - 5 - 1 = 1.
    instruction.operand_count =
        static_cast<int>(position) - instruction.address - 1;
    instructions.push_back(instruction);
  }
  return instructions;
}

std::string formatInstruction(const DecodedInstruction& instruction) {
  std::string text = getMnemonic(instruction.opcode);
  if (text.empty())
    text.append("#").append(std::to_string(instruction.opcode));
  for (int i = 0; i < instruction.operand_count; ++i)
    text.append(" ").append(std::to_string(instruction.operands[static_cast<std::size_t>(i)]));
  return text;
}

std::string disassemble(const std::vector<std::int16_t>& code, int begin) {
  std::string text;
  for (const DecodedInstruction& instruction : decodeInstructions(code)) {
    // Filtered after decoding, since only a walk from word 0 knows where instructions begin; a
    // `begin` inside an instruction starts the text at the next one.
    if (instruction.address < begin)
      continue;
    if (!text.empty())
      text += ", ";
    text += formatInstruction(instruction);
  }
  return text;
}
