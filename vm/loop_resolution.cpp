// Resolving a plan's steps for the frame a loop is entered in: the cells they read and
// write and, from the types found there, the step code each runs.
#include "vm/loop_plan_steps.h"

#include <algorithm>

#include "core/instruction_set.h"
#include "vm/arithmetic_forms.h"
#include "vm/array_elements.h"
#include "vm/instruction_kernels.h"

namespace loop_plans {
namespace {

using namespace arithmetic_forms;

// Which field holds a number cell's value: 0 ival, 1 lval, 2 dval.
inline uint8_t value_class(var_types t) { return number_field(t); }

// The direct way for a form whose operands are in fields of the given classes, where
// reading the field gives exactly what the form's reading gives; else the general way.
inline uint8_t direct_code(const ArithmeticForm& form, int kind, uint8_t left, uint8_t right) {
  const auto reads_directly = [&](uint8_t field, int read) {
    if (field == 0) return true;            // int fields read the same as int, long or double
    if (field == 1) return read >= 1;       // a long read as an int would be cut
    return read == 2;                       // a double is only read directly as a double
  };
  if (!reads_directly(left, form.left) || !reads_directly(right, form.right)) return kMicroGeneral;
  if (kind == 0) return static_cast<uint8_t>(kMicroIntAdd + form.operation);
  if (kind == 1 && left == 1 && right == 1) return static_cast<uint8_t>(kMicroLongsAdd + form.operation);
  if (kind == 1) return static_cast<uint8_t>(kMicroLongAdd + form.operation);
  return static_cast<uint8_t>(kMicroDoubleAdd + form.operation);
}

// The cell a plan value reads in this frame, when it is a plain number.
vstack* plan_cell(LoopPlan& plan, const LoopValue& value, vstack* locals, int32_t local_count,
                  std::vector<vstack>* numbers, const PlanGlobals& globals) {
  vstack* cell = nullptr;
  switch (value.source) {
    case LoopValue::kLocal:
      if (value.index >= 0 && value.index < local_count) cell = locals + value.index;
      break;
    case LoopValue::kGlobal: cell = declared_global(globals, value.index); break;
    case LoopValue::kConstant: cell = &plan.constants[static_cast<size_t>(value.index)]; break;
    case LoopValue::kTemporary: cell = &plan.temporaries[static_cast<size_t>(value.index)]; break;
    case LoopValue::kLiteral: return nullptr;  // a text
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

// The array a local array cell names, when its elements are texts (holds_texts).
arrdefs* text_array(int16_t slot, vstack* locals, int32_t local_count, std::vector<arrdefs>& arrays) {
  if (slot < 0 || slot >= local_count || locals[slot].type != TYPE_ARRAY) return nullptr;
  const int32_t index = locals[slot].ival;
  if (index < 0 || index >= static_cast<int32_t>(arrays.size())) return nullptr;
  arrdefs& array = arrays[static_cast<size_t>(index)];
  return holds_texts(array) ? &array : nullptr;
}

// Makes a plan's steps concrete, one at a time, for the frame the loop is entered in.
// Types on entry: the temporaries get the types their steps give, an element store must
// need no conversion and a local store converts only between numbers. Values keep these
// types on every turn, so each step's way of computing is chosen here once.
class StepResolver {
 public:
  StepResolver(LoopPlan& plan, vstack* locals, int32_t local_count, std::vector<vstack>* numbers,
               std::vector<arrdefs>& arrays, const PlanGlobals& globals)
      : plan_(plan),
        locals_(locals),
        local_count_(local_count),
        numbers_(numbers),
        arrays_(arrays),
        globals_(globals) {
    for (vstack& cell : plan.temporaries) cell.type = TYPE_UNDEFINED;
  }

  // `r` made from `step`; false when a value it reads is not a plain number of a type
  // the step keeps.
  bool resolve(const LoopStep& step, LoopPlan::Resolved& r) {
    r = LoopPlan::Resolved{};
    r.constant = step.constant;
    if (step.kind == LoopStep::kJump && step.temporary < 0) {
      r.code = step.constant == kLeaveLoop ? kMicroLeave : kMicroJump;
      return true;
    }
    if (step.kind == LoopStep::kCheckpoint) {
      r.code = kMicroCheckpoint;
      return true;
    }
    if (step.kind == LoopStep::kSize) {
      // As SIZEOFL counts the elements; the array stays typed through the loop.
      r.array = typed_array(step.local, locals_, local_count_, arrays_);
      if (r.array == nullptr) return false;
      r.target = temporary(step, TYPE_INT);
      r.code = kMicroSize;
      return true;
    }
    r.left = cell(step.left);
    if (r.left == nullptr) return resolve_text_step(step, r);
    r.left_class = value_class(r.left->type);
    if (step.kind == LoopStep::kJump || step.kind == LoopStep::kCopy) {
      r.target = joined(step, r.left->type);
      if (r.target == nullptr) return false;
      r.code = step.kind == LoopStep::kJump ? kMicroJumpCopy : kMicroCopy;
      return true;
    }
    if (takes_two(step.kind)) {
      r.right = cell(step.right);
      if (r.right == nullptr) return false;
      r.right_class = value_class(r.right->type);
    }
    return resolve_value_step(step, r);
  }

 private:
  // The steps that compute from their left (and right) values: r.left and r.right are
  // resolved already.
  bool resolve_value_step(const LoopStep& step, LoopPlan::Resolved& r) {
    switch (step.kind) {
      case LoopStep::kArithmetic: return resolve_arithmetic(step, r);
      case LoopStep::kDivide: return resolve_divide(step, r);
      case LoopStep::kConvert: return resolve_conversion(step, r);
      case LoopStep::kAddConstant:
        r.target = temporary(step, r.left->type);
        r.constant = step.constant;
        r.code = kMicroAddConstant;
        return true;
      case LoopStep::kModulo: return resolve_modulo(step, r);
      case LoopStep::kAddDays: return resolve_add_days(step, r);
      case LoopStep::kDayDifference:
        if (!is_int64_kind(r.left->type) || !is_int64_kind(r.right->type)) return false;
        r.target = temporary(step, TYPE_LONG);
        r.code = kMicroDayDifference;
        return true;
      case LoopStep::kCompare:
      case LoopStep::kBranch: resolve_comparison(step, r); return true;
      case LoopStep::kLogic:
        r.opcode = step.opcode;
        r.target = temporary(step, TYPE_BOOL);
        r.code = kMicroLogic;
        return true;
      case LoopStep::kTruthBranch:
        r.orders = step.jump_when ? 1 : 0;
        r.constant = step.constant;
        r.code = kMicroBranchTruth;
        return true;
      case LoopStep::kStore: return resolve_store(step, r);
      case LoopStep::kJoin:
      case LoopStep::kLength: return false;  // of a number: the handler converts it
      default: return resolve_element_step(step, r);
    }
  }

  bool resolve_arithmetic(const LoopStep& step, LoopPlan::Resolved& r) {
    const ArithmeticForm& form = arithmetic_form(step.opcode);
    const int kind = form.left > form.right ? form.left : form.right;
    // Date and timestamp arithmetic is range-checked by the handlers.
    if (!is_plain_number_kind(r.left->type) || !is_plain_number_kind(r.right->type)) return false;
    r.target = temporary(step, kind == 0 ? TYPE_INT : (kind == 1 ? TYPE_LONG : TYPE_DOUBLE));
    r.opcode = step.opcode;
    r.code = direct_code(form, kind, r.left_class, r.right_class);
    return true;
  }

  // The form's kinds (left * 4 + right) for quotient.
  bool resolve_divide(const LoopStep& step, LoopPlan::Resolved& r) {
    if (!is_plain_number_kind(r.left->type) || !is_plain_number_kind(r.right->type)) return false;
    const ArithmeticForm form = division_form(step.opcode);
    r.constant = form.left * 4 + form.right;
    r.target = temporary(step, TYPE_DOUBLE);
    r.code = kMicroDivide;
    return true;
  }

  // The value read by its own type, as the conversions read it.
  bool resolve_conversion(const LoopStep& step, LoopPlan::Resolved& r) {
    if (!is_plain_number_kind(r.left->type)) return false;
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
    return true;
  }

  // The divisor is read as an int, as the handler reads it; a double's modulo is the
  // handler's.
  bool resolve_modulo(const LoopStep& step, LoopPlan::Resolved& r) {
    const var_types left = r.left->type;
    if (left != TYPE_INT && left != TYPE_LONG) return false;
    r.target = temporary(step, left);
    r.code = left == TYPE_INT ? kMicroModInt : kMicroModLong;
    if (step.right.source == LoopValue::kConstant || step.right.source == LoopValue::kPoolNumber) {
      // A constant divisor with which the instruction never raises needs no check.
      const int32_t divisor = int_of(*r.right);
      if (kernels::modulo_never_faults(divisor)) {
        r.code = left == TYPE_INT ? kMicroModIntBy : kMicroModLongBy;
        r.constant = divisor;
      }
    }
    return true;
  }

  bool resolve_add_days(const LoopStep& step, LoopPlan::Resolved& r) {
    const var_types left = r.left->type;
    int64_t days = 0;
    if (!kernels::moves_by_days(left) || !kernels::day_count_of(*r.right, days)) return false;
    r.target = temporary(step, left);
    r.code = kMicroAddDays;
    return true;
  }

  // A comparison whose truth is kept, or a branch on one.
  void resolve_comparison(const LoopStep& step, LoopPlan::Resolved& r) {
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
      return;
    }
    r.orders = static_cast<uint8_t>(step.jump_when ? accepted : ~accepted & 0x1F);
    r.constant = step.constant;
    r.code = static_cast<uint8_t>(way == 3 ? kMicroBranchLongs : kMicroBranchInt + way);
  }

  // A store's variable: a local of the frame, or a global holding its declared type
  // (STOREG then converts as STOREL does into a local of that type).
  vstack* stored_into(const LoopStep& step) {
    if (step.global) return declared_global(globals_, step.local);
    return step.local >= 0 && step.local < local_count_ ? locals_ + step.local : nullptr;
  }

  bool resolve_store(const LoopStep& step, LoopPlan::Resolved& r) {
    vstack* local = stored_into(step);
    if (local == nullptr) return false;
    const var_types left = r.left->type;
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
    return true;
  }

  // The steps whose left value is a text: a comparison of two texts (kept or branched
  // on), a join of two texts, a text's length, a text copied where the ways of an inline
  // if meet, a text stored into a text local or an element of an array of texts. Texts
  // keep their type through the loop as numbers do: only texts are stored where texts
  // are.
  bool resolve_text_step(const LoopStep& step, LoopPlan::Resolved& r) {
    r.left = text_cell(step.left);
    if (r.left == nullptr) return false;
    switch (step.kind) {
      case LoopStep::kJoin:
        r.right = text_cell(step.right);
        if (r.right == nullptr) return false;
        r.target = temporary(step, TYPE_STRING);
        r.code = kMicroJoin;
        plan_.loads_texts = true;
        return true;
      case LoopStep::kCopy:
      case LoopStep::kJump:  // with a temporary: the ways of an inline if meeting
        r.target = joined(step, TYPE_STRING);
        if (r.target == nullptr) return false;
        r.code = step.kind == LoopStep::kJump ? kMicroJumpCopyText : kMicroCopyText;
        plan_.loads_texts = true;
        return true;
      case LoopStep::kLength:
        r.target = temporary(step, TYPE_INT);
        r.constant = step.constant;
        r.code = kMicroLength;
        return true;
      case LoopStep::kCompare:
      case LoopStep::kBranch: {
        r.right = text_cell(step.right);
        if (r.right == nullptr) return false;
        const int base = step.opcode <= op(M::SKP_LEQ) ? op(M::SKP_GE) : op(M::CMP_GE);
        const int accepted = kAcceptedOrders[step.opcode - base];
        if (step.kind == LoopStep::kCompare) {
          r.orders = static_cast<uint8_t>(accepted);
          r.target = temporary(step, TYPE_BOOL);
          r.code = kMicroCompareText;
        } else {
          r.orders = static_cast<uint8_t>(step.jump_when ? accepted : ~accepted & 0x1F);
          r.constant = step.constant;
          r.code = kMicroBranchText;
        }
        return true;
      }
      case LoopStep::kStore:
        r.target = stored_into(step);
        if (r.target == nullptr || r.target->type != TYPE_STRING) return false;
        r.code = kMicroStoreText;
        return true;
      case LoopStep::kStoreElement:
        r.array = text_array(step.local, locals_, local_count_, arrays_);
        if (r.array == nullptr) return false;
        if (step.constant == kKindElement) {
          r.right = cell(step.right);
          if (r.right == nullptr || !is_int32_kind(r.right->type)) return false;
        }
        r.code = kMicroStoreTextElement;
        return true;
      default: return false;
    }
  }

  // An element load from a local array of texts into a temporary (the index an int).
  bool resolve_text_load(const LoopStep& step, LoopPlan::Resolved& r) {
    r.array = text_array(step.local, locals_, local_count_, arrays_);
    if (r.array == nullptr || !is_int32_kind(r.left->type)) return false;
    r.target = temporary(step, TYPE_STRING);
    r.code = kMicroLoadText;
    plan_.loads_texts = true;
    return true;
  }

  // An element load or store of a local typed array.
  bool resolve_element_step(const LoopStep& step, LoopPlan::Resolved& r) {
    r.array = typed_array(step.local, locals_, local_count_, arrays_);
    if (r.array == nullptr) return step.kind == LoopStep::kLoadElement && resolve_text_load(step, r);
    const var_types element = r.array->elem_type;
    if (step.kind == LoopStep::kLoadElement) {
      if (!is_int32_kind(r.left->type)) return false;  // the index
      r.target = temporary(step, element);
      r.right_class = value_class(element);
      r.code = static_cast<uint8_t>(kMicroLoadElement + r.right_class);
      return true;
    }
    // The value must be stored without conversion, as the element fast path stores it.
    NumberSlot probe{};
    if (!number_for_element(element, *r.left, probe)) return false;
    if (step.constant == kKindElement) {
      r.right = cell(step.right);
      if (r.right == nullptr || !is_int32_kind(r.right->type)) return false;
    }
    r.right_class = value_class(element);
    r.code = kMicroStoreElement;
    return true;
  }

  vstack* cell(const LoopValue& value) { return plan_cell(plan_, value, locals_, local_count_, numbers_, globals_); }

  // The cell a plan value reads in this frame, when it is a text: a text local, a text
  // literal (loaded on entry), or a temporary an element load or a join of texts gives.
  vstack* text_cell(const LoopValue& value) {
    vstack* text = nullptr;
    if (value.source == LoopValue::kLocal && value.index >= 0 && value.index < local_count_)
      text = locals_ + value.index;
    else if (value.source == LoopValue::kGlobal)
      text = declared_global(globals_, value.index);
    else if (value.source == LoopValue::kTemporary)
      text = &plan_.temporaries[static_cast<size_t>(value.index)];
    else if (value.source == LoopValue::kLiteral)
      text = &plan_.literals[static_cast<size_t>(value.index)];
    return text != nullptr && text->type == TYPE_STRING ? text : nullptr;
  }

  vstack* temporary(const LoopStep& step, var_types type) {
    vstack& result = plan_.temporaries[static_cast<size_t>(step.temporary)];
    result.type = type;
    return &result;
  }

  // A temporary that several steps copy into (the ways of an inline if meeting): the
  // first gives its type, which the others must have too.
  vstack* joined(const LoopStep& step, var_types type) {
    vstack& result = plan_.temporaries[static_cast<size_t>(step.temporary)];
    if (result.type == TYPE_UNDEFINED) result.type = type;
    return result.type == type ? &result : nullptr;
  }

  LoopPlan& plan_;
  vstack* const locals_;
  const int32_t local_count_;
  std::vector<vstack>* const numbers_;
  std::vector<arrdefs>& arrays_;
  const PlanGlobals& globals_;
};

// A step whose result the next step only stores into a local (of the result's type, as
// the resolution checked) computes straight into the local: each way writes just the
// value's field and the tag the local has already. Not when a jump lands on the store.
// Sets plan.kept and gives each step's index after the merging (one more for the end).
std::vector<int32_t> merge_stores(LoopPlan& plan) {
  const size_t count = plan.steps.size();
  std::vector<uint8_t> landed_on(count + 1, 0);
  for (size_t k = 0; k < count; ++k)
    if (is_jump(plan.resolved[k].code) && plan.resolved[k].constant >= 0)
      landed_on[static_cast<size_t>(plan.resolved[k].constant)] = 1;
  std::vector<int32_t> moved_to(count + 1, 0);
  size_t kept = 0;
  for (size_t k = 0; k < count; ++k) {
    moved_to[k] = static_cast<int32_t>(kept);
    LoopPlan::Resolved step = plan.resolved[k];
    if (is_local_store(step.code)) step.writes_local = true;
    const bool computes = step.target != nullptr && !is_local_store(step.code) && !is_element_load(step.code) &&
                          !is_jump(step.code) && !works_on_texts(step.code);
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
  return moved_to;
}

// The body's steps from which a step that can stop the turn may be reached before the
// turn ends or passes a checkpoint note what they write, to be undone when that one
// stops. Only the jumps back of inner loops go back, and they go to checkpoints, so one
// pass from the end finds the steps ahead.
void mark_notes(LoopPlan& plan) {
  const size_t kept = plan.kept;
  std::vector<uint8_t> stop_ahead(kept + 1, 0);  // from this step on, a stop may come
  const auto ahead = [&](int32_t step) {
    return step >= 0 && static_cast<size_t>(step) <= kept ? stop_ahead[static_cast<size_t>(step)] : uint8_t{0};
  };
  for (size_t k = kept; k-- > static_cast<size_t>(plan.head_steps);) {
    LoopPlan::Resolved& r = plan.resolved[k];
    const auto next = static_cast<int32_t>(k + 1);
    uint8_t after = 0;  // a stop may come after this step
    if (r.code == kMicroJump || r.code == kMicroJumpCopy || r.code == kMicroJumpCopyText)
      after = ahead(r.constant);
    else if (is_jump(r.code) && r.code != kMicroLeave)
      after = ahead(r.constant) | ahead(next);
    else if (r.code != kMicroLeave)
      after = ahead(next);
    r.note = after && (r.writes_local || r.code == kMicroStoreElement || writes_text(r.code));
    stop_ahead[k] = r.code == kMicroCheckpoint ? 0 : static_cast<uint8_t>(can_stop(r.code) || after);
  }
}

// The ends of the head's steps and of the body's: a step each, so that the turns need
// not check where they are. The body's steps move up one, and their jumps with them.
void add_end_steps(LoopPlan& plan) {
  const size_t kept = plan.kept;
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
}

// The cells of the values kept on the stack at the checkpoints and of the head's compared
// values (with the types the head's steps give them); false when one is not a plain
// number.
bool resolve_kept_values(LoopPlan& plan, vstack* locals, int32_t local_count, std::vector<vstack>* numbers,
                         const PlanGlobals& globals) {
  for (LoopPlan::Checkpoint& checkpoint : plan.checkpoints) {
    checkpoint.cells.clear();
    for (const LoopValue& value : checkpoint.stack) {
      const vstack* cell = plan_cell(plan, value, locals, local_count, numbers, globals);
      if (cell == nullptr) return false;
      checkpoint.cells.push_back(cell);
    }
  }
  plan.compared[0] = plan_cell(plan, plan.first, locals, local_count, numbers, globals);
  plan.compared[1] =
      plan.truth ? plan.compared[0] : plan_cell(plan, plan.second, locals, local_count, numbers, globals);
  return plan.compared[0] != nullptr && plan.compared[1] != nullptr;
}

}  // namespace

void note_signature(LoopPlan& plan, const vstack* locals, int32_t local_count, const std::vector<arrdefs>& arrays,
                    const PlanGlobals& globals) {
  plan.signature.clear();
  for (const int16_t g : plan.global_slots)
    if (g >= 0 && g < globals.count) plan.signature.push_back({g, globals.cells[g].type, 0, 0, true});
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

bool same_signature(const LoopPlan& plan, const vstack* locals, const std::vector<arrdefs>& arrays,
                    const PlanGlobals& globals) {
  for (const LoopPlan::SignatureEntry& entry : plan.signature) {
    const vstack& cell = entry.global ? globals.cells[entry.slot] : locals[entry.slot];
    if (cell.type != entry.type) return false;
    if (entry.type != TYPE_ARRAY) continue;
    if (cell.ival != entry.array) return false;
    if (entry.array < 0 || entry.array >= static_cast<int32_t>(arrays.size())) continue;
    const arrdefs& array = arrays[static_cast<size_t>(entry.array)];
    if (((array.typed ? 1u << 16 : 0u) | static_cast<uint32_t>(array.elem_type)) != entry.array_state) return false;
  }
  return true;
}

bool resolve(LoopPlan& plan, vstack* locals, int32_t local_count, std::vector<vstack>* numbers,
             std::vector<arrdefs>& arrays, const PlanGlobals& globals) {
  const size_t count = plan.steps.size();
  plan.resolved.resize(count);
  plan.loads_texts = false;
  StepResolver resolver(plan, locals, local_count, numbers, arrays, globals);
  for (size_t k = 0; k < count; ++k)
    if (!resolver.resolve(plan.steps[k], plan.resolved[k])) return false;
  const std::vector<int32_t> moved_to = merge_stores(plan);
  plan.undo.entries.resize(plan.kept);
  plan.undo.clear();
  // Jumps to the merged indices.
  for (size_t k = static_cast<size_t>(plan.head_steps); k < plan.kept; ++k) {
    LoopPlan::Resolved& r = plan.resolved[k];
    if (is_jump(r.code) && r.constant >= 0) r.constant = moved_to[static_cast<size_t>(r.constant)];
  }
  mark_notes(plan);
  add_end_steps(plan);
  return resolve_kept_values(plan, locals, local_count, numbers, globals);
}

}  // namespace loop_plans
