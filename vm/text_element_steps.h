// The interpreter loop's steps on texts held in text locals and text arrays
// (vm/combined_runs.h): a text stored into a text local moves there, two texts on the
// stack compare where they are, and elements of text arrays addressed by an int index
// load sharing the element's buffer and store taking the stored text's. Each runs the
// plain case and returns true, or changes nothing and returns false, and the
// instruction's handler runs it.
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
  target->text = std::move(value.text);
  --r.sp;
  r.pc += 1 + r.operands();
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

// ---- Elements of arrays of texts addressed by an int index (1-based, inside the
// array): a load shares the element's buffer, a store takes the stored text's.

// The user array an array cell names, when its elements are texts in general cells.
[[gnu::always_inline]] inline arrdefs* text_array(std::vector<arrdefs>& arrays, const vstack& cell) {
  if (cell.type != TYPE_ARRAY || !within(cell.ival, static_cast<int32_t>(arrays.size()))) return nullptr;
  arrdefs& array = arrays[static_cast<size_t>(cell.ival)];
  return array.elem_type == TYPE_STRING && !array.typed ? &array : nullptr;
}

// The element at int `index` (1-based) of a text array; null outside it.
[[gnu::always_inline]] inline const vstack* text_element(const arrdefs& array, const vstack& index) {
  size_t position = 0;
  if (!is_int32_kind(index.type) || !element_position(index.ival, array.general.size(), position)) return nullptr;
  return &array.general[position].value;
}

// LDARRVAL n of an array of texts: top (the index) := the element's text.
[[gnu::always_inline]] inline bool load_text_element_step(std::vector<arrdefs>& arrays,
                                                          combined_runs::LoopRegisters& r) {
  if (r.operands() < 1 || !within(r.sp, r.cell_count)) return false;
  const vstack* variable = r.local(r.code[r.pc + 1]);
  if (variable == nullptr) return false;
  const arrdefs* array = text_array(arrays, *variable);
  vstack& top = r.cells[r.sp];
  const vstack* element = array != nullptr ? text_element(*array, top) : nullptr;
  if (element == nullptr) return false;
  top.type = TYPE_STRING;
  top.text = element->text;
  ++vm_counters.text_element_steps;
  r.pc += 1 + r.operands();
  return true;
}

// LDVARL i, LDARRVAL n: element i (an int local) of the text array n pushed
// (kEntryLoadElementLocal).
[[gnu::always_inline]] inline bool load_local_text_element_step(std::vector<arrdefs>& arrays,
                                                                combined_runs::LoopRegisters& r) {
  const vstack* index = r.local(r.code[r.pc + 1]);
  const vstack* variable = r.local(r.code[r.pc + 3]);
  vstack* slot = r.free_slot();
  if (index == nullptr || variable == nullptr || slot == nullptr) return false;
  const arrdefs* array = text_array(arrays, *variable);
  const vstack* element = array != nullptr ? text_element(*array, *index) : nullptr;
  if (element == nullptr) return false;
  slot->type = TYPE_STRING;
  slot->text = element->text;
  ++vm_counters.text_element_steps;
  ++r.sp;
  r.pc += 4;
  return true;
}

// STARRVAL n, 2 of a text into an array of texts at an int index up to one past the
// end: the element becomes a cell holding only that text, as the handler's store makes
// it, and takes the text's buffer off the stack (the two cells are popped). An element
// with a key or sub-cells is left to the handler, which drops them.
[[gnu::always_inline]] inline bool store_text_element_step(std::vector<arrdefs>& arrays,
                                                           combined_runs::LoopRegisters& r) {
  if (r.operands() != 2 || r.code[r.pc + 2] != kKindElement || r.sp < 1 || r.sp >= r.cell_count) return false;
  const vstack* variable = r.local(r.code[r.pc + 1]);
  if (variable == nullptr) return false;
  arrdefs* array = text_array(arrays, *variable);
  vstack& value = r.cells[r.sp];
  const vstack& address = r.cells[r.sp - 1];
  if (array == nullptr || value.type != TYPE_STRING || !is_int32_kind(address.type)) return false;
  std::vector<arr_cell>& cells = array->general;
  int64_t position = 0;
  // Out of range or too large: the handler raises.
  if (!store_position(address.ival, cells.size(), position) || !store_fits(*array, position)) return false;
  vstack* element = nullptr;
  if (position < static_cast<int64_t>(cells.size())) {
    arr_cell& cell = cells[static_cast<size_t>(position)];
    if (cell.has_extra() || cell.value.xml_holder || cell.value.json_holder) return false;
    element = &cell.value;
  } else {
    element = &cells.emplace_back().value;
  }
  element->type = TYPE_STRING;
  element->ival = 0;
  element->lval = 0;
  element->dval = 0.0;
  element->text = std::move(value.text);
  ++vm_counters.text_element_steps;
  r.sp -= 2;
  r.pc += 3;
  return true;
}

}  // namespace text_steps
