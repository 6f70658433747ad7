// Finding the calls of leaf functions (vm/leaf_calls.h).
#include "vm/leaf_calls.h"

#include <algorithm>

#include "core/instruction_set.h"
#include "vm/numeric_cells.h"

namespace leaf_calls {

namespace {

using arithmetic_forms::M;
using arithmetic_forms::op;

bool is_arithmetic_form(int opcode) {
  return (opcode >= op(M::ADD_II) && opcode <= op(M::ADD_FF)) || (opcode >= op(M::SUB_II) && opcode <= op(M::MUL_FF));
}

// The loads of a leaf's body: a parameter (an argument's local) and an int constant.
bool is_leaf_load(int opcode) { return opcode == op(M::LDVARL) || opcode == op(M::LDINT); }
// The loads of a leaf call's last arguments: those and a pool number.
bool is_argument_load(int opcode) { return is_leaf_load(opcode) || opcode == op(M::LDNUM); }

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

bool is_compare(int opcode) { return opcode >= op(M::CMP_GE) && opcode <= op(M::CMP_LEQ); }
bool is_skip(int opcode) { return opcode == op(M::SKP_One) || opcode == op(M::SKP_Zero); }

// The values of a number leaf's body on its stack: how many, and which are int
// constants (bit i for the i-th from the bottom) in a long or double leaf, where a
// constant is of the int kind until I2L or I2F, a store or a form takes it.
struct Values {
  int depth = 0;
  uint32_t constants = 0;

  int kind_at(int from_top, int kind) const { return ((constants >> (depth - 1 - from_top)) & 1u) != 0 ? 0 : kind; }
  bool push(bool constant) {
    if (depth == kMostValues) return false;
    constants = (constants & ~(1u << depth)) | (constant ? 1u << depth : 0u);
    ++depth;
    return true;
  }
  bool pop(int count) {
    if (depth < count) return false;
    depth -= count;
    constants &= (1u << depth) - 1u;
    return true;
  }
  bool operator==(const Values& other) const { return depth == other.depth && constants == other.constants; }
};

// An ADD, SUB or MUL form on the two top values of a leaf over `kind`: its operands of
// the kinds the values have and its result of `kind`; the result replaces them.
bool takes_form(int opcode, int kind, Values& values) {
  if (values.depth < 2) return false;
  const arithmetic_forms::ArithmeticForm form = arithmetic_forms::form_of(opcode);
  if (form.left != values.kind_at(1, kind) || form.right != values.kind_at(0, kind) ||
      arithmetic_forms::result_kind(form) != kind)
    return false;
  return values.pop(2) && values.push(false);
}

// What one instruction of a number leaf's body over `kind` at `at` (its operands inside
// the code, `slots` parameters and locals) does to its values, and where a jump or skip
// there lands (-1 for none); false when the body may not hold it.
bool number_leaf_instruction(const int16_t* code, int32_t size, int32_t at, int32_t slots, int kind, Values& values,
                             int32_t& lands) {
  const int opcode = opcodeOf(code[at]);
  const int operands = operandCountOf(code[at]);
  const int32_t next = at + 1 + operands;
  lands = -1;
  if (operands == 1 && (opcode == op(M::LDVARL) || opcode == op(M::LDINT))) {
    if (opcode == op(M::LDVARL) && (code[at + 1] < 0 || code[at + 1] >= slots)) return false;
    return values.push(opcode == op(M::LDINT) && kind != 0);
  }
  if (operands == 1 && opcode == op(M::STOREL)) return code[at + 1] >= 0 && code[at + 1] < slots && values.pop(1);
  if (operands == 1 && opcode == op(M::JMP)) {
    lands = code[at + 1];
    return lands > at;
  }
  if (operands != 0) return false;
  if (is_arithmetic_form(opcode)) return takes_form(opcode, kind, values);
  if ((kind == 1 && opcode == op(M::I2L)) || (kind == 2 && opcode == op(M::I2F)))
    return values.depth >= 1 && values.kind_at(0, kind) == 0 && values.pop(1) && values.push(false);
  if (is_compare(opcode)) {  // its truth goes to the SKP_One or SKP_Zero right after it
    return values.pop(2) && values.push(false) && next < size &&
           (code[next] == codeWord(M::SKP_One, 0) || code[next] == codeWord(M::SKP_Zero, 0));
  }
  if (!is_skip(opcode) || next >= size) return false;
  lands = next + 1 + operandCountOf(code[next]);  // past the instruction it passes over
  return values.pop(1);
}

// A RETURN 1 at `at` of a number leaf over `kind` with `values`: one value, an int
// constant returned (of a long or double leaf) exactly where the LDINT that loaded it
// is right before, as the leaf's step tells them apart.
bool returns_one_value(const int16_t* code, int32_t at, int kind, const Values& values) {
  if (values.depth != 1) return false;
  return kind == 0 || (values.kind_at(0, kind) == 0) == (code[at - 2] == combined_runs::kLoadIntWord);
}

// The body of a number leaf over `kind` at `at` with `slots` parameters and locals:
// every instruction reached with the same values whichever way it is reached, one value
// at each RETURN 1, and every jump and skip landing on an instruction of the body.
bool is_number_leaf_body(const int16_t* code, int32_t size, int32_t at, int32_t slots, int kind) {
  int32_t lands[kMostNumberLeafInstructions];  // where its jumps and skips land
  Values landing_values[kMostNumberLeafInstructions];  // with these values
  bool landed[kMostNumberLeafInstructions] = {};
  int branches = 0;
  int32_t furthest = at;
  Values values;
  bool reached = true;  // by the instruction before (not after a JMP or RETURN)
  for (int count = 0; count < kMostNumberLeafInstructions; ++count) {
    if (at < 0 || at >= size || at + operandCountOf(code[at]) >= size) return false;
    for (int j = 0; j < branches; ++j) {
      if (lands[j] != at) continue;
      if (reached && !(landing_values[j] == values)) return false;
      values = landing_values[j];
      reached = true;
      landed[j] = true;
    }
    if (!reached) return false;  // nothing goes there
    if (code[at] == codeWord(M::RETURN, 1) && code[at + 1] == 1) {
      if (!returns_one_value(code, at, kind, values)) return false;
      if (at >= furthest) return std::find(landed, landed + branches, false) == landed + branches;
      reached = false;  // a RETURN 1 inside an if: the body goes on where a branch lands
    } else {
      int32_t landing = -1;
      if (!number_leaf_instruction(code, size, at, slots, kind, values, landing)) return false;
      if (landing >= 0) {
        lands[branches] = landing;
        landing_values[branches++] = values;
        if (landing > furthest) furthest = landing;
        if (opcodeOf(code[at]) == op(M::JMP)) reached = false;
      }
    }
    at += 1 + operandCountOf(code[at]);
  }
  return false;
}

// The form kind of a number leaf's declared type: int 0, long 1, double 2; -1 else.
int kind_of_declared(int16_t type) {
  if (type == TYPE_INT) return 0;
  if (type == TYPE_LONG) return 1;
  return type == TYPE_DOUBLE ? 2 : -1;
}

}  // namespace

int number_leaf_kind(const int16_t* code, int32_t size, int32_t pc) {
  const int32_t entry = code[pc + 1];
  const int32_t arg_count = code[pc + 2];
  if (arg_count < 1 || arg_count > kMostParameters || code[entry + 2] != arg_count) return -1;
  const int16_t type = code[entry + 3 + 2];
  const int kind = kind_of_declared(type);
  if (kind < 0) return -1;
  for (int32_t i = 1; i < arg_count; ++i)
    if (code[entry + 3 + 5 * i + 2] != type) return -1;
  // Its locals: DECL n, t and STOZL n, n counting on from the parameters.
  int32_t at = entry + 3 + 5 * arg_count;
  int32_t slots = arg_count;
  for (; at + 5 <= size && code[at] == kDeclareWord; at += 5, ++slots) {
    if (slots == arg_count + kMostLocals || code[at + 1] != slots || code[at + 2] != type ||
        code[at + 3] != kClearLocalWord || code[at + 4] != slots)
      return -1;
  }
  return is_number_leaf_body(code, size, at, slots, kind) ? kind : -1;
}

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
    if (loads == kMostParameters || operandCountOf(word) != 1 || !is_argument_load(opcodeOf(word))) return -1;
  }
  return -1;
}

bool leaf_call_reads(int opcode) {
  // The call, the callee's ENTER, parameter pairs and int locals' declarations it passes
  // over (their shape is a plain call's), and the body of a leaf or a number leaf.
  return opcode == opcodeOf(kCallWord) || opcode == opcodeOf(kEnterWord) || opcode == opcodeOf(kDeclareWord) ||
         opcode == op(M::LDPARX) || opcode == opcodeOf(kClearLocalWord) || is_argument_load(opcode) ||
         opcode == op(M::STOREL) || is_arithmetic_form(opcode) || is_compare(opcode) || is_skip(opcode) ||
         opcode == op(M::JMP) || opcode == op(M::RETURN) || opcode == op(M::I2L) || opcode == op(M::I2F);
}

}  // namespace leaf_calls
