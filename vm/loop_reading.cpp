// Reading a loop's code into a plan: its head, its body and their steps.
#include "vm/loop_plans.h"

#include <algorithm>
#include <iterator>

#include "core/instruction_set.h"
#include "vm/arithmetic_forms.h"
#include "vm/loop_plan_steps.h"

namespace {

using namespace arithmetic_forms;
using loop_plans::kLeaveLoop;
using loop_plans::takes_two;

constexpr int kMostBodyInstructions = 128;

bool is_load(int opcode) {
  return opcode == op(M::LDVARL) || opcode == op(M::LDINT) || opcode == op(M::LDNUM) || opcode == op(M::LDVARG);
}
bool is_arithmetic(int opcode) {
  return (opcode >= op(M::ADD_II) && opcode <= op(M::ADD_FF)) || (opcode >= op(M::SUB_II) && opcode <= op(M::MUL_FF));
}

// The conversions between numbers a plan makes: to an int, a long or a double.
bool is_conversion(int opcode) {
  return opcode == op(M::F2I) || opcode == op(M::F2L) || opcode == op(M::I2F) || opcode == op(M::L2F) ||
         opcode == op(M::I2L) || opcode == op(M::L2I);
}

bool is_divide(int opcode) { return opcode >= op(M::DIV_II) && opcode <= op(M::DIV_FF); }
bool is_logic(int opcode) { return opcode == op(M::AND) || opcode == op(M::OR) || opcode == op(M::XOR); }

// The compiler's date minus date, read as one step: POP 1, DATED, PUSH 1, DATED, SUB_LL.
constexpr int16_t kDayDifferenceWords[] = {codeWord(M::POP, 1), 1, codeWord(M::DATED, 0), codeWord(M::PUSH, 1),
                                           1, codeWord(M::DATED, 0), codeWord(M::SUB_LL, 0)};

// The instructions a plan's head and body may hold, each group as the readers below
// test it: nothing else is read into a plan.
constexpr M kPlanInstructions[] = {M::MOD,      M::ADDD,     M::ADDC,   M::SUBC, M::SIZEOFL, M::LDARRVAL,
                                   M::STARRVAL, M::STOREL,   M::POP,    M::JMP,  M::LDSTR,   M::CONC,
                                   M::LENGTH,   M::STOREG};
bool is_plan_instruction(int opcode) {
  if (is_load(opcode) || is_arithmetic(opcode) || is_divide(opcode) || is_conversion(opcode) || is_logic(opcode) ||
      (opcode >= op(M::SKP_GE) && opcode <= op(M::SKP_LEQ)) || (opcode >= op(M::CMP_GE) && opcode <= op(M::CMP_LEQ)) ||
      opcode == op(M::SKP_Zero) || opcode == op(M::SKP_One))
    return true;
  for (const M each : kPlanInstructions)
    if (opcode == op(each)) return true;
  for (size_t k = 0; k < std::size(kDayDifferenceWords); k += 1 + operandCountOf(kDayDifferenceWords[k]))
    if (opcode == opcodeOf(kDayDifferenceWords[k])) return true;
  return false;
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
  instruction.opcode = opcodeOf(code[pc]);
  instruction.operands = operandCountOf(code[pc]);
  instruction.inside = pc + instruction.operands < size;
  return instruction;
}

LoopValue load_value(const int16_t* code, int32_t pc, LoopPlan& plan) {
  const int opcode = opcodeOf(code[pc]);
  LoopValue value;
  value.index = code[pc + 1];
  if (opcode == op(M::LDVARL)) {
    value.source = LoopValue::kLocal;
  } else if (opcode == op(M::LDVARG)) {
    value.source = LoopValue::kGlobal;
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

// True when one of `values` reads the local or global `slot` (source kLocal or kGlobal).
bool refers_to(const std::vector<LoopValue>& values, LoopValue::Source source, int16_t slot) {
  for (const LoopValue& value : values)
    if (value.source == source && value.index == slot) return true;
  return false;
}

bool is_truth_skip(const Instruction& instruction) {
  return instruction.inside && instruction.operands == 0 &&
         (instruction.opcode == op(M::SKP_One) || instruction.opcode == op(M::SKP_Zero));
}

// The words of the instructions from `pc` that compute one value from values on `stack`
// (a load, ADD/SUB/MUL/DIV, a conversion between numbers, ADDC/SUBC, MOD, ADDD, the
// compiler's date minus date, a comparison whose truth is kept, AND/OR/XOR, an element
// load, an array's size, a text literal, a join of two texts or a text's length),
// followed on the stack and, when `make_steps`, noted as a step; 0 for any other
// instruction or a stack too short for it.
int32_t read_value(const int16_t* code, int32_t size, int32_t pc, const Instruction& instruction,
                   std::vector<LoopValue>& stack, LoopPlan& plan, bool make_steps) {
  const int opcode = instruction.opcode;
  if (is_load(opcode) && instruction.operands == 1) {
    stack.push_back(make_steps ? load_value(code, pc, plan) : LoopValue{});
    return 2;
  }
  if (opcode == op(M::LDSTR) && instruction.operands == 1) {
    LoopValue literal{LoopValue::kLiteral, 0};
    if (make_steps) {
      literal.index = static_cast<int16_t>(plan.literals.size());
      plan.literals.emplace_back();
      plan.literal_indexes.push_back(code[pc + 1]);
    }
    stack.push_back(literal);
    return 2;
  }
  LoopStep step;
  int32_t length = 1 + instruction.operands;
  const auto two_operands = [&](LoopStep::Kind kind) {
    if (stack.size() < 2) return false;
    step.kind = kind;
    step.right = stack.back();
    stack.pop_back();
    return true;
  };
  if (is_arithmetic(opcode) && instruction.operands == 0) {
    if (!two_operands(LoopStep::kArithmetic)) return 0;
    step.opcode = opcode;
  } else if (is_divide(opcode) && instruction.operands == 0) {
    if (!two_operands(LoopStep::kDivide)) return 0;
    step.opcode = opcode;
  } else if (is_conversion(opcode) && instruction.operands == 0) {
    if (stack.empty()) return 0;
    step.kind = LoopStep::kConvert;
    step.opcode = opcode;
  } else if (opcode == op(M::MOD) && instruction.operands == 0) {
    if (!two_operands(LoopStep::kModulo)) return 0;
  } else if (opcode == op(M::ADDD) && instruction.operands == 0) {
    if (!two_operands(LoopStep::kAddDays)) return 0;
  } else if (pc + 7 <= size && std::equal(std::begin(kDayDifferenceWords), std::end(kDayDifferenceWords), code + pc)) {
    if (!two_operands(LoopStep::kDayDifference)) return 0;
    length = 7;
  } else if (is_logic(opcode) && instruction.operands == 0) {
    if (!two_operands(LoopStep::kLogic)) return 0;
    step.opcode = opcode;
  } else if (opcode >= op(M::CMP_GE) && opcode <= op(M::CMP_LEQ) && instruction.operands == 0 &&
             !is_truth_skip(at(code, size, pc + 1))) {
    // A comparison whose truth is kept (CMP_cc SKP_One|SKP_Zero JMP is a branch).
    if (!two_operands(LoopStep::kCompare)) return 0;
    step.opcode = opcode;
  } else if ((opcode == op(M::ADDC) || opcode == op(M::SUBC)) && instruction.operands == 1) {
    if (stack.empty()) return 0;
    step.kind = LoopStep::kAddConstant;
    step.constant = opcode == op(M::ADDC) ? code[pc + 1] : -static_cast<int32_t>(code[pc + 1]);
  } else if (opcode == op(M::SIZEOFL) && instruction.operands == 1) {
    step.kind = LoopStep::kSize;
    step.local = code[pc + 1];
    step.temporary = plan.temporary_count++;
    stack.push_back({LoopValue::kTemporary, step.temporary});
    if (make_steps) plan.steps.push_back(step);
    return length;
  } else if (opcode == op(M::CONC) && instruction.operands == 0) {
    if (!two_operands(LoopStep::kJoin)) return 0;
  } else if (opcode == op(M::LENGTH) && instruction.operands <= 1) {
    if (stack.empty()) return 0;
    step.kind = LoopStep::kLength;
    step.constant = instruction.operands;  // an operand word: the bytes
  } else if (opcode == op(M::LDARRVAL) && instruction.operands == 1) {
    if (stack.empty()) return 0;
    step.kind = LoopStep::kLoadElement;
    step.local = code[pc + 1];
  } else {
    return 0;
  }
  step.left = stack.back();
  stack.pop_back();
  step.temporary = plan.temporary_count++;
  stack.push_back({LoopValue::kTemporary, step.temporary});
  if (make_steps) plan.steps.push_back(step);
  return length;
}

bool is_skip_compare(const Instruction& instruction) {
  return instruction.operands == 0 && instruction.opcode >= op(M::SKP_GE) && instruction.opcode <= op(M::SKP_LEQ);
}
bool is_compare(const Instruction& instruction) {
  return instruction.operands == 0 && instruction.opcode >= op(M::CMP_GE) && instruction.opcode <= op(M::CMP_LEQ);
}

// The head: value instructions leaving two values, then SKP_cc JMP exit or CMP_cc
// SKP_One|SKP_Zero JMP exit, or leaving one value, then SKP_One|SKP_Zero JMP exit (a
// condition joined by && or ||). Gives the tested values, the body's first instruction
// and the exit, or false.
bool read_head(const int16_t* code, int32_t size, int32_t head, LoopPlan& plan, bool make_steps) {
  std::vector<LoopValue> stack;
  int32_t pc = head;
  int32_t jump = 0;  // the jump out
  for (int count = 0;; ++count) {
    const Instruction instruction = at(code, size, pc);
    if (!instruction.inside || !is_plan_instruction(instruction.opcode) || count >= kMostBodyInstructions)
      return false;
    if (is_skip_compare(instruction)) {
      plan.continue_when = true;  // the skip passes over the jump out
      jump = pc + 1;
    } else if (is_compare(instruction) && is_truth_skip(at(code, size, pc + 1))) {
      plan.continue_when = opcodeOf(code[pc + 1]) == op(M::SKP_One);
      jump = pc + 2;
    } else if (is_truth_skip(instruction)) {
      plan.continue_when = instruction.opcode == op(M::SKP_One);
      plan.truth = true;
      jump = pc + 1;
    }
    if (jump > 0) {
      plan.opcode = instruction.opcode;
      break;
    }
    const int32_t length = read_value(code, size, pc, instruction, stack, plan, make_steps);
    if (length == 0) return false;
    pc += length;
  }
  if (stack.size() != (plan.truth ? 1u : 2u)) return false;
  // The head's test compares numbers: a text literal there is no loop a plan runs.
  for (const LoopValue& value : stack)
    if (value.source == LoopValue::kLiteral) return false;
  plan.first = stack[0];
  if (!plan.truth) plan.second = stack[1];
  plan.head_steps = static_cast<int16_t>(plan.steps.size());
  const Instruction out = at(code, size, jump);
  if (!out.inside || out.opcode != op(M::JMP) || out.operands != 1) return false;
  plan.exit_pc = code[jump + 1];
  plan.body_pc = jump + 2;
  return true;
}

bool same_values(const std::vector<LoopValue>& a, const std::vector<LoopValue>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].source != b[k].source || a[k].index != b[k].index) return false;
  return true;
}

// A `repeat … until` loop from `head`: the body runs up to the first jump back to
// `head`, which its closing test takes or passes over. The plan's head test always goes
// on (the truth of a constant 1); the body's reading checks the closing test.
bool read_repeat(const int16_t* code, int32_t size, int32_t head, LoopPlan& plan) {
  for (int32_t pc = head, count = 0;; ++count) {
    const Instruction instruction = at(code, size, pc);
    if (!instruction.inside || count >= kMostBodyInstructions || instruction.opcode == op(M::RETURN) ||
        instruction.opcode == op(M::ENTER))
      return false;
    if (instruction.opcode == op(M::JMP) && instruction.operands == 1 && code[pc + 1] == head) {
      plan.exit_pc = pc + 2;
      break;
    }
    pc += 1 + instruction.operands;
  }
  plan.repeats = true;
  plan.body_pc = head;
  plan.truth = true;
  plan.continue_when = true;
  plan.opcode = op(M::SKP_One);
  vstack& always = plan.constants.emplace_back();
  always.type = TYPE_INT;
  always.ival = 1;
  plan.first = {LoopValue::kConstant, static_cast<int16_t>(plan.constants.size() - 1)};
  return true;
}

// Follows a loop's body with a stack of the values it pushes and makes its steps (when
// `make_steps`); read() is false when an instruction is not one a plan can run, a jump
// leaves the body, goes back elsewhere than to an inner loop's head or meets another
// stack, or the stack does not end empty at the jump back.
class BodyReader {
 public:
  BodyReader(const int16_t* code, int32_t size, int32_t head, LoopPlan& plan, bool make_steps)
      : code_(code), size_(size), head_(head), plan_(plan), make_steps_(make_steps), pc_(plan.body_pc) {}

  bool read() {
    find_inner_heads();
    for (int count = 0; count < kMostBodyInstructions; ++count) {
      const Instruction instruction = at(code_, size_, pc_);
      if (!instruction.inside || !is_plan_instruction(instruction.opcode) || !reach() || !mark_inner_head())
        return false;
      if (instruction.opcode == op(M::JMP) && instruction.operands == 1 && code_[pc_ + 1] == head_)
        return ends_loop();
      int32_t length = read_value(code_, size_, pc_, instruction, stack_, plan_, make_steps_);
      if (length == 0) length = read_store(instruction);
      if (length == 0) length = read_jump(instruction);
      if (length == 0) length = read_branch(instruction);
      if (length == 0) return false;
      pc_ += length;
      if (closed_) return ends_repeat();
    }
    return false;
  }

 private:
  // A jump forward whose target is not reached yet: the step that jumps and the values
  // on the stack at the jump, which the target must find too.
  struct PendingJump {
    int32_t target;
    size_t step;
    std::vector<LoopValue> stack;
    bool plain;  // a JMP (no comparison)
  };
  // An inner loop's head: a target of a jump back before the loop's own, with the step
  // of its checkpoint and the stack met there, which its jumps back must bring.
  struct InnerHead {
    int32_t pc;
    size_t step;
    std::vector<LoopValue> stack;
    bool met;
  };

  void add(const LoopStep& step) {
    if (make_steps_) plan_.steps.push_back(step);
  }

  void find_inner_heads() {
    for (int32_t pc = plan_.body_pc, count = 0; count < kMostBodyInstructions; ++count) {
      const Instruction instruction = at(code_, size_, pc);
      if (!instruction.inside) return;
      if (instruction.opcode == op(M::JMP) && instruction.operands == 1) {
        const int32_t target = code_[pc + 1];
        if (target == head_) return;
        if (target >= plan_.body_pc && target < pc) inner_heads_.push_back({target, 0, {}, false});
      }
      pc += 1 + instruction.operands;
    }
  }

  // The jumps to pc_ get the next step as their target; false when one passed over it
  // or when the stacks meeting at pc_ differ. Stacks that differ in their top value
  // only, where plain jumps meet the way through (an inline if: `c ? a : b`), meet in
  // a temporary: each such jump copies its value there and the way through a step of
  // its own, which the jumps pass over.
  bool reach() {
    bool joined = false;
    for (const PendingJump& jump : pending_) {
      if (jump.target < pc_) return false;
      if (jump.target > pc_ || !reachable_ || same_values(jump.stack, stack_)) continue;
      if (!jump.plain || jump.stack.size() != stack_.size() || stack_.empty()) return false;
      std::vector<LoopValue> below(stack_.begin(), stack_.end() - 1);
      if (!same_values(std::vector<LoopValue>(jump.stack.begin(), jump.stack.end() - 1), below)) return false;
      joined = true;
    }
    const std::vector<LoopValue> through = stack_;  // the stack of the way through
    const auto copy_at = static_cast<int32_t>(plan_.steps.size());
    if (joined) {
      LoopStep copy;
      copy.kind = LoopStep::kCopy;
      copy.left = stack_.back();
      copy.temporary = plan_.temporary_count++;
      stack_.back() = {LoopValue::kTemporary, copy.temporary};
      add(copy);
    }
    for (size_t k = 0; k < pending_.size();) {
      PendingJump& jump = pending_[k];
      if (jump.target > pc_) {
        ++k;
        continue;
      }
      if (!reachable_) {
        stack_ = jump.stack;
        reachable_ = true;
      }
      // Jumps that bring the way through's values land on its copy; the others copy
      // their own top value and land after it.
      int32_t target = static_cast<int32_t>(plan_.steps.size());
      if (same_values(jump.stack, joined ? through : stack_)) {
        target = copy_at;
      } else if (joined) {
        if (make_steps_) {
          plan_.steps[jump.step].left = jump.stack.back();
          plan_.steps[jump.step].temporary = stack_.back().index;
        }
      } else {
        return false;
      }
      if (make_steps_) plan_.steps[jump.step].constant = target;
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return reachable_;
  }

  // At an inner loop's head, its checkpoint. Only loads of numbers may wait on the
  // stack there: they are pushed again when a turn goes on from there by instructions.
  bool mark_inner_head() {
    for (InnerHead& inner : inner_heads_) {
      if (inner.pc != pc_ || inner.met) continue;
      for (const LoopValue& value : stack_)
        if (value.source == LoopValue::kTemporary || value.source == LoopValue::kLiteral) return false;
      inner.met = true;
      inner.stack = stack_;
      inner.step = plan_.steps.size();
      LoopStep step;
      step.kind = LoopStep::kCheckpoint;
      step.constant = static_cast<int32_t>(plan_.checkpoints.size());
      plan_.checkpoints.push_back({pc_, stack_, {}});
      add(step);
    }
    return true;
  }

  // The jump back. A `while` loop's head jumps out right after it, a `for` loop's too,
  // or, when the loop has a `break`, over a POP 1 that drops the step the body keeps on
  // the stack. The jumps still pending leave the loop (`break`): to the exit with
  // nothing on the stack, or to the POP 1 with one value.
  bool ends_loop() {
    if (!stack_.empty()) return false;
    const bool pops = plan_.exit_pc == pc_ + 4 && code_[pc_ + 2] == codeWord(M::POP, 1) && code_[pc_ + 3] == 1;
    if (plan_.exit_pc != pc_ + 2 && !pops) return false;
    for (const PendingJump& jump : pending_) {
      const bool leaves = (jump.target == plan_.exit_pc && jump.stack.empty()) ||
                          (pops && jump.target == pc_ + 2 && jump.stack.size() == 1);
      if (!jump.plain || !leaves) return false;
      if (make_steps_) plan_.steps[jump.step].constant = kLeaveLoop;
    }
    return true;
  }

  // After a `repeat` loop's closing test: nothing waits on the stack, and the jumps
  // still pending leave the loop (`break`).
  bool ends_repeat() {
    if (!stack_.empty()) return false;
    for (const PendingJump& jump : pending_) {
      if (!jump.plain || jump.target != plan_.exit_pc || !jump.stack.empty()) return false;
      if (make_steps_) plan_.steps[jump.step].constant = kLeaveLoop;
    }
    return true;
  }

  // An inner loop's head met at `target` with the stack there, or null.
  const InnerHead* inner_head_at(int32_t target) const {
    for (const InnerHead& each : inner_heads_)
      if (each.pc == target && each.met && same_values(each.stack, stack_)) return &each;
    return nullptr;
  }

  // A jump from the instruction at `from` to `target`, with `step` made for it: back to
  // an inner loop's head (its checkpoint), or forward.
  bool jump_to(int32_t from, int32_t target, LoopStep step) {
    if (target >= from) return jump_forward(from, target, step);
    const InnerHead* inner = inner_head_at(target);
    if (inner == nullptr) return false;
    step.constant = static_cast<int32_t>(inner->step);
    add(step);
    return true;
  }

  // A jump forward from the instruction at `from` to `target`, with `step` made for it
  // (a jump to the exit is a `break`, checked at the end).
  bool jump_forward(int32_t from, int32_t target, const LoopStep& step) {
    if (target <= from || target > plan_.exit_pc) return false;
    pending_.push_back({target, plan_.steps.size(), stack_, step.kind == LoopStep::kJump});
    add(step);
    return true;
  }

  // STARRVAL of an element or an append, STOREL, or POP: the words read, or 0.
  int32_t read_store(const Instruction& instruction) {
    const int opcode = instruction.opcode;
    LoopStep step;
    if (opcode == op(M::STARRVAL) && instruction.operands == 2 &&
        (code_[pc_ + 2] == kKindElement || code_[pc_ + 2] == kKindAppend)) {
      const bool append = code_[pc_ + 2] == kKindAppend;
      if (stack_.size() < (append ? 1u : 2u)) return 0;
      step.kind = LoopStep::kStoreElement;
      step.constant = code_[pc_ + 2];
      step.left = stack_.back();
      stack_.pop_back();
      if (!append) {
        step.right = stack_.back();
        stack_.pop_back();
      }
    } else if ((opcode == op(M::STOREL) || opcode == op(M::STOREG)) && instruction.operands == 1) {
      if (stack_.empty()) return 0;
      step.kind = LoopStep::kStore;
      step.global = opcode == op(M::STOREG);
      step.left = stack_.back();
      stack_.pop_back();
      // A value still waiting on the stack that reads this variable would see the new
      // value where the instructions read the old one.
      if (make_steps_ &&
          refers_to(stack_, step.global ? LoopValue::kGlobal : LoopValue::kLocal, code_[pc_ + 1]))
        return 0;
    } else if (opcode == op(M::POP) && instruction.operands == 1 && code_[pc_ + 1] >= 1 &&
               stack_.size() >= static_cast<size_t>(code_[pc_ + 1])) {
      // Values dropped: the step of an inner `for` loop left by a `break`.
      stack_.resize(stack_.size() - static_cast<size_t>(code_[pc_ + 1]));
      return 2;
    } else {
      return 0;
    }
    step.local = code_[pc_ + 1];
    add(step);
    return 1 + instruction.operands;
  }

  // JMP: back to an inner loop's head (its checkpoint) or forward. The words read, or 0.
  int32_t read_jump(const Instruction& instruction) {
    if (instruction.opcode != op(M::JMP) || instruction.operands != 1) return 0;
    const int32_t target = code_[pc_ + 1];
    LoopStep step;
    step.kind = LoopStep::kJump;
    if (!jump_to(pc_, target, step)) return 0;
    reachable_ = false;
    return 2;
  }

  // SKP_One|SKP_Zero JMP on a value (a condition joined by AND or OR), SKP_cc JMP, or
  // CMP_cc SKP_One|SKP_Zero JMP: the jump is taken when the test does not pass over it.
  // The words read, or 0.
  int32_t read_branch(const Instruction& instruction) {
    const int opcode = instruction.opcode;
    LoopStep step;
    int32_t jump = pc_ + 1;  // the JMP
    if (is_truth_skip(instruction)) {
      if (stack_.empty()) return 0;
      step.kind = LoopStep::kTruthBranch;
      step.left = stack_.back();
      stack_.pop_back();
      step.jump_when = opcode == op(M::SKP_Zero);
    } else if (is_skip_compare(instruction) || is_compare(instruction)) {
      if (stack_.size() < 2) return 0;
      step.kind = LoopStep::kBranch;
      step.opcode = opcode;
      step.right = stack_.back();
      stack_.pop_back();
      step.left = stack_.back();
      stack_.pop_back();
      if (is_compare(instruction)) {
        const Instruction truth = at(code_, size_, pc_ + 1);
        if (!is_truth_skip(truth)) return 0;
        step.jump_when = truth.opcode == op(M::SKP_Zero);
        jump = pc_ + 2;
      }
    } else {
      return 0;
    }
    const Instruction out = at(code_, size_, jump);
    if (!out.inside || out.opcode != op(M::JMP) || out.operands != 1) return 0;
    const int32_t target = code_[jump + 1];
    if (target == head_ && plan_.repeats && jump + 2 == plan_.exit_pc) {
      // A `repeat` loop's closing test: back to the head ends the turn; on, the loop is
      // left.
      step.constant = static_cast<int32_t>(plan_.steps.size()) + 2;
      add(step);
      LoopStep leave;
      leave.kind = LoopStep::kJump;
      leave.constant = kLeaveLoop;
      add(leave);
      closed_ = true;
    } else if (!jump_to(jump, target, step)) {  // back: an inner `repeat` loop's closing test
      return 0;
    }
    return jump + 2 - pc_;
  }

  const int16_t* const code_;
  const int32_t size_;
  const int32_t head_;
  LoopPlan& plan_;
  const bool make_steps_;
  int32_t pc_;
  bool reachable_ = true;  // false after a jump: only jumps reach the next instruction
  bool closed_ = false;    // a `repeat` loop's closing test was read
  std::vector<LoopValue> stack_;
  std::vector<PendingJump> pending_;
  std::vector<InnerHead> inner_heads_;
};

}  // namespace

bool loop_plan_reads(int opcode) { return is_plan_instruction(opcode); }

bool has_loop_shape(const int16_t* code, int32_t size, int32_t head) {
  LoopPlan plan;
  return read_head(code, size, head, plan, false) && BodyReader(code, size, head, plan, false).read();
}

bool has_repeat_shape(const int16_t* code, int32_t size, int32_t head) {
  LoopPlan plan;
  return read_repeat(code, size, head, plan) && BodyReader(code, size, head, plan, false).read();
}

LoopPlan make_loop_plan(const int16_t* code, int32_t size, int32_t head) {
  LoopPlan plan;
  if (!read_head(code, size, head, plan, true) || !BodyReader(code, size, head, plan, true).read()) {
    plan = LoopPlan{};
    if (!read_repeat(code, size, head, plan) || !BodyReader(code, size, head, plan, true).read()) return LoopPlan{};
  }
  plan.temporaries.resize(static_cast<size_t>(plan.temporary_count));
  const auto note_in = [](std::vector<int16_t>& slots, int16_t slot) {
    for (const int16_t known : slots)
      if (known == slot) return;
    slots.push_back(slot);
  };
  const auto note_slot = [&](int16_t slot) { note_in(plan.local_slots, slot); };
  const auto note_value = [&](const LoopValue& value) {
    if (value.source == LoopValue::kLocal) note_slot(value.index);
    if (value.source == LoopValue::kGlobal) note_in(plan.global_slots, value.index);
    if (value.source == LoopValue::kPoolNumber) plan.pool_numbers.push_back(value.index);
  };
  note_value(plan.first);
  if (!plan.truth) note_value(plan.second);
  for (const LoopPlan::Checkpoint& checkpoint : plan.checkpoints)
    for (const LoopValue& value : checkpoint.stack) note_value(value);
  for (const LoopStep& step : plan.steps) {
    if (step.kind == LoopStep::kSize) note_slot(step.local);
    if ((step.kind == LoopStep::kJump && step.temporary < 0) || step.kind == LoopStep::kCheckpoint ||
        step.kind == LoopStep::kSize)
      continue;
    note_value(step.left);
    if (takes_two(step.kind) || (step.kind == LoopStep::kStoreElement && step.constant == kKindElement))
      note_value(step.right);
    if (step.kind == LoopStep::kStore && step.global)
      note_in(plan.global_slots, step.local);
    else if (step.kind == LoopStep::kStore || step.kind == LoopStep::kLoadElement ||
             step.kind == LoopStep::kStoreElement)
      note_slot(step.local);
  }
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
