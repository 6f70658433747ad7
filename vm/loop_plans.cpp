// Finding simple numeric loops and turning them into plans.
#include "vm/loop_plans.h"

#include "compiler/instruction_set.h"

namespace {

using M = mnemoinic;

constexpr int op(M m) { return static_cast<int>(m); }
constexpr int kMostBodyInstructions = 64;

bool is_load(int opcode) { return opcode == op(M::LDVARL) || opcode == op(M::LDINT) || opcode == op(M::LDNUM); }
bool is_arithmetic(int opcode) {
  return (opcode >= op(M::ADD_II) && opcode <= op(M::ADD_FF)) || (opcode >= op(M::SUB_II) && opcode <= op(M::MUL_FF));
}

// The instruction at `at`: its opcode and operand count, when it lies inside the code.
struct Instruction {
  int opcode = -1;
  int operands = 0;
  bool inside = false;
};

Instruction at(const int16_t* code, int32_t size, int32_t pc) {
  Instruction instruction;
  if (pc < 0 || pc >= size) return instruction;
  instruction.opcode = code[pc] >> 2;
  instruction.operands = code[pc] & 3;
  instruction.inside = pc + instruction.operands < size;
  return instruction;
}

// The head: LOAD LOAD SKP_cc JMP exit, or LOAD LOAD CMP_cc SKP_One|SKP_Zero JMP exit.
// Gives the body's first instruction and the exit, or false.
bool read_head(const int16_t* code, int32_t size, int32_t head, LoopPlan& plan) {
  for (int32_t pc : {head, head + 2}) {
    const Instruction load = at(code, size, pc);
    if (!load.inside || !is_load(load.opcode) || load.operands != 1) return false;
  }
  const Instruction test = at(code, size, head + 4);
  if (!test.inside || test.operands != 0) return false;
  int32_t jump = head + 5;
  if (test.opcode >= op(M::SKP_GE) && test.opcode <= op(M::SKP_LEQ)) {
    plan.continue_when = true;  // the skip passes over the jump out
  } else if (test.opcode >= op(M::CMP_GE) && test.opcode <= op(M::CMP_LEQ)) {
    const Instruction truth = at(code, size, head + 5);
    if (!truth.inside || truth.operands != 0) return false;
    if (truth.opcode == op(M::SKP_One))
      plan.continue_when = true;
    else if (truth.opcode == op(M::SKP_Zero))
      plan.continue_when = false;
    else
      return false;
    jump = head + 6;
  } else {
    return false;
  }
  const Instruction out = at(code, size, jump);
  if (!out.inside || out.opcode != op(M::JMP) || out.operands != 1) return false;
  plan.opcode = test.opcode;
  plan.exit_pc = code[jump + 1];
  plan.body_pc = jump + 2;
  return true;
}

LoopValue load_value(const int16_t* code, int32_t pc, LoopPlan& plan) {
  const int opcode = code[pc] >> 2;
  LoopValue value;
  value.index = code[pc + 1];
  if (opcode == op(M::LDVARL)) {
    value.source = LoopValue::kLocal;
  } else if (opcode == op(M::LDNUM)) {
    value.source = LoopValue::kPoolNumber;
  } else {
    value.source = LoopValue::kConstant;
    vstack& constant = plan.constants.emplace_back();
    constant.type = TYPE_INT;
    constant.ival = code[pc + 1];
    value.index = static_cast<int16_t>(plan.constants.size() - 1);
  }
  return value;
}

bool refers_to_local(const std::vector<LoopValue>& values, int16_t slot) {
  for (const LoopValue& value : values)
    if (value.source == LoopValue::kLocal && value.index == slot) return true;
  return false;
}

// Follows the body with a stack of the values it pushes; false when an instruction is
// not one a plan can run or the stack does not end empty at the jump back.
bool read_body(const int16_t* code, int32_t size, int32_t head, LoopPlan& plan, bool make_steps) {
  std::vector<LoopValue> stack;
  int32_t pc = plan.body_pc;
  for (int count = 0; count < kMostBodyInstructions; ++count) {
    const Instruction instruction = at(code, size, pc);
    if (!instruction.inside) return false;
    const int opcode = instruction.opcode;
    if (opcode == op(M::JMP) && instruction.operands == 1 && code[pc + 1] == head) {
      return stack.empty() && plan.exit_pc == pc + 2;
    }
    if (is_load(opcode) && instruction.operands == 1) {
      stack.push_back(make_steps ? load_value(code, pc, plan) : LoopValue{});
    } else if (is_arithmetic(opcode) && instruction.operands == 0) {
      if (stack.size() < 2) return false;
      LoopStep step;
      step.kind = LoopStep::kArithmetic;
      step.opcode = opcode;
      step.right = stack.back();
      stack.pop_back();
      step.left = stack.back();
      stack.pop_back();
      step.temporary = plan.temporary_count++;
      stack.push_back({LoopValue::kTemporary, step.temporary});
      if (make_steps) plan.steps.push_back(step);
    } else if ((opcode == op(M::ADDC) || opcode == op(M::SUBC)) && instruction.operands == 1) {
      if (stack.empty()) return false;
      LoopStep step;
      step.kind = LoopStep::kAddConstant;
      step.constant = opcode == op(M::ADDC) ? code[pc + 1] : -static_cast<int32_t>(code[pc + 1]);
      step.left = stack.back();
      stack.pop_back();
      step.temporary = plan.temporary_count++;
      stack.push_back({LoopValue::kTemporary, step.temporary});
      if (make_steps) plan.steps.push_back(step);
    } else if (opcode == op(M::STOREL) && instruction.operands == 1) {
      if (stack.empty()) return false;
      LoopStep step;
      step.kind = LoopStep::kStore;
      step.left = stack.back();
      stack.pop_back();
      step.local = code[pc + 1];
      // A value still waiting on the stack that reads this local would see the new
      // value where the instructions read the old one.
      if (make_steps && refers_to_local(stack, step.local)) return false;
      if (make_steps) plan.steps.push_back(step);
    } else {
      return false;
    }
    pc += 1 + instruction.operands;
  }
  return false;
}

}  // namespace

bool has_loop_shape(const int16_t* code, int32_t size, int32_t head) {
  LoopPlan plan;
  return read_head(code, size, head, plan) && read_body(code, size, head, plan, false);
}

LoopPlan make_loop_plan(const int16_t* code, int32_t size, int32_t head) {
  LoopPlan plan;
  if (!read_head(code, size, head, plan)) return plan;
  plan.first = load_value(code, head, plan);
  plan.second = load_value(code, head + 2, plan);
  if (!read_body(code, size, head, plan, true)) return LoopPlan{};
  plan.temporaries.resize(static_cast<size_t>(plan.temporary_count));
  plan.words.assign(code + head, code + plan.exit_pc);
  plan.usable = true;
  return plan;
}

bool LoopPlan::made_from(const int16_t* code, int32_t size, int32_t head) const {
  if (!usable) return true;  // an unusable plan runs nothing, whatever the code is now
  const auto length = static_cast<int64_t>(words.size());
  if (head < 0 || head + length > size) return false;
  for (int64_t k = 0; k < length; ++k)
    if (code[head + k] != words[static_cast<size_t>(k)]) return false;
  return true;
}
