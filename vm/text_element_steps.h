// The interpreter loop's steps on texts held in text locals and on the elements of
// arrays (vm/combined_runs.h): a text stored into a text local moves there, two texts on
// the stack compare where they are (also into a jump, as two numbers do), and elements of
// arrays of numbers or texts addressed by an int index load and store in one step that
// reads the array's kind once, a text sharing its buffer (the numbers' kernels are
// vm/array_elements.h's). Each runs the plain case and returns true, or changes nothing
// and returns false, and the instruction's handler runs it.
// Internal to vm/interpreter_loop.cpp.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/instruction_set.h"
#include "vm/array_elements.h"
#include "vm/combined_runs.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"
#include "vm/text_reads.h"
#include "vm/text_steps.h"
#include "vm/user_arrays.h"

namespace text_steps {

// STOREL n of a text into a text local: the text moves off the stack, as the handler
// moves it (the cell is popped).
[[gnu::always_inline]] inline bool store_text_step(combined_runs::LoopRegisters& r) {
  if (!within(r.sp, r.cell_count)) return false;
  vstack* target = r.local(r.code[r.pc + 1]);
  vstack& value = r.cells[r.sp];
  if (target == nullptr || target->type != TYPE_STRING || value.type != TYPE_STRING) return false;
  move_text_into(*target, value);
  --r.sp;
  r.pc += 1 + r.operands();
  return true;
}

// LDVARL m, STOREL n: local n given local m's value where it is, when the STOREL takes
// it as it is: a number into a local of its own type (the field of its class, as the
// load and the store copy it), a text into a text local (sharing its buffer).
[[gnu::always_inline]] inline bool copy_local_step(combined_runs::LoopRegisters& r) {
  const vstack* source = r.local(r.code[r.pc + 1]);
  vstack* target = r.local(r.code[r.pc + 3]);
  if (source == nullptr || target == nullptr || source->type != target->type || r.free_slot() == nullptr)
    return false;
  if (source->type == TYPE_STRING)
    target->text = source->text;
  else if (!store_own_number(*target, *source))
    return false;
  ++vm_counters.locals_copied;
  r.pc += 4;
  return true;
}

// The order of the two texts on top of the stack (second against top), read where they
// are; false when they are not both texts. A collation failure reports the instruction.
[[gnu::always_inline]] inline bool order_of_top_texts(ZYL_Runtime& rt, const combined_runs::LoopRegisters& r,
                                                      Order& order) {
  if (r.sp < 1 || r.sp >= r.cell_count) return false;
  const vstack& second = r.cells[r.sp - 1];
  const vstack& top = r.cells[r.sp];
  if (second.type != TYPE_STRING || top.type != TYPE_STRING) return false;
  save_registers(rt, r);
  order = order_of_texts(rt.compare_texts(second.text.view(), top.text.view()));
  ++vm_counters.texts_compared;
  return true;
}

// CMP_GE … CMP_LEQ of two texts: the truth replaces them.
[[gnu::always_inline]] inline bool compare_texts_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  Order order{};
  if (!order_of_top_texts(rt, r, order)) return false;
  vstack& second = r.cells[r.sp - 1];
  second.type = TYPE_BOOL;
  second.ival =
      accepts(arithmetic_forms::kAcceptedOrders[opcodeOf(r.code[r.pc]) - static_cast<int>(mnemoinic::CMP_GE)], order)
          ? 1
          : 0;
  --r.sp;
  r.pc += 1;
  return true;
}

// CMP_cc, SKP_One|SKP_Zero, JMP on two numbers or two texts (kEntryCompareJump): the
// two cells are compared where they are and popped, and the jump is passed over or taken
// as the three instructions would.
[[gnu::always_inline]] inline bool compare_jump_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  const int accepted =
      arithmetic_forms::kAcceptedOrders[opcodeOf(r.code[r.pc]) - static_cast<int>(mnemoinic::CMP_GE)];
  int truth = r.compare_top(accepted);
  if (Order order{}; truth < 0) {
    if (!order_of_top_texts(rt, r, order)) return false;
    truth = accepts(accepted, order) ? 1 : 0;
  }
  const bool pass_over = opcodeOf(r.code[r.pc + 1]) == static_cast<int>(mnemoinic::SKP_One) ? truth != 0 : truth == 0;
  r.sp -= 2;
  r.pc = pass_over ? r.pc + 4 : r.code[r.pc + 3];
  ++vm_counters.compare_jumps;
  return true;
}

// ---- Elements of arrays of numbers or texts addressed by an int index (1-based, inside
// the array, or one past it for a store), by the kernels of vm/array_elements.h: a text
// load shares the element's buffer, a text store takes the stored text's.

// Element `index` (an int, 1-based, inside the array) of `array` into `slot`, the
// array's element type read once: a number as load_number_element loads it (the element
// type's tag and field), a text as load_text_element does. False, changing nothing, for
// an index outside the array or of another type, or elements of another kind.
[[gnu::always_inline]] inline bool load_element_into(const arrdefs& array, const vstack& index, vstack& slot) {
  if (!is_int32_kind(index.type)) return false;
  if (holds_numbers(array)) {
    size_t position = 0;
    if (!element_position(index.ival, array.size(), position)) return false;
    load_number_element(array, position, slot);
    ++vm_counters.number_element_steps;
    return true;
  }
  if (!holds_texts(array) || !load_text_element(array, index.ival, slot)) return false;
  ++vm_counters.text_element_steps;
  return true;
}

// The user array an array cell names; null when it names none.
[[gnu::always_inline]] inline arrdefs* named_array(std::vector<arrdefs>& arrays, const vstack* cell) {
  if (cell == nullptr || cell->type != TYPE_ARRAY || !within(cell->ival, static_cast<int32_t>(arrays.size())))
    return nullptr;
  return &arrays[static_cast<size_t>(cell->ival)];
}

// LDARRVAL n of an array of numbers or texts: top (the index) := the element.
[[gnu::always_inline]] inline bool load_element_step(std::vector<arrdefs>& arrays,
                                                     combined_runs::LoopRegisters& r) {
  if (r.operands() < 1 || !within(r.sp, r.cell_count)) return false;
  const arrdefs* array = named_array(arrays, r.local(r.code[r.pc + 1]));
  vstack& top = r.cells[r.sp];
  if (array == nullptr || !load_element_into(*array, top, top)) return false;
  r.pc += 1 + r.operands();
  return true;
}

// LDVARL i, LDARRVAL n: element i (an int local) of the array of numbers or texts n
// pushed (kEntryLoadElementLocal).
[[gnu::always_inline]] inline bool load_local_element_step(std::vector<arrdefs>& arrays,
                                                           combined_runs::LoopRegisters& r) {
  const vstack* index = r.local(r.code[r.pc + 1]);
  const arrdefs* array = named_array(arrays, r.local(r.code[r.pc + 3]));
  vstack* slot = r.free_slot();
  if (index == nullptr || array == nullptr || slot == nullptr || !load_element_into(*array, *index, *slot))
    return false;
  ++r.sp;
  r.pc += 4;
  return true;
}

// STARRVAL n, 2: element (second, an int) of local n := top, up to one past the end;
// STARRVAL n, 4: top appended to local n, an array of numbers. The array's kind is read
// once: a number is stored as number_for_element converts it, a text into an array of
// texts (element stores only) as store_text_element stores it. The stored cells are
// popped.
[[gnu::always_inline]] inline bool store_element_step(std::vector<arrdefs>& arrays, combined_runs::LoopRegisters& r) {
  if (r.operands() != 2 || !within(r.sp, r.cell_count)) return false;
  const int kind = r.code[r.pc + 2];
  const bool append = kind == kKindAppend;
  if (!append && (kind != kKindElement || r.sp < 1)) return false;
  arrdefs* array = named_array(arrays, r.local(r.code[r.pc + 1]));
  if (array == nullptr) return false;
  vstack& value = r.cells[r.sp];
  int64_t position = static_cast<int64_t>(array->size());
  if (!append) {
    const vstack& address = r.cells[r.sp - 1];
    if (!is_int32_kind(address.type) || !store_position(address.ival, array->size(), position)) return false;
  }
  // Out of range or too large: the handler raises.
  if (!store_fits(*array, position)) return false;
  if (holds_numbers(*array)) {
    NumberSlot number{};
    if (!number_for_element(array->elem_type, value, number)) return false;
    store_number_element(*array, position, number);
    ++vm_counters.number_element_steps;
  } else if (!append && holds_texts(*array) && value.type == TYPE_STRING) {
    store_text_element(*array, position, value.text);
    ++vm_counters.text_element_steps;
  } else {
    return false;
  }
  r.sp -= append ? 1 : 2;
  r.pc += 3;
  return true;
}

}  // namespace text_steps
