// The interpreter loop: fetch check, dispatch, advance, stack-pointer check.
//
// The instructions that dominate loops and calls have fast paths here, with pc, sp and
// views of the code, the stack and the frame's locals held in the registers `r` of this
// function (vm/combined_runs.h). A fast path handles only the plain case (numeric cells
// of the expected kinds, indexes in range, a slot free above the stack top) and never
// throws; anything else goes to the instruction's handler in the dispatch table, which
// is the general form. The registers are written back before a handler runs and read
// again after it.
//
// Dispatch is threaded: every fast path ends with its own fetch and indirect jump, and
// the jump entry of each code word comes from the package's dispatch entries
// (vm/dispatch_entries.h), which also mark the short runs of loads, arithmetic,
// comparisons and jumps that run in one go, and the heads of simple loops that run as a
// whole (vm/loop_plans.h). Every fast path is one row of ZYL_FAST_PATHS below: its
// label runs one step, kept with its kind: numbers and combined runs in
// vm/combined_runs.h, calls and returns in vm/frame_steps.h, calls of leaf functions in
// vm/leaf_calls.h, array elements in vm/array_elements.h, texts in vm/text_steps.h, MOD,
// day arithmetic, the stack moves POP and PUSH and conversions of numbers in
// vm/value_steps.h, globals in
// vm/global_steps.h.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/instruction_set.h"
#include "vm/arithmetic_forms.h"
#include "vm/array_elements.h"
#include "vm/combined_runs.h"
#include "vm/dispatch.h"
#include "vm/dispatch_entries.h"
#include "vm/frame_steps.h"
#include "vm/global_steps.h"
#include "vm/leaf_calls.h"
#include "vm/loop_plans.h"
#include "vm/numeric_cells.h"
#include "vm/package_globals.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"
#include "vm/text_element_steps.h"
#include "vm/text_steps.h"
#include "vm/user_arrays.h"
#include "vm/value_steps.h"

namespace {

using namespace arithmetic_forms;
using combined_runs::LoopRegisters;
using leaf_calls::number_leaf_call_step;
using leaf_calls::leaf_call_step;
using namespace text_steps;

// The most values the instructions of a combined run or a leaf call push above the
// stack's top as the handlers run them (a leaf call: its arguments and its body's values).
// Such a run pushes none itself, so it runs only while the stack has room for them all:
// at the limit, the handler raises "Stack limit exceeded" at the instruction that meets it.
constexpr int32_t kMostCellsOfARun = 2 * leaf_calls::kMostValues + 2 * leaf_calls::kMostParameters;

[[noreturn]] [[gnu::cold]] void throw_stack_pointer_past_end(int pc, size_t size, int sp) {
  throw std::runtime_error("Stack pointer exeeds stack after operation at " + std::to_string(pc) +
                           ", Stack size " + std::to_string(size) + ", Stack pointer: " + std::to_string(sp));
}

// The registers from the runtime, after a handler ran (it may have changed any of them,
// the package and the vectors' sizes included); the depth limit is read once a run.
[[gnu::always_inline]] inline void load_registers(ZYL_Runtime& rt, LoopRegisters& r) {
  r.pc = rt.pc;
  r.sp = rt.sp;
  r.code = rt.code();
  r.numbers = rt.loop.numbers;
  r.code_size = rt.code_size();
  r.cells = rt.stack.data();
  r.cell_count = static_cast<int32_t>(rt.stack.size());
  r.all_locals = span_of(rt.locals);
  r.frame_count = static_cast<int32_t>(rt.frames.size());
  r.call_limit = r.frame_count < r.call_depth_limit ? r.frame_count : r.call_depth_limit;
  r.view_frame(rt.loop.locals_base);
}

// The instruction at r.pc by its handler: the general form. False when the run ended.
[[gnu::always_inline]] inline bool run_handler(ZYL_Runtime& rt, const LoopRegisters& r,
                                               const InstructionHandler* table) {
  const auto opcode = static_cast<uint32_t>(opcodeOf(r.code[r.pc]));
  save_registers(rt, r);
  if (opcode < static_cast<uint32_t>(kDispatchTableSize)) table[opcode](rt, r.operands());
  if (rt.loop.jumped)
    rt.loop.jumped = false;
  else
    rt.pc += 1 + operandCountOf(rt.code()[rt.pc]);
  if (rt.sp >= static_cast<int32_t>(rt.stack.size())) throw_stack_pointer_past_end(rt.pc, rt.stack.size(), rt.sp);
  return !rt.loop.ended;
}

// A turn that stopped after passing an inner loop's head goes on by instructions from
// there, with the values the outer loop keeps on the stack pushed again.
[[gnu::cold]] void go_on_from_checkpoint(ZYL_Runtime& rt, LoopRegisters& r, const LoopPlan::Checkpoint& checkpoint) {
  save_registers(rt, r);
  for (const vstack* value : checkpoint.cells) {
    vstack& slot = rt.push_slot();
    slot.setType(value->type);
    copy_number_fields(slot, *value);
  }
  rt.pc = checkpoint.pc;
  load_registers(rt, r);
}

// A simple numeric loop: its plan runs it to the end when every value is a plain
// number; otherwise false, and its head runs by its instructions (or true, with the
// registers at the inner loop's head a stopped turn goes on from).
[[gnu::always_inline]] inline bool run_whole_loop(ZYL_Runtime& rt, LoopPlan& plan, LoopRegisters& r,
                                                  std::vector<arrdefs>& arrays, const GlobalsView& globals) {
  // A turn pushes at most one value per instruction: where the stack could not take
  // them, the handlers meet its limit at the instruction that passes it.
  if (plan_passes_entry(plan) || r.sp + static_cast<int64_t>(plan.words.size()) >= max_stack_values) {
    ++vm_counters.plans_declined;
    return false;
  }
  const PlanTexts texts{rt.text_locale, rt.loop.literals,
                        rt.package != nullptr ? &rt.package->string_literals : nullptr};
  switch (run_loop_plan(plan, r.frame_locals, r.frame_local_count, r.numbers, arrays, texts, globals)) {
    case PlanOutcome::kFinished:
      ++vm_counters.plans_run;
      r.pc = plan.exit_pc;
      return true;
    case PlanOutcome::kStopped:
      ++vm_counters.plans_stopped;
      if (plan.stopped_at < 0) return false;
      go_on_from_checkpoint(rt, r, plan.checkpoints[static_cast<size_t>(plan.stopped_at)]);
      return true;
    default:
      ++vm_counters.plans_declined;
      return false;
  }
}

// The plans of the loops a run enters, by head address, in front of loop_plan_at (which
// checks the words each time), with the entry that runs the head when the plan does not
// (loop_head_entry): an entry holds while no package is installed.
class PlanCache {
 public:
  struct Slot {
    const int16_t* head = nullptr;
    LoopPlan* plan = nullptr;
    uint16_t head_entry = kEntryGeneral;
  };
  template <class Make>
  [[gnu::always_inline]] Slot& at(const int16_t* code, int32_t code_size, int32_t pc, Make make) {
    const int16_t* head = code + pc;
    Slot& slot = slots_[(reinterpret_cast<uintptr_t>(head) >> 2) % kSlots];
    if (slot.head != head || made_at_ != installed_package_count) {
      if (made_at_ != installed_package_count) {
        for (Slot& each : slots_) each = Slot{};
        made_at_ = installed_package_count;
      }
      slot = {head, &make(), loop_head_entry(code, code_size, pc)};
    }
    return slot;
  }

 private:
  static constexpr size_t kSlots = 16;
  Slot slots_[kSlots];
  uint64_t made_at_ = installed_package_count;
};

}  // namespace

// The fast paths, one row each. STEP(entry, label, otherwise, step) gives the jump
// table's entry (an opcode, or a combined entry of vm/dispatch_entries.h) to `label`,
// which runs `step` and, when the step cannot run, goes to `otherwise`: the handler
// (general), the run's first instruction alone (single) or a smaller fast path.
// ALSO(entry, label) gives one more entry to a label of a row above. A combined run
// (shapes and operand counts checked when the entries were made) first tries the direct
// form, then the same run step by step; a step that cannot run leaves r.pc at its own
// instruction, which then runs alone.
#define ZYL_ARITHMETIC_FORMS(STEP, NAME)                                                  \
  STEP(op(M::NAME##_II), fast_##NAME##_II, general, r.arithmetic_of<op(M::NAME##_II)>())  \
  STEP(op(M::NAME##_IL), fast_##NAME##_IL, general, r.arithmetic_of<op(M::NAME##_IL)>())  \
  STEP(op(M::NAME##_IF), fast_##NAME##_IF, general, r.arithmetic_of<op(M::NAME##_IF)>())  \
  STEP(op(M::NAME##_LI), fast_##NAME##_LI, general, r.arithmetic_of<op(M::NAME##_LI)>())  \
  STEP(op(M::NAME##_LL), fast_##NAME##_LL, general, r.arithmetic_of<op(M::NAME##_LL)>())  \
  STEP(op(M::NAME##_LF), fast_##NAME##_LF, general, r.arithmetic_of<op(M::NAME##_LF)>())  \
  STEP(op(M::NAME##_FI), fast_##NAME##_FI, general, r.arithmetic_of<op(M::NAME##_FI)>())  \
  STEP(op(M::NAME##_FL), fast_##NAME##_FL, general, r.arithmetic_of<op(M::NAME##_FL)>())  \
  STEP(op(M::NAME##_FF), fast_##NAME##_FF, general, r.arithmetic_of<op(M::NAME##_FF)>())
#define ZYL_FAST_PATHS(STEP, ALSO)                                                                      \
  STEP(op(M::JMP), fast_JMP, general, r.jump())                                                         \
  STEP(op(M::LDINT), fast_LDINT, general, r.operands() == 1 && r.load_int())                            \
  STEP(op(M::LDNUM), fast_LDNUM, general, r.operands() == 1 && r.load_number())                         \
  STEP(op(M::LDVARL), fast_LDVARL, general, r.operands() == 1 && (r.load_local() || load_text_step(r)))    \
  STEP(op(M::LDSTR), fast_LDSTR, general, literal_step(*this, r))                                       \
  STEP(op(M::LENGTH), fast_LENGTH, general, length_step(r))                                             \
  STEP(op(M::CONC), fast_CONC, general, join_step(*this, r))                                            \
  STEP(kEntryTextRead, fused_text_read, fast_LDVARL, read_step(*this, r))                               \
  STEP(kEntryTextCompare, fused_text_compare, fast_LDVARL, compare_step(*this, r))                      \
  STEP(op(M::STOREL), fast_STOREL, general, r.operands() >= 1 && (r.store_local() || store_text_step(r)))  \
  STEP(op(M::LDVARG), fast_LDVARG, general, r.operands() == 1 && global_steps::load_global(globals, r))  \
  STEP(op(M::STOREG), fast_STOREG, general, r.operands() >= 1 && global_steps::store_global(globals, r)) \
  ZYL_ARITHMETIC_FORMS(STEP, ADD)                                                                       \
  ZYL_ARITHMETIC_FORMS(STEP, SUB)                                                                       \
  ZYL_ARITHMETIC_FORMS(STEP, MUL)                                                                       \
  STEP(op(M::ADDC), fast_ADDC, general, r.add_constant())                                               \
  ALSO(op(M::SUBC), fast_ADDC)                                                                          \
  STEP(op(M::SKP_GE), fast_SKP_cc, general, r.skip_compare(r.operands()))                               \
  ALSO(op(M::SKP_LE), fast_SKP_cc) ALSO(op(M::SKP_EQ), fast_SKP_cc) ALSO(op(M::SKP_NEQ), fast_SKP_cc)   \
  ALSO(op(M::SKP_GEQ), fast_SKP_cc) ALSO(op(M::SKP_LEQ), fast_SKP_cc)                                   \
  STEP(op(M::CMP_GE), fast_CMP_cc, general, r.operands() == 0 && (r.compare_to_bool() || compare_texts_step(*this, r))) \
  ALSO(op(M::CMP_LE), fast_CMP_cc) ALSO(op(M::CMP_EQ), fast_CMP_cc) ALSO(op(M::CMP_NEQ), fast_CMP_cc)   \
  ALSO(op(M::CMP_GEQ), fast_CMP_cc) ALSO(op(M::CMP_LEQ), fast_CMP_cc)                                   \
  STEP(op(M::OR), fast_logic, general, r.logic())                                                       \
  ALSO(op(M::AND), fast_logic) ALSO(op(M::XOR), fast_logic)                                             \
  STEP(op(M::SKP_One), fast_SKP_truth, general, r.skip_truth(r.operands()))                             \
  ALSO(op(M::SKP_Zero), fast_SKP_truth)                                                                 \
  STEP(op(M::CALL), fast_CALL, general, call_step(*this, r))                                            \
  STEP(kEntryPlainCall, fused_plain_call, fast_CALL, plain_call_step(*this, r))                         \
  STEP(kEntryLoop, fused_loop, loop_head, run_whole_loop(*this, *(head = &plan_of(r.pc))->plan, r, user_arrays, globals)) \
  STEP(kEntryCondSkip, fused_cond_skip, single, r.cond_skip(scratch))                                   \
  STEP(kEntryCondTest, fused_cond_test, single, r.cond_test(scratch))                                   \
  STEP(kEntryCondSkipConverted, fused_cond_skip_converted, single, r.cond_skip<1>(scratch))            \
  STEP(kEntryCondTestConverted, fused_cond_test_converted, single, r.cond_test<1>(scratch))            \
  STEP(kEntryExpr, fused_expr, single, r.expr(scratch))                                                 \
  STEP(kEntryCompareLoads, fused_compare_loads, single, r.compare_loads())                             \
  STEP(kEntryExprStore, fused_expr_store, single, r.expr_store(scratch))                                \
  STEP(kEntryAccumulate, fused_accumulate, single, r.accumulate(scratch))                               \
  STEP(kEntryUpdate, fused_update, single, r.update(scratch))                                           \
  STEP(kEntryArithmeticStore, fused_arithmetic_store, single, r.arithmetic_store())                     \
  STEP(op(M::ENTER), fast_ENTER, general, enter_step(*this, r))                                         \
  STEP(op(M::DECL), fast_DECL, general, declare_step(*this, r))                                         \
  STEP(op(M::LDPARX), fast_LDPARX, general, parameter_step(*this, r))                                   \
  STEP(op(M::STOZL), fast_STOZL, general, clear_local_step(r))                                          \
  STEP(op(M::RETURN), fast_RETURN, general, return_step(*this, r))                                      \
  STEP(kEntryReturnLocal, fused_return_local, fast_LDVARL, return_local_step(*this, r))                 \
  STEP(kEntryPlainCall1, fused_plain_call_1, fast_CALL, plain_call_step<1>(*this, r))                   \
  STEP(kEntryPlainCall2, fused_plain_call_2, fast_CALL, plain_call_step<2>(*this, r))                   \
  STEP(kEntryPlainCall3, fused_plain_call_3, fast_CALL, plain_call_step<3>(*this, r))                   \
  STEP(kEntryLeafCall, fused_leaf_call, fused_plain_call, leaf_call_step<false>(*this, r, leaf_cells))  \
  STEP(kEntryLeafCallOfLoads, fused_leaf_call_of_loads, single, leaf_call_step<true>(*this, r, leaf_cells)) \
  STEP(kEntryIntLeafCall, fused_int_leaf_call, fused_plain_call, number_leaf_call_step<int32_t, false>(*this, r, leaf_cells)) \
  STEP(kEntryIntLeafCallOfLoads, fused_int_leaf_call_of_loads, single, number_leaf_call_step<int32_t, true>(*this, r, leaf_cells)) \
  STEP(kEntryLongLeafCall, fused_long_leaf_call, fused_plain_call, number_leaf_call_step<int64_t, false>(*this, r, leaf_cells)) \
  STEP(kEntryLongLeafCallOfLoads, fused_long_leaf_call_of_loads, single, number_leaf_call_step<int64_t, true>(*this, r, leaf_cells)) \
  STEP(kEntryDoubleLeafCall, fused_double_leaf_call, fused_plain_call, number_leaf_call_step<double, false>(*this, r, leaf_cells)) \
  STEP(kEntryDoubleLeafCallOfLoads, fused_double_leaf_call_of_loads, single, number_leaf_call_step<double, true>(*this, r, leaf_cells)) \
  STEP(kEntryTextLeafCall, fused_text_leaf_call, fused_plain_call, text_leaf_call_step(*this, r, leaf_cells)) \
  STEP(op(M::LDARRVAL), fast_LDARRVAL, general, load_element_step(user_arrays, r))                     \
  STEP(op(M::STARRVAL), fast_STARRVAL, general, store_element_step(user_arrays, r))                    \
  STEP(op(M::MOD), fast_MOD, general, value_steps::modulo(r))                                           \
  STEP(op(M::ADDD), fast_ADDD, general, value_steps::add_days_step(r))                                  \
  STEP(op(M::DATED), fast_DATED, general, value_steps::day_number(r))                                   \
  STEP(op(M::POP), fast_POP, general, value_steps::pop(r))                                              \
  STEP(op(M::PUSH), fast_PUSH, general, value_steps::push(r))                                           \
  STEP(op(M::I2L), fast_I2L, general, value_steps::convert<convert_to_long>(r))                         \
  STEP(op(M::I2F), fast_I2F, general, value_steps::convert<convert_to_double>(r))                       \
  ALSO(op(M::L2F), fast_I2F)                                                                            \
  STEP(op(M::L2I), fast_L2I, general, value_steps::convert<cut_to_int>(r))                              \
  STEP(op(M::F2I), fast_F2I, general, value_steps::convert<truncate_to_int>(r))                         \
  STEP(op(M::F2L), fast_F2L, general, value_steps::convert<truncate_to_long>(r))                        \
  STEP(kEntryModLocalInt, fused_mod_local_int, single, r.mod_local_int())                               \
  STEP(kEntryDateDifference, fused_date_difference, single, value_steps::date_difference(r))            \
  STEP(kEntryStepLocal, fused_step_local, fast_LDVARL, r.step_local())                                  \
  STEP(kEntryLoadElementLocal, fused_load_element_local, fast_LDVARL, load_local_element_step(user_arrays, r)) \
  STEP(kEntryCopyLocal, fused_copy_local, fast_LDVARL, copy_local_step(r))                             \
  STEP(kEntryCompareJump, fused_compare_jump, single, compare_jump_step(*this, r))                     \
  STEP(kEntryCondSkipExpr, fused_cond_skip_expr, single, r.cond_skip_expr())

#define ZYL_INLINE __attribute__((always_inline))
#define ZYL_JUMP_TO(ENTRY, LABEL, ...) jump[ENTRY] = &&LABEL;
// A combined entry takes the stack's room as its instructions would (see
// kMostCellsOfARun): near the stack's limit it leaves them to their handlers.
#define ZYL_LABEL(ENTRY, LABEL, OTHERWISE, ...)                                            \
  LABEL:                                                                                   \
  if (((ENTRY) >= kDispatchTableSize && r.sp >= room_end) || !(__VA_ARGS__)) goto OTHERWISE; \
  ZYL_NEXT();
#define ZYL_NO_LABEL(ENTRY, LABEL)
// Fetch: away from the end of the code one compare covers the code word and its
// operands; near the end each is checked.
#define ZYL_NEXT()                                                     \
  do {                                                                 \
    if (static_cast<uint32_t>(r.pc) >= safe_end) goto fetch_near_end; \
    goto* jump[entries[r.pc]];                                       \
  } while (0)

// The opcodes whose entries ZYL_FAST_PATHS gives a label (the combined entries are the
// runs' own, see combined_run_reads).
#define ZYL_MARK_OPCODE(ENTRY, ...) \
  if ((ENTRY) < kDispatchTableSize) taken[static_cast<size_t>(ENTRY)] = true;
bool fast_path_takes(int opcode) {
  static constexpr auto kTaken = [] {
    std::array<bool, kDispatchTableSize> taken{};
    ZYL_FAST_PATHS(ZYL_MARK_OPCODE, ZYL_MARK_OPCODE)
    return taken;
  }();
  return opcode >= 0 && opcode < kDispatchTableSize && kTaken[static_cast<size_t>(opcode)];
}
#undef ZYL_MARK_OPCODE

LoopPlan& ZYL_Runtime::loop_plan_at(int32_t head) {
  // Plans are kept by code address for the run; a plan is remade when the words there
  // are no longer those it was made from (a package replaced during the run).
  std::unique_ptr<LoopPlan>& slot = loop_plans_[code_ + head];
  if (!slot || !slot->made_from(code_, code_size_, head)) {
    slot = std::make_unique<LoopPlan>(make_loop_plan(code_, code_size_, head));
    // The pool numbers the loop reads, parsed now as LDNUM would parse them: a branch
    // not taken yet must not keep the plan from running.
    for (const int16_t index : slot->pool_numbers) {
      if (package == nullptr || loop.numbers == nullptr || index < 0 ||
          static_cast<size_t>(index) >= loop.numbers->size() ||
          static_cast<size_t>(index) >= package->number_literals.size())
        continue;
      vstack& cell = (*loop.numbers)[static_cast<size_t>(index)];
      if (cell.type == TYPE_UNDEFINED) cell = parse_pool_number(package->number_literals[static_cast<size_t>(index)]);
    }
  }
  return *slot;
}

void ZYL_Runtime::run_loop() {
  const InstructionHandler* const table = dispatch_table();
  LoopRegisters r;  // pc, sp and views of the code, the stack and the frame's locals
  r.call_depth_limit = max_call_depth;
  // Below it, a combined run, leaf call or loop plan (whose turns are checked again)
  // may run: the stack has room for all the values its instructions would push.
  const int32_t room_end = max_stack_values - kMostCellsOfARun;
  combined_runs::Scratch scratch;
  leaf_calls::Cells leaf_cells;  // the values of a leaf function's body
  const uint16_t* entries = nullptr;  // the package's dispatch entries, one per code word
  uint32_t safe_end = 0;  // below it, an instruction's three operand words are inside the code
  GlobalsView globals;  // the running package's globals; a handler may change the package
  const auto load = [&]() ZYL_INLINE {
    load_registers(*this, r);
    globals = view_globals(package);
    entries = entries_;
    safe_end = r.code_size > 3 ? static_cast<uint32_t>(r.code_size - 3) : 0;
  };
  PlanCache plans;
  const PlanCache::Slot* head = nullptr;  // the loop head the last kEntryLoop entry ran
  const auto plan_of = [&](int32_t pc) ZYL_INLINE -> PlanCache::Slot& {
    return plans.at(r.code, r.code_size, pc, [&]() -> LoopPlan& { return loop_plan_at(pc); });
  };

  // With the handlers only, every entry goes to the handler.
  const void* jump[kEntryCount];
  for (const void*& target : jump) target = &&general;
  if (vm_layers() == VmLayers::kAll) {
    ZYL_FAST_PATHS(ZYL_JUMP_TO, ZYL_JUMP_TO)
  }

  load();
  ZYL_NEXT();

fetch_near_end:
  if (static_cast<uint32_t>(r.pc) >= static_cast<uint32_t>(r.code_size)) goto bad_pc;
  if (r.pc + r.operands() >= r.code_size) goto bad_operands;
  goto* jump[entries[r.pc]];

  ZYL_FAST_PATHS(ZYL_LABEL, ZYL_NO_LABEL)

single: {
  // The single instruction at r.pc, never a combined run (a run that could not start).
  const int opcode = opcodeOf(r.code[r.pc]);
  goto* (opcode >= 0 && opcode < kDispatchTableSize ? jump[opcode] : &&general);
}

loop_head:
  // A loop's head that its plan did not run: it runs as the shape it is (two loads
  // compared, a load compared with two computed, ...) or its first instruction alone.
  goto* jump[head->head_entry];

general:
  if (!run_handler(*this, r, table)) return;
  load();
  ZYL_NEXT();

bad_pc:
  save_registers(*this, r);
  throw_array_check(r.pc, r.pc);
bad_operands:
  save_registers(*this, r);
  throw_array_check(r.pc + r.operands(), r.pc);
}
#undef ZYL_NEXT
#undef ZYL_NO_LABEL
#undef ZYL_LABEL
#undef ZYL_JUMP_TO
#undef ZYL_INLINE
#undef ZYL_FAST_PATHS
#undef ZYL_ARITHMETIC_FORMS
