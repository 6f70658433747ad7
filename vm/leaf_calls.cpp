// Finding the calls of leaf functions, and translating a number leaf's body into steps (vm/leaf_calls.h).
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
  uint32_t texts = 0;  // which are texts (bit i for the i-th from the bottom), of a text leaf

  bool text_at(int from_top) const { return ((texts >> (depth - 1 - from_top)) & 1u) != 0; }

  int kind_at(int from_top, int kind) const { return ((constants >> (depth - 1 - from_top)) & 1u) != 0 ? 0 : kind; }
  bool push(bool constant, bool text = false) {
    if (depth == kMostValues) return false;
    constants = (constants & ~(1u << depth)) | (constant ? 1u << depth : 0u);
    texts = (texts & ~(1u << depth)) | (text ? 1u << depth : 0u);
    ++depth;
    return true;
  }
  bool pop(int count) {
    if (depth < count) return false;
    depth -= count;
    constants &= (1u << depth) - 1u;
    texts &= (1u << depth) - 1u;
    return true;
  }
  bool operator==(const Values& other) const { return depth == other.depth && constants == other.constants && texts == other.texts;
  }
};

// An ADD, SUB or MUL form on the two top values of a leaf over `kind`: its operands of
// the kinds the values have and its result of `kind`; the result replaces them.
bool takes_form(int opcode, int kind, Values& values) {
  if (values.depth < 2 || values.text_at(0) || values.text_at(1)) return false;
  const arithmetic_forms::ArithmeticForm form = arithmetic_forms::form_of(opcode);
  if (form.left != values.kind_at(1, kind) || form.right != values.kind_at(0, kind) ||
      arithmetic_forms::result_kind(form) != kind)
    return false;
  return values.pop(2) && values.push(false);
}

// What one instruction of a number leaf's body over `kind` at `at` (its operands inside
// the code, `slots` parameters and locals) does to its values, and where a jump or skip
// there lands (-1 for none); false when the body may not hold it. The slots of
// `text_slots` hold texts, which are only loaded, stored into text slots and returned.
bool number_leaf_instruction(const int16_t* code, int32_t size, int32_t at, int32_t slots, uint32_t text_slots,
                             int kind, Values& values, int32_t& lands) {
  const int opcode = opcodeOf(code[at]);
  const int operands = operandCountOf(code[at]);
  const int32_t next = at + 1 + operands;
  lands = -1;
  if (operands == 1 && (opcode == op(M::LDVARL) || opcode == op(M::LDINT))) {
    if (opcode == op(M::LDVARL) && (code[at + 1] < 0 || code[at + 1] >= slots)) return false;
    const bool text = opcode == op(M::LDVARL) && ((text_slots >> code[at + 1]) & 1u) != 0;
    return values.push(opcode == op(M::LDINT) && kind != 0, text);
  }
  if (operands == 1 && opcode == op(M::STOREL)) {
    return code[at + 1] >= 0 && code[at + 1] < slots && values.depth >= 1 &&
           values.text_at(0) == (((text_slots >> code[at + 1]) & 1u) != 0) && values.pop(1);
  }
  if (operands == 1 && opcode == op(M::JMP)) {
    lands = code[at + 1];
    return lands > at;
  }
  if (operands != 0) return false;
  if (is_arithmetic_form(opcode)) return takes_form(opcode, kind, values);
  if ((kind == 1 && opcode == op(M::I2L)) || (kind == 2 && opcode == op(M::I2F)))
    return values.depth >= 1 && values.kind_at(0, kind) == 0 && values.pop(1) && values.push(false);
  if (values.depth >= 1 && values.text_at(0)) return false;  // a text is no operand
  if (is_compare(opcode)) {  // its truth goes to the SKP_One or SKP_Zero right after it
    return values.depth >= 2 && !values.text_at(1) && values.pop(2) && values.push(false) && next < size &&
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
bool is_number_leaf_body(const int16_t* code, int32_t size, int32_t at, int32_t slots, uint32_t text_slots, int kind) {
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
      if (!number_leaf_instruction(code, size, at, slots, text_slots, kind, values, landing)) return false;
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

// ---- Translating a number leaf's body into steps over registers.

inline constexpr int kMostBodyWords = 2 * kMostNumberLeafInstructions + 2;

uint8_t temporary(int depth) { return static_cast<uint8_t>(kFirstTemporary + depth); }

// The translation under way: the registers the stack's values are in, and where the
// instructions' steps begin. Each value is left where it is (a parameter, a local, a
// constant) until an instruction computes with it, a store overwrites where it is, or
// a way on begins: then it moves to its depth's register, where every way finds it.
struct Translator {
  const int16_t* code;
  int32_t size;
  int32_t body;  // the body's first word
  TranslatedLeaf& leaf;
  int slots = 0;  // parameters and locals
  int step_count = 0;
  uint8_t stack[kMostValues] = {};
  uint8_t texts = 0;  // which values on the stack are texts (bit d for depth d)
  int depth = 0;
  int fresh_step = -1;  // the step that computed the top value, when it is the last instruction's
  int16_t step_of[kMostBodyWords] = {};     // the first step of the instruction at each word
  int8_t landing_depth[kMostBodyWords] = {};  // the depth at a word a way lands on, else -1
  uint8_t landing_texts[kMostBodyWords] = {};  // and which values there are texts
  struct Way {
    int step;
    bool yes;
    int32_t word;
  };
  Way ways[2 * kMostSteps] = {};
  int way_count = 0;

  bool emit(StepKind kind, uint8_t a, uint8_t b = 0, uint8_t target = 0, uint8_t orders = 0) {
    if (step_count == kMostSteps) return false;
    leaf.steps[step_count++] = {kind, orders, a, b, target, 0, 0};
    return true;
  }
  bool is_text_slot(int n) const { return ((leaf.text_slots >> n) & 1u) != 0; }
  bool is_text(int d) const { return ((texts >> d) & 1u) != 0; }
  bool push(uint8_t where, bool text = false) {
    if (depth == kMostValues) return false;
    texts = static_cast<uint8_t>((texts & ~(1u << depth)) | (text ? 1u << depth : 0u));
    stack[depth++] = where;
    return true;
  }
  // The value at depth d moved to `target`: a number, or a text (the reference to it).
  bool move(int d, uint8_t target) {
    return emit(is_text(d) ? StepKind::kMoveText : StepKind::kMove, stack[d], 0, target);
  }
  // Every value in its depth's register.
  bool settle() {
    for (int d = 0; d < depth; ++d) {
      if (stack[d] == temporary(d)) continue;
      if (!move(d, temporary(d))) return false;
      stack[d] = temporary(d);
    }
    return true;
  }
  // A way from the last step (its `yes` or `no`) to the instruction at `word`, where the
  // values are as they are now.
  bool way_to(int32_t word, bool yes) {
    const int32_t at = word - body;
    if (at < 0 || at >= kMostBodyWords || way_count == 2 * kMostSteps) return false;
    const uint8_t here = static_cast<uint8_t>(texts & ((1u << depth) - 1u));
    if (landing_depth[at] >= 0 && (landing_depth[at] != depth || landing_texts[at] != here)) return false;
    landing_depth[at] = static_cast<int8_t>(depth);
    landing_texts[at] = here;
    ways[way_count++] = {step_count - 1, yes, word};
    return true;
  }
  bool constant(int16_t c) {
    int i = 0;
    while (i < leaf.constant_count && leaf.constants[i] != c) ++i;
    if (i == kMostConstants) return false;
    if (i == leaf.constant_count) leaf.constants[leaf.constant_count++] = c;
    return push(static_cast<uint8_t>(kFirstConstant + i));
  }
  bool store(int16_t n, int fresh);
  bool branch(StepKind kind, uint8_t a, uint8_t b, uint8_t orders, bool skip_when_true, int32_t passed);
  bool instruction(int32_t at, int32_t& next, bool& goes_on);
  bool translate();
};

// STOREL n: values still read from n move to their registers first; the value computed
// by the instruction right before goes straight into n.
bool Translator::store(int16_t n, int fresh) {
  if (n < 0 || n >= slots || depth == 0 || is_text(depth - 1) != is_text_slot(n)) return false;
  const uint8_t value = stack[--depth];
  bool read_elsewhere = false;
  for (int d = 0; d < depth; ++d) {
    if (stack[d] != n) continue;
    read_elsewhere = true;
    if (!move(d, temporary(d))) return false;
    stack[d] = temporary(d);
  }
  if (fresh >= 0 && !read_elsewhere && fresh == step_count - 1 && value == temporary(depth)) {
    leaf.steps[fresh].target = static_cast<uint8_t>(n);
    return true;
  }
  return value == n || emit(is_text_slot(n) ? StepKind::kMoveText : StepKind::kMove, value, 0, static_cast<uint8_t>(n));
}

// A compare (kCompare of a and b) or a truth (kTruth of a) and the skip of the
// instruction at `passed` it decides: the way on past it, and the way to it, or to
// where it jumps when it is a JMP.
bool Translator::branch(StepKind kind, uint8_t a, uint8_t b, uint8_t orders, bool skip_when_true, int32_t passed) {
  if (!settle() || !emit(kind, a, b, 0, orders)) return false;
  if (passed + 1 >= size) return false;
  const int32_t past = passed + 1 + operandCountOf(code[passed]);
  const int32_t into = code[passed] == combined_runs::kJumpWord ? code[passed + 1] : passed;
  return way_to(skip_when_true ? past : into, true) && way_to(skip_when_true ? into : past, false);
}

// The steps of the instruction at `at` (not a RETURN): `next` is the instruction the
// walk goes on at, `goes_on` false after a JMP.
bool Translator::instruction(int32_t at, int32_t& next, bool& goes_on) {
  const int opcode = opcodeOf(code[at]);
  const int16_t operand = code[at + 1];
  const int fresh = fresh_step;
  fresh_step = -1;
  next = at + 1 + operandCountOf(code[at]);
  if (opcode == op(M::LDVARL))
    return operand >= 0 && operand < slots && push(static_cast<uint8_t>(operand), is_text_slot(operand));
  if (opcode == op(M::LDINT)) return constant(operand);
  if (opcode == op(M::STOREL)) return store(operand, fresh);
  if (opcode == op(M::I2L) || opcode == op(M::I2F)) return true;  // a constant's register holds it as T already
  if (opcode == op(M::JMP)) {
    goes_on = false;
    return settle() && emit(StepKind::kJump, 0) && way_to(operand, true);
  }
  if (depth >= 1 && is_text(depth - 1)) return false;  // a text is no operand
  if (is_skip(opcode)) {
    if (depth < 1) return false;
    const uint8_t value = stack[--depth];
    return branch(StepKind::kTruth, value, 0, 0, opcode == op(M::SKP_One), next);
  }
  if (depth < 2 || is_text(depth - 2)) return false;
  const uint8_t right = stack[--depth];
  const uint8_t left = stack[--depth];
  if (is_compare(opcode)) {  // with the SKP_One or SKP_Zero after it, on which no way lands
    const int32_t skip = next;
    if (skip - body >= kMostBodyWords || skip + 1 >= size || landing_depth[skip - body] >= 0) return false;
    next = skip + 1;
    return branch(StepKind::kCompare, left, right, arithmetic_forms::kAcceptedOrders[opcode - op(M::CMP_GE)],
                  code[skip] == kSkipOneWord, next);
  }
  if (!is_arithmetic_form(opcode)) return false;
  const int operation = arithmetic_forms::form_of(opcode).operation;
  const StepKind kind = operation == arithmetic_forms::kAdd        ? StepKind::kAdd
                        : operation == arithmetic_forms::kSubtract ? StepKind::kSubtract
                                                                   : StepKind::kMultiply;
  if (!emit(kind, left, right, temporary(depth))) return false;
  fresh_step = step_count - 1;
  return push(temporary(depth));
}

// The walk of is_number_leaf_body: each instruction's steps, the values settled where
// ways land, and every way resolved to a later step.
bool Translator::translate() {
  std::fill(step_of, step_of + kMostBodyWords, static_cast<int16_t>(-1));
  std::fill(landing_depth, landing_depth + kMostBodyWords, static_cast<int8_t>(-1));
  for (int local = leaf.parameters; local < slots; ++local)
    if (!emit(is_text_slot(local) ? StepKind::kEmptyText : StepKind::kZero, 0, 0, static_cast<uint8_t>(local)))
      return false;
  int32_t at = body;
  bool reached = true;
  bool ended = false;  // at the RETURN 1 no way passes
  for (int count = 0; count < kMostNumberLeafInstructions && !ended; ++count) {
    const int32_t word = at - body;
    if (word < 0 || word >= kMostBodyWords || at + 1 >= size || at + operandCountOf(code[at]) >= size) return false;
    if (landing_depth[word] >= 0) {
      fresh_step = -1;
      if (reached) {
        if (depth != landing_depth[word] || (texts & ((1u << depth) - 1u)) != landing_texts[word] || !settle())
          return false;
      } else {
        depth = landing_depth[word];
        texts = landing_texts[word];
        for (int d = 0; d < depth; ++d) stack[d] = temporary(d);
        reached = true;
      }
    }
    if (!reached) return false;
    step_of[word] = static_cast<int16_t>(step_count);
    int32_t next = at + 1 + operandCountOf(code[at]);
    if (code[at] == codeWord(M::RETURN, 1) && code[at + 1] == 1) {
      if (depth != 1) return false;
      const bool as_int = code[at - 2] == combined_runs::kLoadIntWord;
      const StepKind kind = is_text(0) ? StepKind::kReturnText : as_int ? StepKind::kReturnInt : StepKind::kReturn;
      if (!emit(kind, stack[0])) return false;
      reached = false;
      ended = true;
      for (int i = 0; i < way_count; ++i) ended = ended && ways[i].word <= at;
    } else if (!instruction(at, next, reached)) {
      return false;
    }
    at = next;
  }
  if (!ended) return false;
  for (int i = 0; i < way_count; ++i) {
    const int32_t word = ways[i].word - body;
    if (word < 0 || word >= kMostBodyWords || step_of[word] <= ways[i].step) return false;
    LeafStep& step = leaf.steps[ways[i].step];
    (ways[i].yes ? step.yes : step.no) = static_cast<uint8_t>(step_of[word]);
  }
  return true;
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
  return is_number_leaf_body(code, size, at, slots, 0, kind) ? kind : -1;
}

bool is_text_leaf_call(const int16_t* code, int32_t size, int32_t pc) {
  const int32_t entry = code[pc + 1];
  const int32_t arg_count = code[pc + 2];
  if (arg_count < 1 || arg_count > kMostParameters || code[entry + 2] != arg_count) return false;
  // Its parameters and locals (DECL n, t and STOZL n), each an int or a text.
  uint32_t text_slots = 0;
  int32_t at = entry + 3;
  int32_t slots = 0;
  for (; slots < arg_count; ++slots, at += 5) {
    const int16_t type = code[at + 2];
    if (type != TYPE_INT && type != TYPE_STRING) return false;
    if (type == TYPE_STRING) text_slots |= 1u << slots;
  }
  for (; at + 5 <= size && code[at] == kDeclareWord; at += 5, ++slots) {
    const int16_t type = code[at + 2];
    if (slots == arg_count + kMostLocals || code[at + 1] != slots || (type != TYPE_INT && type != TYPE_STRING) ||
        code[at + 3] != kClearLocalWord || code[at + 4] != slots)
      return false;
    if (type == TYPE_STRING) text_slots |= 1u << slots;
  }
  return text_slots != 0 && is_number_leaf_body(code, size, at, slots, text_slots, 0);
}

bool translate_number_leaf(const int16_t* code, int32_t size, int32_t entry, TranslatedLeaf& leaf) {
  leaf.constant_count = 0;
  if (entry < 0 || entry + 3 > size) return false;
  const int parameters = code[entry + 2];
  int32_t at = entry + 3 + 5 * parameters;
  int locals = 0;
  while (at + 5 <= size && code[at] == kDeclareWord) at += 5, ++locals;
  if (parameters < 1 || parameters > kMostParameters || locals > kMostLocals) return false;
  leaf.text_slots = 0;  // the texts among the parameters and locals, as their DECLs declare them
  for (int slot = 0; slot < parameters + locals; ++slot)
    if (code[entry + 3 + 5 * slot + 2] == TYPE_STRING) leaf.text_slots |= static_cast<uint16_t>(1u << slot);
  leaf.parameters = static_cast<uint8_t>(parameters);
  leaf.locals = static_cast<uint8_t>(locals);
  Translator translator{code, size, at, leaf};
  translator.slots = parameters + locals;
  return translator.translate();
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
