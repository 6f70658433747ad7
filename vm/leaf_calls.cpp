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
    if ((opcode == op(M::LDVARL) && operands == 1 && code[at + 1] >= 0 && code[at + 1] < arg_count) ||
        (opcode == op(M::LDINT) && operands == 1)) {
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
    if (loads == kMostParameters || (word != codeWord(M::LDVARL, 1) && word != codeWord(M::LDINT, 1))) return -1;
  }
  return -1;
}

}  // namespace leaf_calls
