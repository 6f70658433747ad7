// Declarations, loads and stores of local and global variables. Stores into arrays,
// XML, JSON and reference variables go to the complex store of vm/ops_arrays.cpp.
#include <string>

#include "core/instruction_set.h"
#include "packages/package_state.h"
#include "vm/dispatch.h"
#include "vm/frame_steps.h"
#include "vm/handlers_data.h"
#include "vm/instruction_handlers.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"

using H = InstructionHandlers;

namespace {

// First free user-array slot (element type 0), or a new one, set up for `element`.
int take_array_slot(ZYL_Runtime& rt, var_types element) {
  size_t slot = 0;
  while (slot < rt.user_arrays.size() && rt.user_arrays[slot].elem_type != TYPE_UNDEFINED) ++slot;
  if (slot == rt.user_arrays.size()) rt.user_arrays.emplace_back();
  rt.user_arrays[slot].reset(element);
  return static_cast<int>(slot);
}

call_stack& current_frame(ZYL_Runtime& rt) {
  ZYL_Runtime::__arrcheck(rt.frames, rt.fp, rt.pc);
  return rt.frames[static_cast<size_t>(rt.fp)];
}

// Writes the value at stack index `source`, popped next, into `target`: a value of the
// target's own type as store_own_type stores it, any other converted by target's type.
void store_value(ZYL_Runtime& rt, vstack& target, int source, int value_count) {
  if (store_own_type(target, rt.stack[static_cast<size_t>(source)])) return;
  if (!rt.copy_scalar_from_stack(source, target)) StoreGStoreLcomplex(rt, target, value_count);
}

}  // namespace

// DECL n, t[, e]: the next local of the frame, which must be slot base + n.
void H::op_DECL(R& rt, int operand_count) {
  call_stack& frame = current_frame(rt);
  const int n = rt.operand(1);
  const auto type = static_cast<var_types>(rt.operand(2));
  if (operand_count == 2 && declare_plain_local(rt, frame, n, type, span_of(rt.locals))) return;
  const int32_t array_slot =
      type == TYPE_ARRAY
          ? take_array_slot(rt, operand_count >= 3 ? static_cast<var_types>(rt.operand(3)) : TYPE_UNDEFINED)
          : 0;
  declare_local(rt, frame, n, type, array_slot);
}

void declare_local(ZYL_Runtime& rt, call_stack& frame, int n, var_types type, int32_t array_slot) {
  vstack cell(type);
  if (type == TYPE_CONTAINER) cell.ival = -1;
  if (type == TYPE_ARRAY) cell.ival = array_slot;
  ++rt.locals_top;
  frame.locals_top = rt.locals_top;
  if (frame.locals_base + n != rt.locals_top)
    throw std::invalid_argument("Local variable index not equal to variable index " +
                                std::to_string(rt.locals_top) + "/" + std::to_string(frame.locals_base + n));
  SafeStackSet(rt.locals, rt.locals_top, cell);
}

namespace {

// LDVARL of an XML, JSON or reference local (kept out of the fast path).
[[gnu::noinline]] void load_local(ZYL_Runtime& rt, int slot) {
  const vstack& local = rt.locals[static_cast<size_t>(slot)];
  if (local.type == TYPE_XML) {
    vstack& ref = rt.push_slot();
    ref.type = TYPE_XMLREF;
    ref.ival = slot;
    ref.text.clear();
    return;
  }
  rt.push(local);
}

}  // namespace

// Pushes the local's value (load_variable); an XML local is pushed as a reference to its
// slot.
void H::op_LDVARL(R& rt, int) {
  const int slot = rt.loop.locals_base + rt.operand(1);
  ZYL_Runtime::__arrcheck(rt.locals, slot, rt.pc);
  const vstack& local = rt.locals[static_cast<size_t>(slot)];
  if (!tag_in(local.type, kLoadedKinds)) return load_local(rt, slot);
  load_variable(local, rt.push_slot());
}

void H::op_STOREL(R& rt, int operand_count) {
  rt.__stackcheck(1, rt.pc);
  const int slot = rt.loop.locals_base + rt.operand(1);
  ZYL_Runtime::__arrcheck(rt.locals, slot, rt.pc);
  vstack& local = rt.locals[static_cast<size_t>(slot)];
  store_value(rt, local, rt.sp, operand_count >= 2 ? rt.operand(2) : 1);
  rt.pop(1);
}

void H::op_LDVARG(R& rt, int) {
  const int g = rt.operand(1);
  ZYL_Runtime::__arrcheck(rt.package->globals, g, rt.pc);
  ZYL_Runtime::__arrcheck(*rt.package->global_values, g, rt.pc);
  const var_types declared = rt.package->globals[static_cast<size_t>(g)].type;
  const vstack& global = (*rt.package->global_values)[static_cast<size_t>(g)];
  if (global.type == declared && tag_in(declared, kNumberAndTextKinds)) {
    load_variable(global, rt.push_slot());
    return;
  }
  if (declared == TYPE_JSONREF || declared == TYPE_XMLREF) {
    rt.push(global);
    return;
  }
  vstack& pushed = rt.push_slot();
  pushed.type = declared;
  pushed.ival = 0;
  pushed.lval = 0;
  pushed.dval = 0.0;
  pushed.text.clear();
  if (is_int32_kind(declared)) pushed.ival = global.ival;
  else if (is_int64_kind(declared)) pushed.lval = global.lval;
  else if (declared == TYPE_STRING) pushed.text = global.text;
  else if (declared == TYPE_DOUBLE) pushed.dval = global.dval;
  else if (declared == TYPE_XML || declared == TYPE_JSON) {
    pushed.type = declared == TYPE_XML ? TYPE_XMLREF : TYPE_JSONREF;
    pushed.ival = referenceIndex(rt, ~g);
  }
}

void H::op_STOREG(R& rt, int operand_count) {
  rt.__stackcheck(1, rt.pc);
  const int g = rt.operand(1);
  ZYL_Runtime::__arrcheck(rt.package->globals, g, rt.pc);
  ZYL_Runtime::__arrcheck(*rt.package->global_values, g, rt.pc);
  vstack& global = (*rt.package->global_values)[static_cast<size_t>(g)];
  const var_types declared = rt.package->globals[static_cast<size_t>(g)].type;
  if (declared == TYPE_CONTAINER || declared > TYPE_XMLREF) {
    rt.pop(1);
    return;
  }
  if (global.type != declared) global.setType(declared);
  store_value(rt, global, rt.sp, operand_count >= 2 ? rt.operand(2) : 1);
  rt.pop(1);
}
