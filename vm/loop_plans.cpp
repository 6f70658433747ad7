// Finding simple numeric loops and turning them into plans.
#include "vm/loop_plans.h"

#include <algorithm>
#include <limits>

#include "core/instruction_set.h"
#include "library/date_time.h"
#include "vm/arithmetic_forms.h"
#include "vm/array_elements.h"
#include "vm/instruction_kernels.h"

namespace {

using namespace arithmetic_forms;

constexpr int kMostBodyInstructions = 128;
constexpr int32_t kLeaveLoop = -1;  // the target of a jump out of the loop (`break`)
constexpr uint32_t kMostDeclined = 255;  // entries a plan that could not run passes over at most

bool is_load(int opcode) { return opcode == op(M::LDVARL) || opcode == op(M::LDINT) || opcode == op(M::LDNUM); }
bool is_arithmetic(int opcode) {
  return (opcode >= op(M::ADD_II) && opcode <= op(M::ADD_FF)) || (opcode >= op(M::SUB_II) && opcode <= op(M::MUL_FF));
}

// The conversions between numbers a plan makes: to an int, a long or a double.
bool is_conversion(int opcode) {
  return opcode == op(M::F2I) || opcode == op(M::F2L) || opcode == op(M::I2F) || opcode == op(M::L2F) ||
         opcode == op(M::I2L) || opcode == op(M::L2I);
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

// The steps that read a right operand.
bool takes_two(LoopStep::Kind kind) {
  return kind == LoopStep::kArithmetic || kind == LoopStep::kDivide || kind == LoopStep::kModulo ||
         kind == LoopStep::kAddDays ||
         kind == LoopStep::kDayDifference || kind == LoopStep::kCompare || kind == LoopStep::kLogic ||
         kind == LoopStep::kBranch;
}

bool is_truth_skip(const Instruction& instruction) {
  return instruction.inside && instruction.operands == 0 &&
         (instruction.opcode == op(M::SKP_One) || instruction.opcode == op(M::SKP_Zero));
}

// The words of the instructions from `pc` that compute one value from values on `stack`
// (a load, ADD/SUB/MUL/DIV, a conversion between numbers, ADDC/SUBC, MOD, ADDD, the
// compiler's date minus date, a comparison whose truth is kept, AND/OR/XOR, an element
// load or an array's size), followed on the stack
// and, when `make_steps`, noted as a step; 0 for any other instruction or a stack too
// short for it.
int32_t read_value(const int16_t* code, int32_t size, int32_t pc, const Instruction& instruction,
                   std::vector<LoopValue>& stack, LoopPlan& plan, bool make_steps) {
  const int opcode = instruction.opcode;
  if (is_load(opcode) && instruction.operands == 1) {
    stack.push_back(make_steps ? load_value(code, pc, plan) : LoopValue{});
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
  } else if (opcode >= op(M::DIV_II) && opcode <= op(M::DIV_FF) && instruction.operands == 0) {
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
  } else if (opcode == op(M::POP) && instruction.operands == 1 && code[pc + 1] == 1 && pc + 7 <= size &&
             code[pc + 2] == codeWord(M::DATED, 0) && code[pc + 3] == codeWord(M::PUSH, 1) && code[pc + 4] == 1 &&
             code[pc + 5] == codeWord(M::DATED, 0) && code[pc + 6] == codeWord(M::SUB_LL, 0)) {
    if (!two_operands(LoopStep::kDayDifference)) return 0;
    length = 7;
  } else if ((opcode == op(M::AND) || opcode == op(M::OR) || opcode == op(M::XOR)) && instruction.operands == 0) {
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
    if (!instruction.inside || count >= kMostBodyInstructions) return false;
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
      if (!instruction.inside || !reach() || !mark_inner_head()) return false;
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

  // At an inner loop's head, its checkpoint. Only loads may wait on the stack there:
  // they are pushed again when a turn goes on from there by instructions.
  bool mark_inner_head() {
    for (InnerHead& inner : inner_heads_) {
      if (inner.pc != pc_ || inner.met) continue;
      for (const LoopValue& value : stack_)
        if (value.source == LoopValue::kTemporary) return false;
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
    } else if (opcode == op(M::STOREL) && instruction.operands == 1) {
      if (stack_.empty()) return 0;
      step.kind = LoopStep::kStore;
      step.left = stack_.back();
      stack_.pop_back();
      // A value still waiting on the stack that reads this local would see the new
      // value where the instructions read the old one.
      if (make_steps_ && refers_to_local(stack_, code_[pc_ + 1])) return 0;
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

bool head_compares_two_loads(const int16_t* code, int32_t size, int32_t head) {
  const auto load = [&](int32_t pc) {
    const Instruction instruction = at(code, size, pc);
    return instruction.inside && instruction.operands == 1 && is_load(instruction.opcode);
  };
  const auto jump = [&](int32_t pc) {
    const Instruction instruction = at(code, size, pc);
    return instruction.inside && instruction.operands == 1 && instruction.opcode == op(M::JMP);
  };
  if (!load(head) || !load(head + 2)) return false;
  const Instruction test = at(code, size, head + 4);
  if (is_skip_compare(test)) return jump(head + 5);
  return is_compare(test) && is_truth_skip(at(code, size, head + 5)) && jump(head + 6);
}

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
  const auto note_slot = [&](int16_t slot) {
    for (const int16_t known : plan.local_slots)
      if (known == slot) return;
    plan.local_slots.push_back(slot);
  };
  const auto note_value = [&](const LoopValue& value) {
    if (value.source == LoopValue::kLocal) note_slot(value.index);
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
    if (step.kind == LoopStep::kStore || step.kind == LoopStep::kLoadElement || step.kind == LoopStep::kStoreElement)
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

namespace {

// The steps of a plan, made concrete on entry to the loop.
enum MicroCode : uint8_t {
  kMicroInt = 0,        // + operation: int result from two int fields
  kMicroLong = 3,       // + operation: long result from int or long fields
  kMicroDouble = 6,     // + operation: double result from int, long or double fields
  kMicroGeneral = 9,    // any other combination: the form's own reading
  kMicroAddConstant,    // a copy of the value plus a constant in its own type
  kMicroStoreInt,       // a local's int field (then long, then double)
  kMicroStoreLong,
  kMicroStoreDouble,
  kMicroDayDifference,  // the difference of two dates' day numbers
  kMicroCompare,        // the truth of a comparison (opcode: 0 int, 1 long or 2 any fields)
  kMicroLogic,          // AND, OR or XOR (opcode) of two truths
  kMicroCopy,           // a value copied into a temporary
  kMicroLongs,          // + operation: long result from two long fields
  kMicroCheckpoint = kMicroLongs + 3,  // an inner loop's head: what the turn wrote
                                       // before is kept, and a stop goes on from here
  kMicroDivide,         // a double from two numbers read as the DIV form reads them
                        // (constant: left kind * 4 + right kind)
  kMicroToInt,          // a number converted as F2I or L2I converts it (F2I: constant 1)
  kMicroToLong,         // as F2L or I2L (F2L: constant 1)
  kMicroToDouble,       // as I2F or L2F
  kMicroStoreAsInt,     // a number stored into an int local, converted as STOREL converts
  kMicroStoreAsLong,    // into a long local (as I2L converts, constant 0)
  kMicroStoreAsDouble,  // into a double local (as I2F converts)
  kMicroSize,           // the count of a typed array's elements
  kMicroHeadEnd,        // after the head's steps: the head's test
  kMicroTurnEnd,        // after the body's steps: the turn ends
  kMicroModIntBy,       // an int modulo a constant (the constant) that is neither 0 nor -1
  kMicroModLongBy,      // a long modulo such a constant
  // The steps that can stop a turn, then the jumps.
  kMicroModInt,         // an int modulo a number read as an int, when the
                                   // instruction would not raise
  kMicroModLong,        // a long modulo a number read as an int, likewise
  kMicroAddDays,        // a date moved by an int (right_class 0) or long count of days
  kMicroLoadElement,    // a typed array's element into a temporary's int field (then
  kMicroLoadLong,       // long, then double field)
  kMicroLoadDouble,
  kMicroStoreElement,   // a number into a typed array's element (or appended)
  kMicroBranchInt,      // a comparison of two int fields, then a jump or not
  kMicroBranchLong,     // of int or long fields
  kMicroBranch,         // of any numbers, by their values
  kMicroBranchLongs,    // of two long fields
  kMicroBranchTruth,    // a number's truth, then a jump or not
  kMicroJump,
  kMicroJumpCopy,       // a value copied into a temporary, then a jump
  kMicroLeave,          // out of the loop
};

inline bool can_stop(uint8_t code) { return code >= kMicroModInt && code <= kMicroStoreElement; }
inline bool is_element_load(uint8_t code) { return code >= kMicroLoadElement && code <= kMicroLoadDouble; }
inline bool is_plain_store(uint8_t code) { return code >= kMicroStoreInt && code <= kMicroStoreDouble; }
inline bool is_local_store(uint8_t code) {
  return is_plain_store(code) || (code >= kMicroStoreAsInt && code <= kMicroStoreAsDouble);
}
inline bool is_jump(uint8_t code) { return code >= kMicroBranchInt; }

// Which field holds a number cell's value: 0 ival, 1 lval, 2 dval.
inline uint8_t value_class(var_types t) {
  if (is_int32_kind(t)) return 0;
  if (is_int64_kind(t)) return 1;
  return 2;
}

// The direct way for a form whose operands are in fields of the given classes, where
// reading the field gives exactly what the form's reading gives; else the general way.
inline uint8_t direct_code(const ArithmeticForm& form, int kind, uint8_t left, uint8_t right) {
  const auto reads_directly = [&](uint8_t field, int read) {
    if (field == 0) return true;            // int fields read the same as int, long or double
    if (field == 1) return read >= 1;       // a long read as an int would be cut
    return read == 2;                       // a double is only read directly as a double
  };
  if (!reads_directly(left, form.left) || !reads_directly(right, form.right)) return kMicroGeneral;
  if (kind == 0) return static_cast<uint8_t>(kMicroInt + form.operation);
  if (kind == 1 && left == 1 && right == 1) return static_cast<uint8_t>(kMicroLongs + form.operation);
  if (kind == 1) return static_cast<uint8_t>(kMicroLong + form.operation);
  return static_cast<uint8_t>(kMicroDouble + form.operation);
}

inline int64_t long_field(const vstack& cell, uint8_t field) { return field == 0 ? cell.ival : cell.lval; }
inline double double_field(const vstack& cell, uint8_t field) {
  if (field == 0) return cell.ival;
  if (field == 1) return static_cast<double>(cell.lval);
  return cell.dval;
}

// The order (an Order as an int) of a comparison's two values read from int fields (way
// 0), int or long fields (1), any fields (2) or long fields (3).
[[gnu::always_inline]] inline int order_of_values(const LoopPlan::Resolved& r, int way) {
  if (way == 0) return (r.left->ival > r.right->ival) - (r.left->ival < r.right->ival) + 1;
  if (way == 3) return (r.left->lval > r.right->lval) - (r.left->lval < r.right->lval) + 1;
  if (way == 1) {
    const int64_t left = long_field(*r.left, r.left_class);
    const int64_t right = long_field(*r.right, r.right_class);
    return (left > right) - (left < right) + 1;
  }
  return static_cast<int>(numeric_order(*r.left, *r.right));
}

// The cell a plan value reads in this frame, when it is a plain number.
vstack* plan_cell(LoopPlan& plan, const LoopValue& value, vstack* locals, int32_t local_count,
                  std::vector<vstack>* numbers) {
  vstack* cell = nullptr;
  switch (value.source) {
    case LoopValue::kLocal:
      if (value.index >= 0 && value.index < local_count) cell = locals + value.index;
      break;
    case LoopValue::kConstant: cell = &plan.constants[static_cast<size_t>(value.index)]; break;
    case LoopValue::kTemporary: cell = &plan.temporaries[static_cast<size_t>(value.index)]; break;
    case LoopValue::kPoolNumber:
      if (numbers != nullptr && value.index >= 0 && value.index < static_cast<int32_t>(numbers->size()))
        cell = &(*numbers)[static_cast<size_t>(value.index)];
      break;
  }
  if (cell == nullptr || cell->type == TYPE_UNDEFINED || !is_numeric_kind(cell->type)) return nullptr;
  return cell;
}

// The array a local array cell names, when its elements are typed numbers.
arrdefs* typed_array(int16_t slot, vstack* locals, int32_t local_count, std::vector<arrdefs>& arrays) {
  if (slot < 0 || slot >= local_count || locals[slot].type != TYPE_ARRAY) return nullptr;
  const int32_t index = locals[slot].ival;
  if (index < 0 || index >= static_cast<int32_t>(arrays.size())) return nullptr;
  arrdefs& array = arrays[static_cast<size_t>(index)];
  return array.typed && is_typed_element(array.elem_type) ? &array : nullptr;
}

// The element of a typed array an element load reads (its temporary has the element's
// type already); null when the index is outside the array.
[[gnu::always_inline]] inline const NumberSlot* element_read(const LoopPlan::Resolved& r) {
  const auto position = static_cast<uint64_t>(static_cast<int64_t>(r.left->ival) - 1);
  const NumberSlots& numbers = r.array->numbers;
  return position < numbers.size() ? &numbers[static_cast<size_t>(position)] : nullptr;
}

// An element store as the element fast paths of the interpreter loop do it, noting it in
// `undo` when there is one; false (nothing done) when the index is outside the array.
[[gnu::always_inline]] inline bool run_element_store(const LoopPlan::Resolved& r, LoopPlan::UndoLog* undo) {
  arrdefs& array = *r.array;
  const auto size = static_cast<int64_t>(array.numbers.size());
  int64_t position = size;
  if (r.right != nullptr) {
    position = static_cast<int64_t>(r.right->ival) - 1;
    if (position < 0 || position > size) return false;
  }
  if (position == size && !array.has_room_for_one()) return false;  // the instruction raises
  NumberSlot number{};
  number_for_element(array.elem_type, *r.left, number);  // the types were checked on entry
  if (position == size) {
    if (undo != nullptr) undo->note({&array, nullptr, -1, NumberSlot{}, 0, 0, 0.0});
    array.numbers.push_back(number);
    return true;
  }
  NumberSlot& element = array.numbers[static_cast<size_t>(position)];  // typed: checked on entry
  if (undo != nullptr) undo->note({&array, nullptr, position, element, 0, 0, 0.0});
  element = number;
  return true;
}

// Puts back what a turn wrote, newest first.
void undo_turn(LoopPlan::UndoLog& undo) {
  for (auto entry = undo.entries.rend() - static_cast<std::ptrdiff_t>(undo.count); entry != undo.entries.rend();
       ++entry) {
    if (entry->array == nullptr) {
      entry->local->ival = entry->ival;
      entry->local->lval = entry->lval;
      entry->local->dval = entry->dval;
    } else if (entry->position < 0) {
      entry->array->numbers.pop_back();
    } else {
      entry->array->numbers[static_cast<size_t>(entry->position)] = entry->slot;
    }
  }
  undo.clear();
}

// How a head decides whether the loop goes on: two int fields compared, two numbers
// compared, or the truth of one value.
enum HeadTest { kTestInts, kTestNumbers, kTestTruth };

// The turns of a resolved plan until its head's test ends the loop. kHead: the head has
// steps of its own; kTest: a HeadTest; kNotes: a step of the body can stop the turn
// after steps that wrote (see resolve).
struct Turns {
  LoopPlan& plan;
  const vstack& first;
  const vstack& second;
  int going_on;                        // the orders of first and second that go on (a truth
                                       // test: 1 when true goes on, else 0)
  const LoopPlan::Resolved* head;      // the head's steps
  const LoopPlan::Resolved* begin;     // the body's steps

  template <int kTest>
  [[gnu::always_inline]] bool goes_on() const {
    if constexpr (kTest == kTestTruth) return numeric_truth(first) == (going_on != 0);
    Order order;
    if constexpr (kTest == kTestInts)
      order = first.ival < second.ival ? Order::kLess : (second.ival < first.ival ? Order::kGreater : Order::kEqual);
    else
      order = numeric_order(first, second);
    return ((going_on >> static_cast<int>(order)) & 1) != 0;
  }

  // The turns, each step going straight to the next one's code (a table of labels by
  // MicroCode). A step whose instruction would raise stops the turn (that step did
  // nothing); the head writes only temporaries, so a head that stops leaves nothing to
  // undo. With kNotes, the steps marked `note` note what they write first.
  template <bool kHead, int kTest, bool kNotes>
  PlanOutcome run() const {
    static const void* const kCodes[] = {
        &&int_add,     &&int_sub,      &&int_mul,        &&long_add,     &&long_sub,   &&long_mul,
        &&double_add,  &&double_sub,   &&double_mul,     &&general,      &&add_constant, &&store_int,
        &&store_long,  &&store_double, &&day_difference, &&compare,      &&logic,      &&copy,
        &&longs_add,   &&longs_sub,    &&longs_mul,      &&checkpoint,   &&divide,     &&to_int,
        &&to_long,     &&to_double,    &&store_as_int,   &&to_long,      &&to_double,
        &&size,        &&head_done,    &&body_done,      &&mod_int_by,     &&mod_long_by,  &&mod_int,    &&mod_long,
        &&add_days,    &&load_int,     &&load_long,      &&load_double,  &&store_element, &&branch_int,
        &&branch_long, &&branch,
        &&branch_longs, &&branch_truth, &&jump,          &&jump_copy,    &&leave,
    };
    static_assert(sizeof kCodes / sizeof kCodes[0] == kMicroLeave + 1, "a label for every MicroCode");
    const LoopPlan::Resolved* r = head;
    const vstack* a = nullptr;           // the step's left value (null for a jump)
    vstack* t = nullptr;                 // the step's target
    int32_t resume = -1;                 // the checkpoint the turn passed last (-1: none)
#define ZYL_STEP_AT(step)                                                                               \
  do {                                                                                                 \
    r = (step);                                                                                        \
    if (kNotes && r->note && r->writes_local)                                                          \
      plan.undo.note({nullptr, r->target, 0, {}, r->target->ival, r->target->lval, r->target->dval}); \
    a = r->left;                                                                                       \
    t = r->target;                                                                                     \
    goto* kCodes[r->code];                                                                             \
  } while (false)
#define ZYL_NEXT_STEP ZYL_STEP_AT(r + 1)
  turn:
    resume = -1;
    if (kHead) ZYL_STEP_AT(head);  // the head's steps end in kMicroHeadEnd
  head_done:
    if (!goes_on<kTest>()) return PlanOutcome::kFinished;
    ZYL_STEP_AT(begin);  // the body's steps end in kMicroTurnEnd
  body_done:
    if (kNotes) plan.undo.clear();
    goto turn;
  stopped:
    undo_turn(plan.undo);
    plan.stopped_at = resume;
    return PlanOutcome::kStopped;
  checkpoint:
    if (kNotes) plan.undo.clear();
    resume = r->constant;
    ZYL_NEXT_STEP;
  divide:
    t->dval = read_kind<double>(*a, r->constant >> 2) / read_kind<double>(*r->right, r->constant & 3);
    ZYL_NEXT_STEP;
  to_int:
    t->ival = r->constant != 0 ? int_of_double(double_of(*a)) : static_cast<int32_t>(long_of(*a));
    ZYL_NEXT_STEP;
  to_long:
    t->lval = r->constant != 0 ? long_of_double(double_of(*a)) : long_of(*a);
    ZYL_NEXT_STEP;
  to_double:
    t->dval = double_of(*a);
    ZYL_NEXT_STEP;
  size:
    t->ival = static_cast<int32_t>(r->array->numbers.size());
    ZYL_NEXT_STEP;
  store_as_int:
    t->ival = int_of(*a);
    ZYL_NEXT_STEP;
  int_add:
    t->ival = wrap_add(a->ival, r->right->ival);
    ZYL_NEXT_STEP;
  int_sub:
    t->ival = wrap_sub(a->ival, r->right->ival);
    ZYL_NEXT_STEP;
  int_mul:
    t->ival = wrap_mul(a->ival, r->right->ival);
    ZYL_NEXT_STEP;
  long_add:
    t->lval = wrap_add(long_field(*a, r->left_class), long_field(*r->right, r->right_class));
    ZYL_NEXT_STEP;
  long_sub:
    t->lval = wrap_sub(long_field(*a, r->left_class), long_field(*r->right, r->right_class));
    ZYL_NEXT_STEP;
  long_mul:
    t->lval = wrap_mul(long_field(*a, r->left_class), long_field(*r->right, r->right_class));
    ZYL_NEXT_STEP;
  double_add:
    t->dval = double_field(*a, r->left_class) + double_field(*r->right, r->right_class);
    ZYL_NEXT_STEP;
  double_sub:
    t->dval = double_field(*a, r->left_class) - double_field(*r->right, r->right_class);
    ZYL_NEXT_STEP;
  double_mul:
    t->dval = double_field(*a, r->left_class) * double_field(*r->right, r->right_class);
    ZYL_NEXT_STEP;
  general:
    compute_into(arithmetic_form(r->opcode), *a, *r->right, *t, true);
    ZYL_NEXT_STEP;
  add_constant:
    t->ival = a->ival;
    t->lval = a->lval;
    t->dval = a->dval;
    add_constant_to(*t, r->constant);
    ZYL_NEXT_STEP;
  store_int:
    t->ival = a->ival;
    ZYL_NEXT_STEP;
  store_long:
    t->lval = a->lval;
    ZYL_NEXT_STEP;
  store_double:
    t->dval = a->dval;
    ZYL_NEXT_STEP;
  day_difference:
    t->lval = wrap_sub(zyl::day_number(a->lval), zyl::day_number(r->right->lval));
    ZYL_NEXT_STEP;
  compare:
    t->ival = (r->orders >> order_of_values(*r, r->opcode)) & 1;
    ZYL_NEXT_STEP;
  logic: {
    const bool left = numeric_truth(*a);
    const bool right = numeric_truth(*r->right);
    t->ival = r->opcode == op(M::AND) ? (left && right) : (r->opcode == op(M::OR) ? (left || right) : left != right);
    ZYL_NEXT_STEP;
  }
  mod_int_by:
    t->ival = a->ival % r->constant;
    ZYL_NEXT_STEP;
  mod_long_by:
    t->lval = a->lval % r->constant;
    ZYL_NEXT_STEP;
  mod_int:
    if (kernels::modulo(a->ival, int_of(*r->right), t->ival) != kernels::ModuloFault::kNone) goto stopped;
    ZYL_NEXT_STEP;
  mod_long:
    if (kernels::modulo(a->lval, int_of(*r->right), t->lval) != kernels::ModuloFault::kNone) goto stopped;
    ZYL_NEXT_STEP;
  add_days:
    // Outside the range the handler raises.
    if (!zyl::move_by_days(a->lval, r->right_class == 0 ? r->right->ival : r->right->lval, t->lval)) goto stopped;
    ZYL_NEXT_STEP;
  load_int: {
    const NumberSlot* element = element_read(*r);
    if (element == nullptr) goto stopped;
    t->ival = static_cast<int32_t>(element->whole);
    ZYL_NEXT_STEP;
  }
  load_long: {
    const NumberSlot* element = element_read(*r);
    if (element == nullptr) goto stopped;
    t->lval = element->whole;
    ZYL_NEXT_STEP;
  }
  load_double: {
    const NumberSlot* element = element_read(*r);
    if (element == nullptr) goto stopped;
    t->dval = element->real;
    ZYL_NEXT_STEP;
  }
  store_element:
    if (!run_element_store(*r, kNotes && r->note ? &plan.undo : nullptr)) goto stopped;
    ZYL_NEXT_STEP;
  branch_int:
    ZYL_STEP_AT(((r->orders >> order_of_values(*r, 0)) & 1) ? head + r->constant : r + 1);
  branch_long:
    ZYL_STEP_AT(((r->orders >> order_of_values(*r, 1)) & 1) ? head + r->constant : r + 1);
  branch:
    ZYL_STEP_AT(((r->orders >> order_of_values(*r, 2)) & 1) ? head + r->constant : r + 1);
  branch_longs:
    ZYL_STEP_AT(((r->orders >> order_of_values(*r, 3)) & 1) ? head + r->constant : r + 1);
  longs_add:
    t->lval = wrap_add(a->lval, r->right->lval);
    ZYL_NEXT_STEP;
  longs_sub:
    t->lval = wrap_sub(a->lval, r->right->lval);
    ZYL_NEXT_STEP;
  longs_mul:
    t->lval = wrap_mul(a->lval, r->right->lval);
    ZYL_NEXT_STEP;
  branch_truth:
    ZYL_STEP_AT(numeric_truth(*a) == (r->orders != 0) ? head + r->constant : r + 1);
  jump:
    ZYL_STEP_AT(head + r->constant);
  jump_copy:
    t->ival = a->ival;
    t->lval = a->lval;
    t->dval = a->dval;
    ZYL_STEP_AT(head + r->constant);
  copy:
    t->ival = a->ival;
    t->lval = a->lval;
    t->dval = a->dval;
    ZYL_NEXT_STEP;
  leave:
    if (kNotes) plan.undo.clear();
    return PlanOutcome::kFinished;
#undef ZYL_NEXT_STEP
#undef ZYL_STEP_AT
  }
};

// What a resolution depends on beyond the frame (its cells, and the number of the run's
// arrays, which plan.resolved_for holds): the type of every local the steps name and,
// for an array local, which array it names, whether that array is typed and its element
// type. Slots outside the frame are left out: with the same frame they stay outside.
void note_signature(LoopPlan& plan, const vstack* locals, int32_t local_count, const std::vector<arrdefs>& arrays) {
  plan.signature.clear();
  for (const int16_t slot : plan.local_slots) {
    if (slot < 0 || slot >= local_count) continue;
    const vstack& cell = locals[slot];
    LoopPlan::SignatureEntry entry{slot, cell.type, cell.ival, 0};
    if (cell.type == TYPE_ARRAY && cell.ival >= 0 && cell.ival < static_cast<int32_t>(arrays.size())) {
      const arrdefs& array = arrays[static_cast<size_t>(cell.ival)];
      entry.array_state = (array.typed ? 1u << 16 : 0u) | static_cast<uint32_t>(array.elem_type);
    }
    plan.signature.push_back(entry);
  }
}

// True when the frame, the same as at the last resolution, still gives the signature
// noted then.
bool same_signature(const LoopPlan& plan, const vstack* locals, const std::vector<arrdefs>& arrays) {
  for (const LoopPlan::SignatureEntry& entry : plan.signature) {
    const vstack& cell = locals[entry.slot];
    if (cell.type != entry.type) return false;
    if (entry.type != TYPE_ARRAY) continue;
    if (cell.ival != entry.array) return false;
    if (entry.array < 0 || entry.array >= static_cast<int32_t>(arrays.size())) continue;
    const arrdefs& array = arrays[static_cast<size_t>(entry.array)];
    if (((array.typed ? 1u << 16 : 0u) | static_cast<uint32_t>(array.elem_type)) != entry.array_state) return false;
  }
  return true;
}

// The steps made concrete for the frame (plan.resolved, plan.kept, plan.compared); false
// when a value is not a plain number of a type the steps keep.
bool resolve(LoopPlan& plan, vstack* locals, int32_t local_count, std::vector<vstack>* numbers,
             std::vector<arrdefs>& arrays) {
  const size_t count = plan.steps.size();
  plan.resolved.resize(count);
  // Types on entry: the temporaries get the types their steps give, an element store
  // must need no conversion and a local store converts only between numbers. Values
  // keep these types on every turn, so each step's way of computing is chosen here once.
  const auto temporary = [&](const LoopStep& step, var_types type) -> vstack* {
    vstack& result = plan.temporaries[static_cast<size_t>(step.temporary)];
    result.type = type;
    return &result;
  };
  // A temporary that several steps copy into (the ways of an inline if meeting): the
  // first gives its type, which the others must have too.
  for (vstack& cell : plan.temporaries) cell.type = TYPE_UNDEFINED;
  const auto joined = [&](const LoopStep& step, var_types type) -> vstack* {
    vstack& result = plan.temporaries[static_cast<size_t>(step.temporary)];
    if (result.type == TYPE_UNDEFINED) result.type = type;
    return result.type == type ? &result : nullptr;
  };
  for (size_t k = 0; k < count; ++k) {
    const LoopStep& step = plan.steps[k];
    LoopPlan::Resolved& r = plan.resolved[k];
    r = LoopPlan::Resolved{};
    r.constant = step.constant;
    if (step.kind == LoopStep::kJump && step.temporary < 0) {
      r.code = step.constant == kLeaveLoop ? kMicroLeave : kMicroJump;
      continue;
    }
    if (step.kind == LoopStep::kCheckpoint) {
      r.code = kMicroCheckpoint;
      continue;
    }
    if (step.kind == LoopStep::kSize) {
      // As SIZEOFL counts the elements; the array stays typed through the loop.
      r.array = typed_array(step.local, locals, local_count, arrays);
      if (r.array == nullptr) return false;
      r.target = temporary(step, TYPE_INT);
      r.code = kMicroSize;
      continue;
    }
    r.left = plan_cell(plan, step.left, locals, local_count, numbers);
    if (r.left == nullptr) return false;
    r.left_class = value_class(r.left->type);
    const var_types left = r.left->type;
    if (step.kind == LoopStep::kJump || step.kind == LoopStep::kCopy) {
      r.target = joined(step, left);
      if (r.target == nullptr) return false;
      r.code = step.kind == LoopStep::kJump ? kMicroJumpCopy : kMicroCopy;
      continue;
    }
    if (takes_two(step.kind)) {
      r.right = plan_cell(plan, step.right, locals, local_count, numbers);
      if (r.right == nullptr) return false;
      r.right_class = value_class(r.right->type);
    }
    switch (step.kind) {
      case LoopStep::kArithmetic: {
        const ArithmeticForm& form = arithmetic_form(step.opcode);
        const int kind = form.left > form.right ? form.left : form.right;
        // Date and timestamp arithmetic is range-checked by the handlers.
        if (!is_plain_number_kind(left) || !is_plain_number_kind(r.right->type)) return false;
        r.target = temporary(step, kind == 0 ? TYPE_INT : (kind == 1 ? TYPE_LONG : TYPE_DOUBLE));
        r.opcode = step.opcode;
        r.code = direct_code(form, kind, r.left_class, r.right_class);
        break;
      }
      case LoopStep::kDivide: {
        // As the handler: each operand read as its form's kind, the quotient a double.
        if (!is_plain_number_kind(left) || !is_plain_number_kind(r.right->type)) return false;
        const int form = step.opcode - op(M::DIV_II);
        r.constant = (form / 3) * 4 + form % 3;
        r.target = temporary(step, TYPE_DOUBLE);
        r.code = kMicroDivide;
        break;
      }
      case LoopStep::kConvert: {
        // The value read by its own type, as the conversions read it.
        if (!is_plain_number_kind(left)) return false;
        const int opcode = step.opcode;
        r.constant = opcode == op(M::F2I) || opcode == op(M::F2L) ? 1 : 0;
        if (opcode == op(M::F2I) || opcode == op(M::L2I)) {
          r.target = temporary(step, TYPE_INT);
          r.code = kMicroToInt;
        } else if (opcode == op(M::F2L) || opcode == op(M::I2L)) {
          r.target = temporary(step, TYPE_LONG);
          r.code = kMicroToLong;
        } else {
          r.target = temporary(step, TYPE_DOUBLE);
          r.code = kMicroToDouble;
        }
        break;
      }
      case LoopStep::kAddConstant:
        r.target = temporary(step, left);
        r.constant = step.constant;
        r.code = kMicroAddConstant;
        break;
      case LoopStep::kModulo:
        // The divisor is read as an int, as the handler reads it; a double's modulo is
        // the handler's.
        if (left != TYPE_INT && left != TYPE_LONG) return false;
        r.target = temporary(step, left);
        r.code = left == TYPE_INT ? kMicroModInt : kMicroModLong;
        if (step.right.source == LoopValue::kConstant || step.right.source == LoopValue::kPoolNumber) {
          // A constant divisor other than 0 and -1 never makes the instruction raise.
          const int32_t divisor = int_of(*r.right);
          if (divisor != 0 && divisor != -1) {
            r.code = left == TYPE_INT ? kMicroModIntBy : kMicroModLongBy;
            r.constant = divisor;
          }
        }
        break;
      case LoopStep::kAddDays:
        if ((left != TYPE_DATE && left != TYPE_TIME && left != TYPE_TIMESTAMP) ||
            (r.right->type != TYPE_INT && r.right->type != TYPE_LONG))
          return false;
        r.target = temporary(step, left);
        r.code = kMicroAddDays;
        break;
      case LoopStep::kDayDifference:
        if (!is_int64_kind(left) || !is_int64_kind(r.right->type)) return false;
        r.target = temporary(step, TYPE_LONG);
        r.code = kMicroDayDifference;
        break;
      case LoopStep::kCompare:
      case LoopStep::kBranch: {
        const int base = step.opcode <= op(M::SKP_LEQ) ? op(M::SKP_GE) : op(M::CMP_GE);
        const int accepted = kAcceptedOrders[step.opcode - base];
        int way = 2;
        if (r.left_class == 0 && r.right_class == 0)
          way = 0;
        else if (r.left_class == 1 && r.right_class == 1)
          way = 3;
        else if (r.left_class != 2 && r.right_class != 2)
          way = 1;
        if (step.kind == LoopStep::kCompare) {
          r.orders = static_cast<uint8_t>(accepted);
          r.opcode = way;
          r.target = temporary(step, TYPE_BOOL);
          r.code = kMicroCompare;
        } else {
          r.orders = static_cast<uint8_t>(step.jump_when ? accepted : ~accepted & 0x1F);
          r.constant = step.constant;
          r.code = static_cast<uint8_t>(way == 3 ? kMicroBranchLongs : kMicroBranchInt + way);
        }
        break;
      }
      case LoopStep::kLogic:
        r.opcode = step.opcode;
        r.target = temporary(step, TYPE_BOOL);
        r.code = kMicroLogic;
        break;
      case LoopStep::kTruthBranch:
        r.orders = step.jump_when ? 1 : 0;
        r.constant = step.constant;
        r.code = kMicroBranchTruth;
        break;
      case LoopStep::kStore: {
        vstack* local = step.local >= 0 && step.local < local_count ? locals + step.local : nullptr;
        if (local == nullptr) return false;
        r.target = local;
        if (local->type == left) {
          r.code = static_cast<uint8_t>(kMicroStoreInt + r.left_class);
        } else if (is_plain_number_kind(left) && local->type == TYPE_INT) {
          r.code = kMicroStoreAsInt;  // the reading of the value as STOREL's conversion reads it
        } else if (is_plain_number_kind(left) && local->type == TYPE_LONG) {
          r.code = kMicroStoreAsLong;
          r.constant = 0;
        } else if (is_plain_number_kind(left) && local->type == TYPE_DOUBLE) {
          r.code = kMicroStoreAsDouble;
        } else {
          return false;
        }
        break;
      }
      default: {
        r.array = typed_array(step.local, locals, local_count, arrays);
        if (r.array == nullptr) return false;
        const var_types element = r.array->elem_type;
        if (step.kind == LoopStep::kLoadElement) {
          if (!is_int32_kind(left)) return false;  // the index
          r.target = temporary(step, element);
          r.right_class = value_class(element);
          r.code = static_cast<uint8_t>(kMicroLoadElement + r.right_class);
        } else {
          // The value must be stored without conversion, as the element fast path stores it.
          NumberSlot probe{};
          if (!number_for_element(element, *r.left, probe)) return false;
          if (step.constant == kKindElement) {
            r.right = plan_cell(plan, step.right, locals, local_count, numbers);
            if (r.right == nullptr || !is_int32_kind(r.right->type)) return false;
          }
          r.right_class = value_class(element);
          r.code = kMicroStoreElement;
        }
        break;
      }
    }
  }
  // A step whose result the next step only stores into a local (of the result's type,
  // as checked above) computes straight into the local: each way writes just the
  // value's field and the tag the local has already. Not when a jump lands on the store.
  std::vector<uint8_t> landed_on(count + 1, 0);
  for (size_t k = 0; k < count; ++k)
    if (is_jump(plan.resolved[k].code) && plan.resolved[k].constant >= 0)
      landed_on[static_cast<size_t>(plan.resolved[k].constant)] = 1;
  std::vector<int32_t> moved_to(count + 1, 0);  // a step's index after the merging
  size_t kept = 0;
  for (size_t k = 0; k < count; ++k) {
    moved_to[k] = static_cast<int32_t>(kept);
    LoopPlan::Resolved step = plan.resolved[k];
    if (is_local_store(step.code)) step.writes_local = true;
    const bool computes = step.target != nullptr && !is_local_store(step.code) && !is_element_load(step.code) &&
                          !is_jump(step.code);
    // Only a store that needs no conversion takes the value as computed.
    if (computes && k + 1 < count && !landed_on[k + 1] && is_plain_store(plan.resolved[k + 1].code) &&
        plan.steps[k + 1].kind == LoopStep::kStore &&
        plan.steps[k + 1].left.source == LoopValue::kTemporary &&
        plan.steps[k + 1].left.index == plan.steps[k].temporary) {
      step.target = plan.resolved[k + 1].target;
      step.writes_local = true;
      ++k;
      moved_to[k] = static_cast<int32_t>(kept);
    }
    plan.resolved[kept++] = step;
  }
  moved_to[count] = static_cast<int32_t>(kept);
  plan.kept = kept;
  plan.undo.entries.resize(kept);
  plan.undo.clear();
  // Jumps to the merged indices; and the body's steps from which a step that can stop
  // the turn may be reached before the turn ends or passes a checkpoint note what they
  // write, to be undone when that one stops. Only the jumps back of inner loops go back,
  // and they go to checkpoints, so one pass from the end finds the steps ahead.
  for (size_t k = static_cast<size_t>(plan.head_steps); k < kept; ++k) {
    LoopPlan::Resolved& r = plan.resolved[k];
    if (is_jump(r.code) && r.constant >= 0) r.constant = moved_to[static_cast<size_t>(r.constant)];
  }
  std::vector<uint8_t> stop_ahead(kept + 1, 0);  // from this step on, a stop may come
  const auto ahead = [&](int32_t step) {
    return step >= 0 && static_cast<size_t>(step) <= kept ? stop_ahead[static_cast<size_t>(step)] : uint8_t{0};
  };
  for (size_t k = kept; k-- > static_cast<size_t>(plan.head_steps);) {
    LoopPlan::Resolved& r = plan.resolved[k];
    const auto next = static_cast<int32_t>(k + 1);
    uint8_t after = 0;  // a stop may come after this step
    if (r.code == kMicroJump || r.code == kMicroJumpCopy)
      after = ahead(r.constant);
    else if (is_jump(r.code) && r.code != kMicroLeave)
      after = ahead(r.constant) | ahead(next);
    else if (r.code != kMicroLeave)
      after = ahead(next);
    r.note = after && (r.writes_local || r.code == kMicroStoreElement);
    stop_ahead[k] = r.code == kMicroCheckpoint ? 0 : static_cast<uint8_t>(can_stop(r.code) || after);
  }
  // The ends of the head's steps and of the body's: a step each, so that the turns need
  // not check where they are. The body's steps move up one, and their jumps with them.
  const auto head_steps = static_cast<size_t>(plan.head_steps);
  plan.resolved.resize(kept + 2);
  std::move_backward(plan.resolved.begin() + static_cast<std::ptrdiff_t>(head_steps),
                     plan.resolved.begin() + static_cast<std::ptrdiff_t>(kept),
                     plan.resolved.begin() + static_cast<std::ptrdiff_t>(kept + 1));
  plan.resolved[head_steps] = LoopPlan::Resolved{};
  plan.resolved[head_steps].code = kMicroHeadEnd;
  plan.resolved[kept + 1] = LoopPlan::Resolved{};
  plan.resolved[kept + 1].code = kMicroTurnEnd;
  for (size_t k = head_steps + 1; k <= kept; ++k) {
    LoopPlan::Resolved& r = plan.resolved[k];
    if (is_jump(r.code) && r.constant >= 0) ++r.constant;
  }
  plan.kept = kept + 2;
  for (LoopPlan::Checkpoint& checkpoint : plan.checkpoints) {
    checkpoint.cells.clear();
    for (const LoopValue& value : checkpoint.stack) {
      const vstack* cell = plan_cell(plan, value, locals, local_count, numbers);
      if (cell == nullptr) return false;
      checkpoint.cells.push_back(cell);
    }
  }
  // The compared values, with the types the head's steps give them.
  plan.compared[0] = plan_cell(plan, plan.first, locals, local_count, numbers);
  plan.compared[1] = plan.truth ? plan.compared[0] : plan_cell(plan, plan.second, locals, local_count, numbers);
  return plan.compared[0] != nullptr && plan.compared[1] != nullptr;
}

// The turns of a resolved plan.
// How the turns of a resolved plan run, chosen once per resolution: the orders of the
// compared values for which the loop goes on, and the form of Turns::run.
void choose_run(LoopPlan& plan) {
  int going_on = plan.continue_when ? 1 : 0;
  if (!plan.truth) {
    const int test_base = plan.opcode <= op(M::SKP_LEQ) ? op(M::SKP_GE) : op(M::CMP_GE);
    const int accepted = kAcceptedOrders[plan.opcode - test_base];
    going_on = plan.continue_when ? accepted : ~accepted & 0x1F;
  }
  plan.going_on = going_on;
  bool notes = false;
  for (size_t k = static_cast<size_t>(plan.head_steps); k < plan.kept; ++k) notes = notes || plan.resolved[k].note;
  if (plan.truth) {
    plan.run_form = notes ? 0 : 1;
    return;
  }
  const bool ints = is_int32_kind(plan.compared[0]->type) && is_int32_kind(plan.compared[1]->type);
  plan.run_form = static_cast<uint8_t>(2 + (notes ? 4 : 0) + (plan.head_steps > 0 ? 2 : 0) + (ints ? 1 : 0));
}

// The turns of a resolved plan.
PlanOutcome run_resolved(LoopPlan& plan) {
  const LoopPlan::Resolved* const head = plan.resolved.data();
  const Turns turns{plan, *plan.compared[0], *plan.compared[1], plan.going_on, head, head + plan.head_steps + 1};
  switch (plan.run_form) {
    case 0: return turns.run<true, kTestTruth, true>();
    case 1: return turns.run<true, kTestTruth, false>();
    case 2: return turns.run<false, kTestNumbers, false>();
    case 3: return turns.run<false, kTestInts, false>();
    case 4: return turns.run<true, kTestNumbers, false>();
    case 5: return turns.run<true, kTestInts, false>();
    case 6: return turns.run<false, kTestNumbers, true>();
    case 7: return turns.run<false, kTestInts, true>();
    case 8: return turns.run<true, kTestNumbers, true>();
    default: return turns.run<true, kTestInts, true>();
  }
}

}  // namespace

PlanOutcome run_loop_plan(LoopPlan& plan, vstack* locals, int32_t local_count, std::vector<vstack>* numbers,
                          std::vector<arrdefs>& arrays) {
  if (!plan.usable) return PlanOutcome::kNotRun;
  if (plan.waiting > 0) {
    --plan.waiting;
    return PlanOutcome::kNotRun;
  }
  // The frame of the last resolution, when nothing the resolution looked at has changed
  // since (a loop entered again, as an inner loop is on every turn of the outer one):
  // the same cells, the same types and the same arrays in the same state.
  const LoopPlan::Frame frame{locals, local_count, numbers, arrays.data(), arrays.size()};
  const bool same = plan.resolved_for == frame && same_signature(plan, locals, arrays);
  if (!same) {
    plan.resolved_for = LoopPlan::Frame{};
    if (!resolve(plan, locals, local_count, numbers, arrays)) {
      plan.declined = plan.declined < kMostDeclined ? plan.declined * 2 + 1 : kMostDeclined;
      plan.waiting = plan.declined;
      return PlanOutcome::kNotRun;
    }
    plan.resolved_for = frame;
    note_signature(plan, locals, local_count, arrays);
    choose_run(plan);
  }
  const PlanOutcome outcome = run_resolved(plan);
  if (outcome == PlanOutcome::kFinished) {
    plan.declined = 0;
  } else {
    plan.declined = plan.declined < kMostDeclined ? plan.declined * 2 + 1 : kMostDeclined;
    plan.waiting = plan.declined;
  }
  return outcome;
}
