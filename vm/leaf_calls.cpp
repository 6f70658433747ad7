// Finding the calls of leaf functions (vm/leaf_calls.h).
#include "vm/leaf_calls.h"

#include "core/instruction_set.h"
#include "vm/numeric_cells.h"

namespace leaf_calls {

namespace {

using arithmetic_forms::M;
using arithmetic_forms::op;

bool is_arithmetic_form(int opcode) {
  return (opcode >= op(M::ADD_II) && opcode <= op(M::ADD_FF)) || (opcode >= op(M::SUB_II) && opcode <= op(M::MUL_FF));
}

// The loads of a leaf's body and of the arguments before its call: a parameter (an
// argument's local) and an int constant.
bool is_leaf_load(int opcode) { return opcode == op(M::LDVARL) || opcode == op(M::LDINT); }

// The body at `at` after the parameters: straight loads of parameters and int constants
// and arithmetic, one value left for its RETURN 1.
bool is_leaf_body(const int16_t* code, int32_t size, int32_t at, int32_t arg_count) {
  int depth = 0;
  for (int steps = 0; steps < kMostInstructions; ++steps) {
    if (at < 0 || at >= size) return false;
    const int opcode = opcodeOf(code[at]);
    const int operands = operandCountOf(code[at]);
    if (at + operands >= size) return false;
    if (opcode == op(M::RETURN)) return operands == 1 && code[at + 1] == 1 && depth == 1;
    if (is_leaf_load(opcode) && operands == 1 &&
        (opcode == op(M::LDINT) || (code[at + 1] >= 0 && code[at + 1] < arg_count))) {
      if (++depth > kMostValues) return false;
    } else if (is_arithmetic_form(opcode) && operands == 0 && depth >= 2) {
      --depth;
    } else {
      return false;
    }
    at += 1 + operands;
  }
  return false;
}

}  // namespace

bool is_leaf_call(const int16_t* code, int32_t size, int32_t pc) {
  const int32_t entry = code[pc + 1];
  const int32_t arg_count = code[pc + 2];
  if (arg_count < 1 || arg_count > kMostParameters || code[entry + 2] != arg_count) return false;
  for (int32_t i = 0; i < arg_count; ++i)
    if (!is_plain_number_kind(static_cast<var_types>(code[entry + 3 + 5 * i + 2]))) return false;
  return is_leaf_body(code, size, entry + 3 + 5 * arg_count, arg_count);
}

int32_t call_after_loads(const int16_t* code, int32_t size, int32_t pc, int32_t& loads) {
  loads = 0;
  for (int32_t at = pc; at >= 0 && at + 2 < size; at += 2, ++loads) {
    const int16_t word = code[at];
    if (word == codeWord(M::CALL, 2)) return loads > 0 ? at : -1;
    if (loads == kMostParameters || operandCountOf(word) != 1 || !is_leaf_load(opcodeOf(word))) return -1;
  }
  return -1;
}

bool leaf_call_reads(int opcode) {
  // The call, the callee's ENTER and parameter pairs it passes over (their shape is a
  // plain call's), and its body.
  return opcode == opcodeOf(kCallWord) || opcode == opcodeOf(kEnterWord) || opcode == opcodeOf(kDeclareWord) ||
         opcode == op(M::LDPARX) || is_leaf_load(opcode) || is_arithmetic_form(opcode) || opcode == op(M::RETURN);
}

}  // namespace leaf_calls
