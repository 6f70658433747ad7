// The dispatch table of the interpreter loop, derived from core/instructions.def.
//
// Every row of the instruction table gets an entry: the handler of the same name in
// InstructionHandlers (vm/instruction_handlers.h) when one is declared, a no-op for
// rows the machine passes over, and otherwise one handler that raises
// std::runtime_error "Instruction not available: " + name.
#pragma once

class ZYL_Runtime;

// An instruction: runs on the runtime's registers; `operand_count` is the low two
// bits of the code word at pc.
using InstructionHandler = void (*)(ZYL_Runtime& rt, int operand_count);

// Opcodes 0 .. 263; entry 0 is a no-op.
inline constexpr int kDispatchTableSize = 264;

// The dense table, index = opcode.
const InstructionHandler* dispatch_table();

// True when the opcode's entry is a real handler (neither the no-op nor the
// "not available" entry).
bool has_handler(int opcode);

// True when the opcode's handler is one of the machine's own (InstructionHandlers), not
// a library family's.
bool has_core_handler(int opcode);
