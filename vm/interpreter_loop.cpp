// The interpreter loop: fetch check, dispatch, advance, stack-pointer check.
//
// The instructions that dominate loops and calls have fast paths here, with pc, sp and
// views of the stack and the frame's locals held in the registers `r` of this function
// (vm/combined_runs.h, which also holds the steps and combined runs they take). A fast
// path handles only the plain case (numeric cells of the expected kinds, indexes in
// range, a slot free above the stack top) and never throws; anything else goes to the
// instruction's handler in the dispatch table, which is the general form. The
// registers are written back before a handler runs and read again after it.
//
// Dispatch is threaded: every fast path ends with its own fetch and indirect jump, and
// the jump entry of each code word comes from the package's dispatch entries
// (vm/dispatch_entries.h), which also mark the short runs of loads, arithmetic,
// comparisons and jumps that run in one go, and the heads of simple loops that run as a
// whole (vm/loop_plans.h). The plain steps of frames and of array elements are shared
// with the handlers (vm/frame_steps.h, vm/array_elements.h).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/instruction_set.h"
#include "library/text_functions.h"
#include "packages/package_state.h"
#include "vm/arithmetic_forms.h"
#include "vm/array_elements.h"
#include "vm/combined_runs.h"
#include "vm/dispatch.h"
#include "vm/dispatch_entries.h"
#include "vm/frame_steps.h"
#include "vm/instruction_handlers.h"
#include "vm/loop_plans.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"
#include "vm/text_reads.h"
#include "vm/user_arrays.h"

namespace {

using namespace arithmetic_forms;
using combined_runs::kJumpWord;

[[noreturn]] [[gnu::cold]] void throw_stack_pointer_past_end(int pc, size_t size, int sp) {
  throw std::runtime_error("Stack pointer exeeds stack after operation at " + std::to_string(pc) +
                           ", Stack size " + std::to_string(size) + ", Stack pointer: " + std::to_string(sp));
}

constexpr int16_t kEnterWord = codeWord(static_cast<int>(M::ENTER), 2);
constexpr int16_t kLoadLocalWord = codeWord(static_cast<int>(M::LDVARL), 1);
constexpr int16_t kLoadIntWord = codeWord(static_cast<int>(M::LDINT), 1);

// The reader `word` (LENGTH, LEFT, ...) on `text` with its numbers; the result into
// `slot`, a cell without holders. Out of the loop, which keeps only the reads around it.
[[gnu::noinline]] void read_text_into(int16_t word, const std::string& text, const int32_t* numbers, vstack& slot) {
  const int reader = word >> 2;
  if (reader == op(M::LENGTH)) {
    slot.type = TYPE_INT;
    slot.ival = text_length(text, (word & 3) != 0);
  } else {
    slot.text = cut_text_by(reader, text, numbers[0], numbers[1]);
    slot.type = TYPE_STRING;
  }
}

// CMP_cc (`opcode`) of two texts, its truth into `slot`, a cell without holders.
[[gnu::noinline]] void compare_text_into(ZYL_Runtime& rt, int opcode, const std::string& left, const std::string& right,
                                         vstack& slot) {
  const Order order = order_of_texts(rt.compare_texts(left, right));
  slot.type = TYPE_BOOL;
  slot.ival = (kAcceptedOrders[opcode - op(M::CMP_GE)] >> static_cast<int>(order)) & 1;
}

// The placeholder an append run's head pushes: it names the variable, as
// append_placeholder_name does.
[[gnu::always_inline]] inline void push_append_placeholder(vstack& slot, const int16_t* code, int32_t head) {
  slot.type = kAppendPlaceholder;
  slot.ival = append_placeholder_name(code[head] >> 2 == op(M::LDVARG), code[head + 1]);
}

}  // namespace

#define ZYL_INLINE __attribute__((always_inline))

LoopPlan& ZYL_Runtime::loop_plan_at(int32_t head) {
  // Plans are kept by code address for the run; a plan is remade when the words there
  // are no longer those it was made from (a package replaced during the run).
  std::unique_ptr<LoopPlan>& slot = loop_plans_[code_ + head];
  if (!slot || !slot->made_from(code_, code_size_, head))
    slot = std::make_unique<LoopPlan>(make_loop_plan(code_, code_size_, head));
  return *slot;
}

void ZYL_Runtime::run_loop() {
  using operand_kind::F;
  using operand_kind::I;
  using operand_kind::L;
  const InstructionHandler* const table = dispatch_table();

  combined_runs::LoopRegisters r;  // pc, sp and views of the code, the stack and the frame's locals
  combined_runs::Scratch scratch;
  const uint16_t* entries = nullptr;
  uint32_t safe_end = 0;            // below it, an instruction's three operand words are inside the code
  CellSpan all_locals{nullptr, 0};  // the locals of every frame
  int32_t frame_count = 0;          // frames that exist (only ENTER's handler adds one)
  int operand_count = 0;
  const vstack* returned = nullptr;  // the value a return gives back (none: null)
  int32_t value_sp = 0;              // where that value is, or would be, on the stack
  const int32_t call_depth_limit = max_call_depth;  // a call at this depth goes to the handler, which raises
  int32_t call_limit = 0;           // a call's new frame index must stay below it: frames, depth limit

  // The current frame's locals, from the frame's first local slot.
  const auto view_frame_locals = [&](int32_t base) ZYL_INLINE {
    const int32_t local_count = all_locals.count;
    const bool inside = base >= 0 && base <= local_count;
    r.frame_locals = all_locals.data + (inside ? base : local_count);
    r.frame_local_count = inside ? local_count - base : 0;
  };
  const auto load = [&]() ZYL_INLINE {
    r.pc = pc;
    r.sp = sp;
    r.code = code_;
    r.numbers = loop.numbers;
    entries = entries_;
    r.code_size = code_size_;
    safe_end = r.code_size > 3 ? static_cast<uint32_t>(r.code_size - 3) : 0;
    r.cells = stack.data();
    r.cell_count = static_cast<int32_t>(stack.size());
    all_locals = span_of(locals);
    frame_count = static_cast<int32_t>(frames.size());
    call_limit = frame_count < call_depth_limit ? frame_count : call_depth_limit;
    view_frame_locals(loop.locals_base);
  };
  const auto save = [&]() ZYL_INLINE {
    pc = r.pc;
    sp = r.sp;
  };

  // The user array an array cell names, when its elements are numbers (not texts,
  // JSON values or anything a handler must convert).
  const auto number_array = [&](const vstack& cell) ZYL_INLINE -> arrdefs* {
    if (cell.ival < 0 || cell.ival >= static_cast<int32_t>(user_arrays.size())) return nullptr;
    arrdefs& array = user_arrays[static_cast<size_t>(cell.ival)];
    return holds_numbers(array) ? &array : nullptr;
  };

  // ---- The jump table.
  const void* jump[kEntryCount];
  for (const void*& target : jump) target = &&general;
#define ZYL_FAST(NAME) jump[op(M::NAME)] = &&fast_##NAME;
  ZYL_FAST(JMP) ZYL_FAST(LDINT) ZYL_FAST(LDNUM) ZYL_FAST(LDVARL) ZYL_FAST(STOREL)
  ZYL_FAST(ADDC) ZYL_FAST(SUBC) ZYL_FAST(SKP_One) ZYL_FAST(SKP_Zero) ZYL_FAST(CALL)
  ZYL_FAST(ENTER) ZYL_FAST(DECL) ZYL_FAST(LDPARX) ZYL_FAST(RETURN)
  ZYL_FAST(LDARRVAL) ZYL_FAST(STARRVAL) ZYL_FAST(LDSTR)
#define ZYL_FAST_FORMS(NAME)                                                                     \
  ZYL_FAST(NAME##_II) ZYL_FAST(NAME##_IL) ZYL_FAST(NAME##_IF) ZYL_FAST(NAME##_LI) ZYL_FAST(NAME##_LL) \
  ZYL_FAST(NAME##_LF) ZYL_FAST(NAME##_FI) ZYL_FAST(NAME##_FL) ZYL_FAST(NAME##_FF)
  ZYL_FAST_FORMS(ADD) ZYL_FAST_FORMS(SUB) ZYL_FAST_FORMS(MUL)
#undef ZYL_FAST_FORMS
  ZYL_FAST(SKP_GE) ZYL_FAST(SKP_LE) ZYL_FAST(SKP_EQ) ZYL_FAST(SKP_NEQ) ZYL_FAST(SKP_GEQ) ZYL_FAST(SKP_LEQ)
  ZYL_FAST(CMP_GE) ZYL_FAST(CMP_LE) ZYL_FAST(CMP_EQ) ZYL_FAST(CMP_NEQ) ZYL_FAST(CMP_GEQ) ZYL_FAST(CMP_LEQ)
#undef ZYL_FAST
  jump[kEntryCondSkip] = &&fused_cond_skip;
  jump[kEntryCondTest] = &&fused_cond_test;
  jump[kEntryCondSkipLocalInt] = &&fused_cond_skip_local_int;
  jump[kEntryCondTestLocalInt] = &&fused_cond_test_local_int;
  jump[kEntryExprLocalInt] = &&fused_expr_local_int;
  jump[kEntryExpr] = &&fused_expr;
  jump[kEntryExprStore] = &&fused_expr_store;
  jump[kEntryUpdate] = &&fused_update;
  jump[kEntryAccumulate] = &&fused_accumulate;
  jump[kEntryLoop] = &&fused_loop;
  jump[kEntryNumberCall] = &&fused_number_call;
  jump[kEntryReturnLocal] = &&fused_return_local;
  jump[kEntryTextRead] = &&fused_text_read;
  jump[kEntryTextCompare] = &&fused_text_compare;
  jump[kEntryAppendLocal] = &&fused_append_local;
  jump[kEntryAppendGlobal] = &&fused_append_global;
  jump[kEntryAppendTail] = &&fused_append_tail;

  // Fetch: away from the end of the code one compare covers the code word and its
  // operands; near the end each is checked. A fast path reads its operand count from
  // its code word.
#define ZYL_OPERANDS (r.code[r.pc] & 3)
#define ZYL_NEXT()                                                   \
  do {                                                               \
    if (static_cast<uint32_t>(r.pc) >= safe_end) goto fetch_near_end; \
    goto* jump[entries[r.pc]];                                       \
  } while (0)
  // The single instruction at r.pc, never a combined run (a run that could not start).
#define ZYL_SINGLE()                                                                   \
  do {                                                                                 \
    const int opcode_ = r.code[r.pc] >> 2;                                             \
    goto* (opcode_ >= 0 && opcode_ < kDispatchTableSize ? jump[opcode_] : &&general); \
  } while (0)

  load();
  ZYL_NEXT();

fetch_near_end:
  if (static_cast<uint32_t>(r.pc) >= static_cast<uint32_t>(r.code_size)) goto bad_pc;
  operand_count = r.code[r.pc] & 3;
  if (r.pc + operand_count >= r.code_size) goto bad_operands;
  goto* jump[entries[r.pc]];

fast_JMP:
  if (ZYL_OPERANDS != 1) goto general;
  r.pc = r.code[r.pc + 1];
  ZYL_NEXT();

fast_LDINT:
  if (ZYL_OPERANDS != 1 || !r.load_int()) goto general;
  ZYL_NEXT();

fast_LDNUM:
  if (ZYL_OPERANDS != 1 || !r.load_number()) goto general;
  ZYL_NEXT();

fast_LDVARL:
  if (ZYL_OPERANDS != 1 || !r.load_local()) goto general;
  ZYL_NEXT();

fast_LDSTR: {
  // A text literal pushed.
  if (ZYL_OPERANDS != 1 || package == nullptr) goto general;
  const std::vector<std::string>& pool = package->string_literals;
  const int16_t index = r.code[r.pc + 1];
  if (index < 0 || index >= static_cast<int32_t>(pool.size())) goto general;
  const std::string& literal = pool[static_cast<size_t>(index)];
  vstack* slot = r.free_slot();
  if (slot == nullptr) goto general;
  slot->type = TYPE_STRING;
  slot->text.assign(literal);
  ++r.sp;
  r.pc += 2;
  ZYL_NEXT();
}

fused_text_read: {
  // A text local read by LENGTH, LEFT, RIGHT, MID, SUBSTR or SUBSTR2 with ints loaded
  // for its numbers (the shape was checked when the entries were made): the reader reads
  // the local where it is, and only its result is pushed. Otherwise the LDVARL runs alone.
  const vstack* text = r.local(r.code[r.pc + 1]);
  vstack* slot = r.free_slot();
  if (text == nullptr || slot == nullptr || text->type != TYPE_STRING) goto fast_LDVARL;
  int32_t numbers[2] = {0, 0};
  int32_t at = r.pc + 2;
  for (int i = 0; i < 2 && (r.code[at] == kLoadLocalWord || r.code[at] == kLoadIntWord); ++i, at += 2) {
    if (r.code[at] == kLoadIntWord) {
      numbers[i] = r.code[at + 1];
    } else {
      const vstack* number = r.local(r.code[at + 1]);
      if (number == nullptr || !is_int32_kind(number->type)) goto fast_LDVARL;
      numbers[i] = number->ival;
    }
  }
  save();  // an allocation failure reports this instruction
  read_text_into(r.code[at], text->text, numbers, *slot);
  ++r.sp;
  r.pc = at + 1 + (r.code[at] & 3);
  ZYL_NEXT();
}

fused_text_compare: {
  // A text local compared with a text literal (LDVARL n, LDSTR k, CMP_cc): the local and
  // the literal are compared where they are, and only the truth is pushed.
  const vstack* text = r.local(r.code[r.pc + 1]);
  vstack* slot = r.free_slot();
  const int16_t index = r.code[r.pc + 3];
  if (text == nullptr || slot == nullptr || text->type != TYPE_STRING || package == nullptr || index < 0 ||
      index >= static_cast<int32_t>(package->string_literals.size()))
    goto fast_LDVARL;
  save();  // a collation failure reports this instruction
  compare_text_into(*this, r.code[r.pc + 4] >> 2, text->text, package->string_literals[static_cast<size_t>(index)],
                    *slot);
  ++r.sp;
  r.pc += 5;
  ZYL_NEXT();
}

fused_append_local: {
  // The head of an append run on a text local (vm/dispatch_entries.h): a placeholder
  // naming the run's tail is pushed instead of a copy of the text. Otherwise LDVARL.
  const vstack* text = r.local(r.code[r.pc + 1]);
  vstack* slot = r.free_slot();
  if (text == nullptr || slot == nullptr || text->type != TYPE_STRING) goto fast_LDVARL;
  push_append_placeholder(*slot, r.code, r.pc);
  ++r.sp;
  r.pc += 2;
  ZYL_NEXT();
}

fused_append_global: {
  // The same for a global declared as text; otherwise LDVARG's handler.
  const int16_t g = r.code[r.pc + 1];
  vstack* slot = r.free_slot();
  if (package == nullptr || slot == nullptr || g < 0 || g >= static_cast<int32_t>(package->globals.size()) ||
      g >= static_cast<int32_t>(package->global_values->size()) ||
      package->globals[static_cast<size_t>(g)].type != TYPE_STRING)
    goto general;
  push_append_placeholder(*slot, r.code, r.pc);
  ++r.sp;
  r.pc += 2;
  ZYL_NEXT();
}

fused_append_tail: {
  // The CONC of an append run: the value under the top's placeholder goes onto the
  // variable's text in place (a size error leaves the variable as it was), and the CONC
  // and the store are done. Without the placeholder, or for a variable that no longer
  // takes it in place, the CONC runs as always.
  save();
  if (!InstructionHandlers::append_at_tail(*this)) goto general;
  pc += 3;  // CONC, STOREL n or STOREG g
  load();
  ZYL_NEXT();
}

fast_STOREL:
  if (ZYL_OPERANDS < 1 || !r.store_local()) goto general;
  ZYL_NEXT();

#define ZYL_FAST_ARITHMETIC(NAME, OP, LEFT, RIGHT)                                 \
  fast_##NAME : {                                                                  \
    if (r.sp < 1 || r.sp >= r.cell_count) goto general;                            \
    vstack& left = r.cells[r.sp - 1];                                              \
    const vstack& right = r.cells[r.sp];                                           \
    if (!is_plain_number_kind(left.type) || !is_plain_number_kind(right.type)) goto general; \
    apply_arithmetic<OP, LEFT, RIGHT>(left, right);                                \
    --r.sp;                                                                        \
    r.pc += 1 + ZYL_OPERANDS;                                                      \
    ZYL_NEXT();                                                                    \
  }
#define ZYL_FAST_ARITHMETIC_FORMS(NAME, OP)  \
  ZYL_FAST_ARITHMETIC(NAME##_II, OP, I, I)   \
  ZYL_FAST_ARITHMETIC(NAME##_IL, OP, I, L)   \
  ZYL_FAST_ARITHMETIC(NAME##_IF, OP, I, F)   \
  ZYL_FAST_ARITHMETIC(NAME##_LI, OP, L, I)   \
  ZYL_FAST_ARITHMETIC(NAME##_LL, OP, L, L)   \
  ZYL_FAST_ARITHMETIC(NAME##_LF, OP, L, F)   \
  ZYL_FAST_ARITHMETIC(NAME##_FI, OP, F, I)   \
  ZYL_FAST_ARITHMETIC(NAME##_FL, OP, F, L)   \
  ZYL_FAST_ARITHMETIC(NAME##_FF, OP, F, F)
  ZYL_FAST_ARITHMETIC_FORMS(ADD, AddOp)
  ZYL_FAST_ARITHMETIC_FORMS(SUB, SubOp)
  ZYL_FAST_ARITHMETIC_FORMS(MUL, MulOp)
#undef ZYL_FAST_ARITHMETIC_FORMS
#undef ZYL_FAST_ARITHMETIC

fast_ADDC:
fast_SUBC: {
  if (ZYL_OPERANDS < 1 || r.sp < 0 || r.sp >= r.cell_count) goto general;
  const int32_t c = r.code[r.pc + 1];
  add_constant_to(r.cells[r.sp], (r.code[r.pc] >> 2) == op(M::ADDC) ? c : -c);
  r.pc += 1 + ZYL_OPERANDS;
  ZYL_NEXT();
}

fast_SKP_GE:
fast_SKP_LE:
fast_SKP_EQ:
fast_SKP_NEQ:
fast_SKP_GEQ:
fast_SKP_LEQ:
  if (!r.skip_compare(ZYL_OPERANDS)) goto general;
  ZYL_NEXT();

fast_CMP_GE:
fast_CMP_LE:
fast_CMP_EQ:
fast_CMP_NEQ:
fast_CMP_GEQ:
fast_CMP_LEQ:
  if (ZYL_OPERANDS != 0 || !r.compare_to_bool()) goto general;
  ZYL_NEXT();

fast_SKP_One:
fast_SKP_Zero:
  if (!r.skip_truth(ZYL_OPERANDS)) goto general;
  ZYL_NEXT();

fast_CALL: {
  // The local form within the depth limit; a linked call changes the package and goes
  // to the handler, as does a call beyond the limit. When the callee starts with its
  // ENTER, the frame is opened here and the callee goes on after it.
  const int32_t entry = r.code[r.pc + 1];
  if (ZYL_OPERANDS < 2 || entry <= 0 || fp + 1 >= call_depth_limit) goto general;
  const int32_t return_pc = r.pc + 1 + ZYL_OPERANDS;
  const int32_t arg_count = r.code[r.pc + 2];
  if (entry + 2 >= r.code_size || r.code[entry] != kEnterWord || fp < -1 || fp + 1 >= frame_count) {
    loop.pending_return_pc = return_pc;
    loop.pending_caller = package;
    loop.pending_arg_count = arg_count;
    r.pc = entry;
    ZYL_NEXT();
  }
  const call_stack& frame =
      open_frame(*this, r.sp, return_pc, arg_count, package, r.code[entry + 1], r.code[entry + 2]);
  r.pc = entry + 3;
  view_frame_locals(frame.locals_base);
  ZYL_NEXT();
}

fused_number_call: {
  // A call whose callee takes every argument as a number parameter right after its
  // ENTER (the shape was checked when the entries were made): the frame is opened and
  // the arguments that fit their parameters taken here; the callee goes on at the
  // first pair that does not (its handlers convert or raise).
  const int32_t arg_count = r.code[r.pc + 2];
  const int32_t first_local = locals_top + 1;
  const int32_t first_argument = r.sp - arg_count + 1;
  if (static_cast<uint32_t>(fp + 1) >= static_cast<uint32_t>(call_limit) || r.sp >= r.cell_count ||
      first_argument < 0 || first_local < 0 || first_local > all_locals.count - arg_count)
    goto fast_CALL;
  const int32_t entry = r.code[r.pc + 1];
  call_stack& frame = open_frame(*this, r.sp, r.pc + 3, arg_count, package, r.code[entry + 1], r.code[entry + 2]);
  const int16_t* pair = r.code + entry + 3;  // DECL i, t and LDPARX i: five words each
  vstack* const parameters = all_locals.data + first_local;
  const vstack* const arguments = r.cells + first_argument;
  int32_t taken = 0;
  for (; taken < arg_count; ++taken, pair += 5) {
    const auto type = static_cast<var_types>(pair[2]);
    if (!number_parameter_fits(type, parameters[taken], arguments[taken])) break;
    write_number_parameter(type, parameters[taken], arguments[taken]);
  }
  locals_top = first_local + taken - 1;
  frame.locals_top = locals_top;
  r.pc = static_cast<int32_t>(pair - r.code);
  r.frame_locals = parameters;
  r.frame_local_count = all_locals.count - first_local;
  ZYL_NEXT();
}

  // ---- Combined runs (shapes and operand counts checked when the entries were made).
  // Each first tries the direct form, which reads its operands where they are and
  // writes only what the run leaves behind (r.cells above the stack top are leftovers
  // that nothing reads); then the same run step by step; a step that cannot run
  // leaves r.pc at its own instruction, which then runs alone.
fused_loop: {
  // A simple numeric loop: its plan runs it to the end when every value is a plain
  // number; otherwise its head runs as the condition it is.
  LoopPlan& plan = loop_plan_at(r.pc);
  const PlanOutcome outcome = run_loop_plan(plan, r.frame_locals, r.frame_local_count, loop.numbers, user_arrays);
  if (outcome == PlanOutcome::kFinished) {
    r.pc = plan.exit_pc;
    ZYL_NEXT();
  }
  if ((r.code[r.pc + 4] >> 2) <= op(M::SKP_LEQ)) goto fused_cond_skip;
  goto fused_cond_test;
}

fused_cond_skip_local_int:
  if (!r.cond_skip_local_int()) goto fused_cond_skip;
  ZYL_NEXT();

fused_cond_test_local_int:
  if (!r.cond_test_local_int()) goto fused_cond_test;
  ZYL_NEXT();

fused_expr_local_int:
  if (!r.expr_local_int()) goto fused_expr;
  ZYL_NEXT();

fused_cond_skip:
  if (!r.cond_skip(scratch)) ZYL_SINGLE();
  ZYL_NEXT();

fused_cond_test:
  if (!r.cond_test(scratch)) ZYL_SINGLE();
  ZYL_NEXT();

fused_expr:
  if (!r.expr(scratch)) ZYL_SINGLE();
  ZYL_NEXT();

fused_expr_store:
  if (!r.expr_store(scratch)) ZYL_SINGLE();
  ZYL_NEXT();

fused_accumulate:
  if (!r.accumulate(scratch)) ZYL_SINGLE();
  ZYL_NEXT();

fused_update:
  if (!r.update(scratch)) ZYL_SINGLE();
  ZYL_NEXT();

  // ---- Entering a function: ENTER, DECL and LDPARX for plain values.
fast_ENTER: {
  if (ZYL_OPERANDS < 2 || fp + 1 >= frame_count || fp < -1) goto general;
  const call_stack& frame = open_frame(*this, r.sp, loop.pending_return_pc, loop.pending_arg_count,
                                      loop.pending_caller, r.code[r.pc + 1], r.code[r.pc + 2]);
  r.pc += 1 + ZYL_OPERANDS;
  view_frame_locals(frame.locals_base);
  ZYL_NEXT();
}

fast_DECL:
  if (ZYL_OPERANDS != 2 || fp < 0 || fp >= frame_count ||
      !declare_number_local(*this, frames[static_cast<size_t>(fp)], r.code[r.pc + 1],
                            static_cast<var_types>(r.code[r.pc + 2]), all_locals))
    goto general;
  r.pc += 3;
  ZYL_NEXT();

fast_LDPARX:
  if (ZYL_OPERANDS != 1 || fp < 0 || fp >= frame_count ||
      !load_number_parameter(frames[static_cast<size_t>(fp)], r.code[r.pc + 1], all_locals, {r.cells, r.cell_count}))
    goto general;
  r.pc += 2;
  ZYL_NEXT();

fast_RETURN:
  // RETURN (or RETURN 0) gives nothing back, RETURN 1 the top.
  if (ZYL_OPERANDS == 0 || r.code[r.pc + 1] <= 0) {
    returned = nullptr;
  } else {
    if (r.code[r.pc + 1] != 1 || r.sp < 0 || r.sp >= r.cell_count) goto general;
    returned = &r.cells[r.sp];
  }
  value_sp = r.sp;
  goto return_to_caller;

fused_return_local:
  // LDVARL n then RETURN 1: the local is given back without being pushed first.
  returned = r.local(r.code[r.pc + 1]);
  value_sp = r.sp + 1;
  if (returned == nullptr || value_sp >= r.cell_count) goto fast_LDVARL;
  goto return_to_caller;

return_to_caller: {
  // A return into a caller of the same package with one number (or nothing) as its
  // value, from a frame without arrays of its own and without a stack imbalance;
  // everything else (the outermost frame included) is returnFunction's. `returned` is
  // the value, `value_sp` where it is (or would be) on the stack.
  if (fp <= 0 || fp >= frame_count) goto return_alone;
  const call_stack& frame = frames[static_cast<size_t>(fp)];
  const int32_t params = frame.param_count;
  if ((frame.caller_package != package && frame.caller_package != nullptr) || params < 0 ||
      frame.locals_base < 0 || locals_top >= all_locals.count)
    goto return_alone;
  for (int32_t slot = frame.locals_base + params; slot <= locals_top; ++slot)
    if (all_locals.data[slot].type == TYPE_ARRAY) goto return_alone;
  const int32_t new_sp = value_sp - params;
  if (returned == nullptr) {
    if (value_sp != frame.sp_at_entry) goto return_alone;
  } else {
    // new_sp is where the first argument was (or the value's own slot).
    if (value_sp != frame.sp_at_entry + 1 || new_sp < 0 || !is_numeric_kind(returned->type)) goto return_alone;
    vstack& to = r.cells[new_sp];
    if (&to != returned) {
      if (to.xml_holder || to.json_holder) goto return_alone;
      to.type = returned->type;
      if (returned->type == TYPE_DOUBLE) {
        to.dval = returned->dval;
      } else {
        to.ival = returned->ival;
        to.lval = returned->lval;
      }
    }
  }
  r.sp = new_sp;
  close_frame(*this, frame);
  r.pc = pc;
  view_frame_locals(loop.locals_base);
  ZYL_NEXT();
}

return_alone:
  // The RETURN to the handler; a LDVARL before it runs alone first.
  if ((r.code[r.pc] >> 2) == op(M::RETURN)) goto general;
  goto fast_LDVARL;

  // ---- Elements of a local array of numbers, addressed by an int index.
  // The array a local array cell names, when its elements are plain numbers.
fast_LDARRVAL: {
  // LDARRVAL n: top (the index) := element index of local n.
  if (ZYL_OPERANDS < 1 || r.sp < 0 || r.sp >= r.cell_count) goto general;
  const vstack* variable = r.local(r.code[r.pc + 1]);
  vstack& top = r.cells[r.sp];
  if (variable == nullptr || variable->type != TYPE_ARRAY || !is_int32_kind(top.type)) goto general;
  const arrdefs* array = number_array(*variable);
  const int64_t position = static_cast<int64_t>(top.ival) - 1;
  if (array == nullptr || position < 0 || position >= static_cast<int64_t>(array->size())) goto general;
  load_number_element(*array, static_cast<size_t>(position), top);
  r.pc += 1 + ZYL_OPERANDS;
  ZYL_NEXT();
}

fast_STARRVAL: {
  // STARRVAL n, 2: element (second, an int) of local n := top, converted as an element;
  // STARRVAL n, 4: top appended to local n.
  if (ZYL_OPERANDS != 2 || r.sp < 0 || r.sp >= r.cell_count) goto general;
  const int kind = r.code[r.pc + 2];
  const bool append = kind == kKindAppend;
  if (!append && (kind != kKindElement || r.sp < 1)) goto general;
  const vstack* variable = r.local(r.code[r.pc + 1]);
  if (variable == nullptr || variable->type != TYPE_ARRAY) goto general;
  arrdefs* array = number_array(*variable);
  NumberSlot number{};
  if (array == nullptr || !number_for_element(array->elem_type, r.cells[r.sp], number)) goto general;
  int64_t position = static_cast<int64_t>(array->size());
  if (!append) {
    const vstack& address = r.cells[r.sp - 1];
    if (!is_int32_kind(address.type)) goto general;
    const int64_t size = position;
    position = static_cast<int64_t>(address.ival) - 1;
    if (position < 0 || position > size) goto general;
  }
  if (position == static_cast<int64_t>(array->size()) && !array->has_room_for_one()) goto general;  // it raises
  store_number_element(*array, position, number);
  r.sp -= append ? 1 : 2;
  r.pc += 3;
  ZYL_NEXT();
}

general: {
  // The general form: the instruction's handler with the registers in the runtime.
  const auto opcode = static_cast<uint32_t>(r.code[r.pc] >> 2);
  operand_count = r.code[r.pc] & 3;
  save();
  if (opcode < static_cast<uint32_t>(kDispatchTableSize)) table[opcode](*this, operand_count);
  if (loop.jumped)
    loop.jumped = false;
  else
    pc += 1 + (code_[pc] & 3);
  if (sp >= static_cast<int32_t>(stack.size())) throw_stack_pointer_past_end(pc, stack.size(), sp);
  if (loop.ended) return;
  load();
  ZYL_NEXT();
}

bad_pc:
  save();
  throw_array_check(r.pc, r.pc);
bad_operands:
  save();
  throw_array_check(r.pc + operand_count, r.pc);
#undef ZYL_NEXT
#undef ZYL_OPERANDS
#undef ZYL_SINGLE
}
