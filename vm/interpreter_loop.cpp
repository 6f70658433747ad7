// The interpreter loop: fetch check, dispatch, advance, stack-pointer check.
//
// The instructions that dominate loops and calls have fast paths here, with pc, sp and
// views of the stack and the frame's locals held in locals of this function. A fast
// path handles only the plain case (numeric cells of the expected kinds, indexes in
// range, a slot free above the stack top) and never throws; anything else goes to the
// instruction's handler in the dispatch table, which is the general form. The
// registers are written back before a handler runs and read again after it.
//
// Dispatch is threaded: every fast path ends with its own fetch and indirect jump, and
// the jump entry of each code word comes from the package's dispatch entries
// (vm/dispatch_entries.h), which also mark the short runs of loads, arithmetic,
// comparisons and jumps that run here in one go.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "compiler/instruction_set.h"
#include "packages/package_state.h"
#include "vm/dispatch.h"
#include "vm/arithmetic_forms.h"
#include "vm/array_elements.h"
#include "vm/dispatch_entries.h"
#include "vm/frame_steps.h"
#include "vm/loop_plans.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"
#include "vm/user_arrays.h"

namespace {

using namespace arithmetic_forms;

[[noreturn]] [[gnu::cold]] void throw_stack_pointer_past_end(int pc, size_t size, int sp) {
  throw std::runtime_error("Stack pointer exeeds stack after operation at " + std::to_string(pc) +
                           ", Stack size " + std::to_string(size) + ", Stack pointer: " + std::to_string(sp));
}

constexpr int16_t kJumpWord = codeWord(static_cast<int>(M::JMP), 1);
constexpr int16_t kLoadLocalWord = codeWord(static_cast<int>(M::LDVARL), 1);
constexpr int16_t kLoadIntWord = codeWord(static_cast<int>(M::LDINT), 1);
constexpr int16_t kAppendLocalWord = codeWord(static_cast<int>(M::APPENDL), 1);
constexpr int16_t kEnterWord = codeWord(static_cast<int>(M::ENTER), 2);
constexpr int16_t kDeclWord = codeWord(static_cast<int>(M::DECL), 2);
constexpr int16_t kLoadParameterWord = codeWord(static_cast<int>(M::LDPARX), 1);

// A slot above the top that a numeric push may overwrite without other work.
[[gnu::always_inline]] inline vstack* free_slot_at(vstack* cells, int32_t cell_count, int32_t sp) {
  if (sp < -1 || sp + 1 >= cell_count) return nullptr;
  vstack* slot = cells + sp + 1;
  return (slot->xml_holder || slot->json_holder) ? nullptr : slot;
}

// Local `index` of the frame whose locals are `frame_locals`; null outside the frame.
[[gnu::always_inline]] inline vstack* local_in(vstack* frame_locals, int32_t count, int16_t index) {
  return (index >= 0 && index < count) ? frame_locals + index : nullptr;
}

// LDVARL n then LDINT c at `at` with local n an int (a bool or an empty cell read the
// same way): both values, as the generic reading of a LOAD LOAD pair gives them.
[[gnu::always_inline]] inline bool local_int_and_constant(const int16_t* code, int32_t at, const vstack* frame_locals,
                                                          int32_t frame_local_count, int32_t& left, int32_t& right) {
  if (code[at] != kLoadLocalWord || code[at + 2] != kLoadIntWord) return false;
  const int16_t index = code[at + 1];
  if (index < 0 || index >= frame_local_count || !is_int32_kind(frame_locals[index].type)) return false;
  left = frame_locals[index].ival;
  right = code[at + 3];
  return true;
}

// The orders accepted by the test opcode of a head, as a truth of left <cc> right.
[[gnu::always_inline]] inline bool int_test(int accepted, int32_t left, int32_t right) {
  const Order order = left < right ? Order::kLess : (right < left ? Order::kGreater : Order::kEqual);
  return ((accepted >> static_cast<int>(order)) & 1) != 0;
}

// ADD_II, SUB_II or MUL_II on two ints; false for any other opcode.
[[gnu::always_inline]] inline bool int_arithmetic(int opcode, int32_t left, int32_t right, int32_t& result) {
  if (opcode == op(M::ADD_II))
    result = wrap_add(left, right);
  else if (opcode == op(M::SUB_II))
    result = wrap_sub(left, right);
  else if (opcode == op(M::MUL_II))
    result = wrap_mul(left, right);
  else
    return false;
  return true;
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

  int32_t pc_ = 0;
  int32_t sp_ = 0;
  const int16_t* code = nullptr;
  const uint16_t* entries = nullptr;
  int32_t code_size = 0;
  uint32_t safe_end = 0;     // below it, an instruction's three operand words are inside the code
  vstack* cells = nullptr;   // operand stack
  int32_t cell_count = 0;
  CellSpan all_locals{nullptr, 0};  // the locals of every frame
  int32_t frame_count = 0;          // frames that exist (only ENTER's handler adds one)
  vstack* frame_locals = nullptr;  // locals of the current frame (slot 0 = parameter 0)
  int32_t frame_local_count = 0;   // slots from the frame's first to the vector's end
  int operand_count = 0;
  const int32_t call_depth_limit = max_call_depth;  // a call at this depth goes to the handler, which raises

  // The current frame's locals, from the frame's first local slot.
  const auto view_frame_locals = [&](int32_t base) ZYL_INLINE {
    const int32_t local_count = all_locals.count;
    const bool inside = base >= 0 && base <= local_count;
    frame_locals = all_locals.data + (inside ? base : local_count);
    frame_local_count = inside ? local_count - base : 0;
  };
  const auto load = [&]() ZYL_INLINE {
    pc_ = pc;
    sp_ = sp;
    code = code_;
    entries = entries_;
    code_size = code_size_;
    safe_end = code_size > 3 ? static_cast<uint32_t>(code_size - 3) : 0;
    cells = stack.data();
    cell_count = static_cast<int32_t>(stack.size());
    all_locals = span_of(locals);
    frame_count = static_cast<int32_t>(frames.size());
    view_frame_locals(loop.locals_base);
  };
  const auto save = [&]() ZYL_INLINE {
    pc = pc_;
    sp = sp_;
  };

  // ---- Steps: each runs the instruction at pc_ when its values are plain, advances
  // pc_ and returns true; otherwise it changes nothing and returns false.

  // The value a LDVARL, LDINT or LDNUM at `at` would push, when it is a number; the
  // constant of a LDINT is written into `constant`.
  vstack constant_a;
  vstack constant_b;
  vstack constant_c;
  vstack inner;  // the inner result of an accumulating run
  const auto operand_value = [&](int32_t at, vstack& constant) ZYL_INLINE -> const vstack* {
    const int opcode = code[at] >> 2;
    const vstack* value = nullptr;
    if (opcode == op(M::LDVARL)) {
      value = local_in(frame_locals, frame_local_count, code[at + 1]);
    } else if (opcode == op(M::LDINT)) {
      constant.type = TYPE_INT;
      constant.ival = code[at + 1];
      return &constant;
    } else {
      const int16_t index = code[at + 1];
      if (loop.numbers == nullptr || index < 0 || index >= static_cast<int32_t>(loop.numbers->size()))
        return nullptr;
      value = &(*loop.numbers)[static_cast<size_t>(index)];
      if (value->type == TYPE_UNDEFINED) return nullptr;  // not parsed yet: LDNUM's handler parses it
    }
    return (value != nullptr && is_numeric_kind(value->type)) ? value : nullptr;
  };

  // The user array an array cell names, when its elements are numbers (not texts,
  // JSON values or anything a handler must convert).
  const auto number_array = [&](const vstack& cell) ZYL_INLINE -> arrdefs* {
    if (cell.ival < 0 || cell.ival >= static_cast<int32_t>(user_arrays.size())) return nullptr;
    arrdefs& array = user_arrays[static_cast<size_t>(cell.ival)];
    return holds_numbers(array) ? &array : nullptr;
  };
  const auto load_local = [&]() ZYL_INLINE -> bool {
    const vstack* local = local_in(frame_locals, frame_local_count, code[pc_ + 1]);
    vstack* slot = free_slot_at(cells, cell_count, sp_);
    if (local == nullptr || slot == nullptr) return false;
    const var_types t = local->type;
    if (is_int32_kind(t) || is_int64_kind(t) || t == TYPE_ARRAY || t == TYPE_CONTAINER) {
      slot->ival = local->ival;
      slot->lval = local->lval;
    } else if (t == TYPE_DOUBLE) {
      slot->dval = local->dval;
    } else {
      return false;
    }
    slot->type = t;
    ++sp_;
    pc_ += 2;
    return true;
  };
  const auto load_int = [&]() ZYL_INLINE -> bool {
    vstack* slot = free_slot_at(cells, cell_count, sp_);
    if (slot == nullptr) return false;
    slot->type = TYPE_INT;
    slot->ival = code[pc_ + 1];
    ++sp_;
    pc_ += 2;
    return true;
  };
  const auto load_number = [&]() ZYL_INLINE -> bool {
    if (loop.numbers == nullptr) return false;
    const int16_t index = code[pc_ + 1];
    if (index < 0 || index >= static_cast<int32_t>(loop.numbers->size())) return false;
    const vstack& cached = (*loop.numbers)[static_cast<size_t>(index)];
    vstack* slot = free_slot_at(cells, cell_count, sp_);
    if (cached.type == TYPE_UNDEFINED || slot == nullptr) return false;
    slot->type = cached.type;
    slot->ival = cached.ival;
    slot->lval = cached.lval;
    slot->dval = cached.dval;
    ++sp_;
    pc_ += 2;
    return true;
  };
  // LDVARL, LDINT or LDNUM with one operand word (as the dispatch entries guarantee).
  const auto load_any = [&]() ZYL_INLINE -> bool {
    const int opcode = code[pc_] >> 2;
    if (opcode == op(M::LDVARL)) return load_local();
    if (opcode == op(M::LDINT)) return load_int();
    return load_number();
  };
  const auto store_local = [&]() ZYL_INLINE -> bool {
    if (sp_ < 0 || sp_ >= cell_count) return false;
    vstack* local = local_in(frame_locals, frame_local_count, code[pc_ + 1]);
    const vstack& value = cells[sp_];
    if (local == nullptr || local->type != value.type) return false;
    if (is_int32_kind(value.type))
      local->ival = value.ival;
    else if (is_int64_kind(value.type))
      local->lval = value.lval;
    else if (value.type == TYPE_DOUBLE)
      local->dval = value.dval;
    else
      return false;
    --sp_;
    pc_ += 1 + (code[pc_] & 3);
    return true;
  };
  // Any ADD, SUB or MUL form without operand words.
  const auto arithmetic = [&]() ZYL_INLINE -> bool {
    if (sp_ < 1 || sp_ >= cell_count) return false;
    vstack& left = cells[sp_ - 1];
    const vstack& right = cells[sp_];
    if (!is_numeric_kind(left.type) || !is_numeric_kind(right.type)) return false;
    apply_form(arithmetic_form(code[pc_] >> 2), left, right);
    --sp_;
    pc_ += 1;
    return true;
  };
  // The two top cells compared; -1 when they are not both numbers.
  const auto compare_top = [&](int accepted) ZYL_INLINE -> int {
    if (sp_ < 1 || sp_ >= cell_count) return -1;
    const vstack& second = cells[sp_ - 1];
    const vstack& top = cells[sp_];
    if (!is_numeric_kind(second.type) || !is_numeric_kind(top.type)) return -1;
    return (accepted >> static_cast<int>(numeric_order(second, top))) & 1;
  };
  // Pops `popped` cells and passes over the next instruction when `skip`.
  const auto skip_if = [&](bool skip, int popped, int own_operands) ZYL_INLINE -> bool {
    const int32_t next = pc_ + 1 + own_operands;
    if (skip && next >= code_size) return false;
    sp_ -= popped;
    pc_ = skip ? next + 1 + (code[next] & 3) : next;
    return true;
  };
  // SKP_GE … SKP_LEQ.
  const auto skip_compare = [&](int own_operands) ZYL_INLINE -> bool {
    const int result = compare_top(kAcceptedOrders[(code[pc_] >> 2) - op(M::SKP_GE)]);
    return result >= 0 && skip_if(result != 0, 2, own_operands);
  };
  // CMP_GE … CMP_LEQ.
  const auto compare_to_bool = [&]() ZYL_INLINE -> bool {
    const int result = compare_top(kAcceptedOrders[(code[pc_] >> 2) - op(M::CMP_GE)]);
    if (result < 0) return false;
    vstack& second = cells[sp_ - 1];
    retag(second, TYPE_BOOL);
    second.ival = result;
    --sp_;
    pc_ += 1;
    return true;
  };
  // SKP_One and SKP_Zero on a numeric top.
  const auto skip_truth = [&](int own_operands) ZYL_INLINE -> bool {
    if (sp_ < 0 || sp_ >= cell_count || !is_numeric_kind(cells[sp_].type)) return false;
    const bool truth = numeric_truth(cells[sp_]);
    return skip_if((code[pc_] >> 2) == op(M::SKP_One) ? truth : !truth, 1, own_operands);
  };

  // ---- The jump table.
  const void* jump[kEntryCount];
  for (const void*& target : jump) target = &&general;
#define ZYL_FAST(NAME) jump[op(M::NAME)] = &&fast_##NAME;
  ZYL_FAST(JMP) ZYL_FAST(LDINT) ZYL_FAST(LDNUM) ZYL_FAST(LDVARL) ZYL_FAST(STOREL)
  ZYL_FAST(ADDC) ZYL_FAST(SUBC) ZYL_FAST(SKP_One) ZYL_FAST(SKP_Zero) ZYL_FAST(CALL)
  ZYL_FAST(ENTER) ZYL_FAST(DECL) ZYL_FAST(LDPARX) ZYL_FAST(RETURN)
  ZYL_FAST(LDARRVAL) ZYL_FAST(STARRVAL) ZYL_FAST(LDSTR) ZYL_FAST(APPENDL)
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
  jump[kEntryExpr] = &&fused_expr;
  jump[kEntryExprStore] = &&fused_expr_store;
  jump[kEntryUpdate] = &&fused_update;
  jump[kEntryAccumulate] = &&fused_accumulate;
  jump[kEntryLoop] = &&fused_loop;

  // Fetch: away from the end of the code one compare covers the code word and its
  // operands; near the end each is checked. A fast path reads its operand count from
  // its code word.
#define ZYL_OPERANDS (code[pc_] & 3)
#define ZYL_NEXT()                                                              \
  do {                                                                          \
    if (static_cast<uint32_t>(pc_) >= safe_end) goto fetch_near_end;            \
    goto* jump[entries[pc_]];                                                   \
  } while (0)
  // The single instruction at pc_, never a combined run (a run that could not start).
#define ZYL_SINGLE()                                                            \
  do {                                                                          \
    const int opcode_ = code[pc_] >> 2;                                         \
    goto* (opcode_ >= 0 && opcode_ < kDispatchTableSize ? jump[opcode_] : &&general); \
  } while (0)

  load();
  ZYL_NEXT();

fetch_near_end:
  if (static_cast<uint32_t>(pc_) >= static_cast<uint32_t>(code_size)) goto bad_pc;
  operand_count = code[pc_] & 3;
  if (pc_ + operand_count >= code_size) goto bad_operands;
  goto* jump[entries[pc_]];

fast_JMP:
  if (ZYL_OPERANDS != 1) goto general;
  pc_ = code[pc_ + 1];
  ZYL_NEXT();

fast_LDINT:
  if (ZYL_OPERANDS != 1 || !load_int()) goto general;
  ZYL_NEXT();

fast_LDNUM:
  if (ZYL_OPERANDS != 1 || !load_number()) goto general;
  ZYL_NEXT();

fast_LDVARL:
  if (ZYL_OPERANDS != 1 || !load_local()) goto general;
  ZYL_NEXT();

fast_LDSTR: {
  // A text literal pushed. Followed by an APPENDL to a text local (s += "literal"), the
  // literal is appended straight from the pool, as the two would leave the local.
  if (ZYL_OPERANDS != 1 || package == nullptr) goto general;
  const std::vector<std::string>& pool = package->string_literals;
  const int16_t index = code[pc_ + 1];
  if (index < 0 || index >= static_cast<int32_t>(pool.size())) goto general;
  const std::string& literal = pool[static_cast<size_t>(index)];
  if (pc_ + 3 < code_size && code[pc_ + 2] == kAppendLocalWord) {
    vstack* local = local_in(frame_locals, frame_local_count, code[pc_ + 3]);
    if (local != nullptr && local->type == TYPE_STRING) {
      local->text += literal;
      pc_ += 4;
      ZYL_NEXT();
    }
  }
  vstack* slot = free_slot_at(cells, cell_count, sp_);
  if (slot == nullptr) goto general;
  slot->type = TYPE_STRING;
  slot->text.assign(literal);
  ++sp_;
  pc_ += 2;
  ZYL_NEXT();
}

fast_APPENDL: {
  // A text appended to a text local in place.
  if (ZYL_OPERANDS != 1 || sp_ < 0 || sp_ >= cell_count) goto general;
  vstack* local = local_in(frame_locals, frame_local_count, code[pc_ + 1]);
  const vstack& value = cells[sp_];
  if (local == nullptr || local->type != TYPE_STRING || value.type != TYPE_STRING) goto general;
  local->text += value.text;
  --sp_;
  pc_ += 2;
  ZYL_NEXT();
}

fast_STOREL:
  if (ZYL_OPERANDS < 1 || !store_local()) goto general;
  ZYL_NEXT();

#define ZYL_FAST_ARITHMETIC(NAME, OP, LEFT, RIGHT)                                   \
  fast_##NAME : {                                                                    \
    if (sp_ < 1 || sp_ >= cell_count) goto general;                                  \
    vstack& left = cells[sp_ - 1];                                                   \
    const vstack& right = cells[sp_];                                                \
    if (!is_numeric_kind(left.type) || !is_numeric_kind(right.type)) goto general;   \
    apply_arithmetic<OP, LEFT, RIGHT>(left, right);                                  \
    --sp_;                                                                           \
    pc_ += 1 + ZYL_OPERANDS;                                                        \
    ZYL_NEXT();                                                                      \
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
  if (ZYL_OPERANDS < 1 || sp_ < 0 || sp_ >= cell_count) goto general;
  const int32_t c = code[pc_ + 1];
  add_constant_to(cells[sp_], (code[pc_] >> 2) == op(M::ADDC) ? c : -c);
  pc_ += 1 + ZYL_OPERANDS;
  ZYL_NEXT();
}

fast_SKP_GE:
fast_SKP_LE:
fast_SKP_EQ:
fast_SKP_NEQ:
fast_SKP_GEQ:
fast_SKP_LEQ:
  if (!skip_compare(ZYL_OPERANDS)) goto general;
  ZYL_NEXT();

fast_CMP_GE:
fast_CMP_LE:
fast_CMP_EQ:
fast_CMP_NEQ:
fast_CMP_GEQ:
fast_CMP_LEQ:
  if (ZYL_OPERANDS != 0 || !compare_to_bool()) goto general;
  ZYL_NEXT();

fast_SKP_One:
fast_SKP_Zero:
  if (!skip_truth(ZYL_OPERANDS)) goto general;
  ZYL_NEXT();

fast_CALL: {
  // The local form within the depth limit; a linked call changes the package and goes
  // to the handler, as does a call beyond the limit. When the callee starts with its
  // ENTER, the frame is opened here and the parameters that are numbers (each a DECL
  // and its LDPARX) are taken over too; the first step that cannot is where the callee
  // goes on.
  const int32_t entry = code[pc_ + 1];
  if (ZYL_OPERANDS < 2 || entry <= 0 || fp + 1 >= call_depth_limit) goto general;
  const int32_t return_pc = pc_ + 1 + ZYL_OPERANDS;
  const int32_t arg_count = code[pc_ + 2];
  if (entry + 2 >= code_size || code[entry] != kEnterWord || fp < -1 || fp + 1 >= frame_count) {
    loop.pending_return_pc = return_pc;
    loop.pending_caller = package;
    loop.pending_arg_count = arg_count;
    pc_ = entry;
    ZYL_NEXT();
  }
  call_stack& frame = open_frame(*this, sp_, return_pc, arg_count, package, code[entry + 1], code[entry + 2]);
  pc_ = entry + 3;
  while (pc_ + 4 < code_size && code[pc_] == kDeclWord && code[pc_ + 3] == kLoadParameterWord &&
         code[pc_ + 4] == code[pc_ + 1] &&
         declare_number_parameter(*this, frame, code[pc_ + 1], static_cast<var_types>(code[pc_ + 2]), all_locals,
                                  {cells, cell_count}))
    pc_ += 5;
  view_frame_locals(frame.locals_base);
  ZYL_NEXT();
}

  // ---- Combined runs (shapes and operand counts checked when the entries were made).
  // Each first tries the direct form, which reads its operands where they are and
  // writes only what the run leaves behind (cells above the stack top are leftovers
  // that nothing reads); then the same run step by step; a step that cannot run
  // leaves pc_ at its own instruction, which then runs alone.
fused_loop: {
  // A simple numeric loop: its plan runs it to the end when every value is a plain
  // number; otherwise its head runs as the condition it is.
  LoopPlan& plan = loop_plan_at(pc_);
  const PlanOutcome outcome = run_loop_plan(plan, frame_locals, frame_local_count, loop.numbers, user_arrays);
  if (outcome == PlanOutcome::kFinished) {
    pc_ = plan.exit_pc;
    ZYL_NEXT();
  }
  if ((code[pc_ + 4] >> 2) <= op(M::SKP_LEQ)) goto fused_cond_skip;
  goto fused_cond_test;
}

fused_cond_skip: {
  // LOAD LOAD SKP_cc JMP: the JMP is at +5, its target at +6, the word after it at +7.
  if (int32_t x, y; local_int_and_constant(code, pc_, frame_locals, frame_local_count, x, y)) {
    pc_ = int_test(kAcceptedOrders[(code[pc_ + 4] >> 2) - op(M::SKP_GE)], x, y) ? pc_ + 7 : code[pc_ + 6];
    ZYL_NEXT();
  }
  const vstack* a = operand_value(pc_, constant_a);
  const vstack* b = operand_value(pc_ + 2, constant_b);
  if (a != nullptr && b != nullptr) {
    const int accepted = kAcceptedOrders[(code[pc_ + 4] >> 2) - op(M::SKP_GE)];
    pc_ = ((accepted >> static_cast<int>(numeric_order(*a, *b))) & 1) ? pc_ + 7 : code[pc_ + 6];
    ZYL_NEXT();
  }
  const int32_t jmp_at = pc_ + 5;
  if (!load_any() || !load_any() || !skip_compare(0)) ZYL_SINGLE();
  if (pc_ == jmp_at) pc_ = code[jmp_at + 1];
  ZYL_NEXT();
}

fused_cond_test: {
  // LOAD LOAD CMP_cc SKP_One|SKP_Zero JMP: the JMP is at +6, its target at +7.
  if (int32_t x, y; local_int_and_constant(code, pc_, frame_locals, frame_local_count, x, y)) {
    const bool result = int_test(kAcceptedOrders[(code[pc_ + 4] >> 2) - op(M::CMP_GE)], x, y);
    pc_ = result == ((code[pc_ + 5] >> 2) == op(M::SKP_One)) ? pc_ + 8 : code[pc_ + 7];
    ZYL_NEXT();
  }
  const vstack* a = operand_value(pc_, constant_a);
  const vstack* b = operand_value(pc_ + 2, constant_b);
  if (a != nullptr && b != nullptr) {
    const int accepted = kAcceptedOrders[(code[pc_ + 4] >> 2) - op(M::CMP_GE)];
    const bool result = ((accepted >> static_cast<int>(numeric_order(*a, *b))) & 1) != 0;
    const bool skip = (code[pc_ + 5] >> 2) == op(M::SKP_One) ? result : !result;
    pc_ = skip ? pc_ + 8 : code[pc_ + 7];
    ZYL_NEXT();
  }
  const int32_t jmp_at = pc_ + 6;
  if (!load_any() || !load_any() || !compare_to_bool() || !skip_truth(0)) ZYL_SINGLE();
  if (pc_ == jmp_at) pc_ = code[jmp_at + 1];
  ZYL_NEXT();
}

fused_expr: {
  // LOAD LOAD ARITH: the result is pushed.
  if (int32_t x, y, z; local_int_and_constant(code, pc_, frame_locals, frame_local_count, x, y) &&
                       int_arithmetic(code[pc_ + 4] >> 2, x, y, z)) {
    vstack* slot = free_slot_at(cells, cell_count, sp_);
    if (slot != nullptr) {
      slot->type = TYPE_INT;
      slot->ival = z;
      ++sp_;
      pc_ += 5;
      ZYL_NEXT();
    }
  }
  const vstack* a = operand_value(pc_, constant_a);
  const vstack* b = operand_value(pc_ + 2, constant_b);
  vstack* slot = free_slot_at(cells, cell_count, sp_);
  if (a != nullptr && b != nullptr && slot != nullptr) {
    compute_into(arithmetic_form(code[pc_ + 4] >> 2), *a, *b, *slot, true);
    ++sp_;
    pc_ += 5;
    ZYL_NEXT();
  }
  if (!load_any() || !load_any() || !arithmetic()) ZYL_SINGLE();
  ZYL_NEXT();
}

fused_expr_store: {
  // LOAD LOAD ARITH STOREL: the local of the STOREL (at +6) gets the result when it
  // already has the result's type.
  const vstack* a = operand_value(pc_, constant_a);
  const vstack* b = operand_value(pc_ + 2, constant_b);
  vstack* target = local_in(frame_locals, frame_local_count, code[pc_ + 6]);
  if (a != nullptr && b != nullptr && target != nullptr &&
      compute_into(arithmetic_form(code[pc_ + 4] >> 2), *a, *b, *target, false)) {
    pc_ += 7;
    ZYL_NEXT();
  }
  if (!load_any() || !load_any() || !arithmetic() || !store_local()) ZYL_SINGLE();
  ZYL_NEXT();
}

fused_accumulate: {
  // LOAD (LOAD LOAD ARITH) ARITH STOREL: x = a op (b op c), as in sum += i * 0.5.
  const vstack* a = operand_value(pc_, constant_a);
  const vstack* b = operand_value(pc_ + 2, constant_b);
  const vstack* c = operand_value(pc_ + 4, constant_c);
  vstack* target = local_in(frame_locals, frame_local_count, code[pc_ + 9]);
  if (a != nullptr && b != nullptr && c != nullptr && target != nullptr) {
    compute_into(arithmetic_form(code[pc_ + 6] >> 2), *b, *c, inner, true);
    if (compute_into(arithmetic_form(code[pc_ + 7] >> 2), *a, inner, *target, false)) {
      pc_ += 10;
      ZYL_NEXT();
    }
  }
  if (!load_any() || !load_any() || !load_any() || !arithmetic() || !arithmetic() || !store_local())
    ZYL_SINGLE();
  ZYL_NEXT();
}

fused_update: {
  // LOAD ARITH STOREL with the left operand on the stack (a for step: i = step + i),
  // often followed by the loop's JMP back, taken here too.
  const vstack* b = operand_value(pc_, constant_b);
  vstack* target = local_in(frame_locals, frame_local_count, code[pc_ + 4]);
  if (b != nullptr && target != nullptr && sp_ >= 0 && sp_ < cell_count &&
      is_numeric_kind(cells[sp_].type) &&
      compute_into(arithmetic_form(code[pc_ + 2] >> 2), cells[sp_], *b, *target, false)) {
    --sp_;
    pc_ += 5;
  } else if (!load_any() || !arithmetic() || !store_local()) {
    ZYL_SINGLE();
  }
  if (pc_ + 1 < code_size && code[pc_] == kJumpWord) pc_ = code[pc_ + 1];
  ZYL_NEXT();
}

  // ---- Entering a function: ENTER, DECL and LDPARX for plain values.
fast_ENTER: {
  if (ZYL_OPERANDS < 2 || fp + 1 >= frame_count || fp < -1) goto general;
  const call_stack& frame = open_frame(*this, sp_, loop.pending_return_pc, loop.pending_arg_count,
                                      loop.pending_caller, code[pc_ + 1], code[pc_ + 2]);
  pc_ += 1 + ZYL_OPERANDS;
  view_frame_locals(frame.locals_base);
  ZYL_NEXT();
}

fast_DECL:
  if (ZYL_OPERANDS != 2 || fp < 0 || fp >= frame_count ||
      !declare_number_local(*this, frames[static_cast<size_t>(fp)], code[pc_ + 1],
                            static_cast<var_types>(code[pc_ + 2]), all_locals))
    goto general;
  pc_ += 3;
  ZYL_NEXT();

fast_LDPARX:
  if (ZYL_OPERANDS != 1 || fp < 0 || fp >= frame_count ||
      !load_number_parameter(frames[static_cast<size_t>(fp)], code[pc_ + 1], all_locals, {cells, cell_count}))
    goto general;
  pc_ += 2;
  ZYL_NEXT();

fast_RETURN: {
  // A return into a caller of the same package with one number (or nothing) as its
  // value, from a frame without arrays of its own and without a stack imbalance;
  // everything else (the outermost frame included) is returnFunction's.
  if (fp <= 0 || fp >= frame_count) goto general;
  const call_stack& frame = frames[static_cast<size_t>(fp)];
  const int32_t params = frame.param_count;
  if ((frame.caller_package != package && frame.caller_package != nullptr) || params < 0 ||
      frame.locals_base < 0 || locals_top >= all_locals.count)
    goto general;
  for (int32_t slot = frame.locals_base + params; slot <= locals_top; ++slot)
    if (all_locals.data[slot].type == TYPE_ARRAY) goto general;
  const int32_t new_sp = sp_ - params;
  if (ZYL_OPERANDS == 0 || code[pc_ + 1] <= 0) {
    if (sp_ != frame.sp_at_entry) goto general;
  } else {
    // One value: new_sp is where the first argument was (or the value's own slot).
    if (code[pc_ + 1] != 1 || sp_ != frame.sp_at_entry + 1 || sp_ >= cell_count || new_sp < 0) goto general;
    const vstack& from = cells[sp_];
    if (!is_numeric_kind(from.type)) goto general;
    if (new_sp != sp_) {
      vstack& to = cells[new_sp];
      if (to.xml_holder || to.json_holder) goto general;
      to.type = from.type;
      if (from.type == TYPE_DOUBLE) {
        to.dval = from.dval;
      } else {
        to.ival = from.ival;
        to.lval = from.lval;
      }
    }
  }
  sp_ = new_sp;
  close_frame(*this, frame);
  pc_ = pc;
  view_frame_locals(loop.locals_base);
  ZYL_NEXT();
}

  // ---- Elements of a local array of numbers, addressed by an int index.
  // The array a local array cell names, when its elements are plain numbers.
fast_LDARRVAL: {
  // LDARRVAL n: top (the index) := element index of local n.
  if (ZYL_OPERANDS < 1 || sp_ < 0 || sp_ >= cell_count) goto general;
  const vstack* variable = local_in(frame_locals, frame_local_count, code[pc_ + 1]);
  vstack& top = cells[sp_];
  if (variable == nullptr || variable->type != TYPE_ARRAY || !is_int32_kind(top.type)) goto general;
  const arrdefs* array = number_array(*variable);
  const int64_t position = static_cast<int64_t>(top.ival) - 1;
  if (array == nullptr || position < 0 || position >= static_cast<int64_t>(array->size())) goto general;
  load_number_element(*array, static_cast<size_t>(position), top);
  pc_ += 1 + ZYL_OPERANDS;
  ZYL_NEXT();
}

fast_STARRVAL: {
  // STARRVAL n, 2: element (second, an int) of local n := top, converted as an element;
  // STARRVAL n, 4: top appended to local n.
  if (ZYL_OPERANDS != 2 || sp_ < 0 || sp_ >= cell_count) goto general;
  const int kind = code[pc_ + 2];
  const bool append = kind == kKindAppend;
  if (!append && (kind != kKindElement || sp_ < 1)) goto general;
  const vstack* variable = local_in(frame_locals, frame_local_count, code[pc_ + 1]);
  if (variable == nullptr || variable->type != TYPE_ARRAY) goto general;
  arrdefs* array = number_array(*variable);
  NumberSlot number{};
  if (array == nullptr || !number_for_element(array->elem_type, cells[sp_], number)) goto general;
  int64_t position = static_cast<int64_t>(array->size());
  if (!append) {
    const vstack& address = cells[sp_ - 1];
    if (!is_int32_kind(address.type)) goto general;
    const int64_t size = position;
    position = static_cast<int64_t>(address.ival) - 1;
    if (position < 0 || position > size) goto general;
  }
  store_number_element(*array, position, number);
  sp_ -= append ? 1 : 2;
  pc_ += 3;
  ZYL_NEXT();
}

general: {
  // The general form: the instruction's handler with the registers in the runtime.
  const auto opcode = static_cast<uint32_t>(code[pc_] >> 2);
  operand_count = code[pc_] & 3;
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
  throw_array_check(pc_, pc_);
bad_operands:
  save();
  throw_array_check(pc_ + operand_count, pc_);
#undef ZYL_NEXT
#undef ZYL_OPERANDS
#undef ZYL_SINGLE
}
