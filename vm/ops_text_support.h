// Helpers shared by the text, regex, sort and date handlers (vm/handlers_text.h); the
// SQL handlers make their row arrays with set_result_string_array too.
// Internal to vm/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vm/runtime.h"

namespace text_ops {

// The text of the stack cell at index i without a copy for a string cell; any other
// cell is converted by the runtime's accessor into `hold`. The view lives until the
// stack or `hold` changes. The caller has checked the stack depth.
inline std::string_view text_at(ZYL_Runtime& rt, int i, std::string& hold) {
  const vstack& cell = rt.stack[static_cast<size_t>(i)];
  if (cell.type == TYPE_STRING) return cell.text;
  hold = rt.getstringfromstack(i);
  return hold;
}

// `apply` of the two texts on top of the stack (read as by text_at, the deepest one
// first, so that a failing read reports the deepest cell). The caller has checked the
// stack depth.
template <class Apply>
auto apply_to_two_texts(ZYL_Runtime& rt, Apply apply) {
  std::string hold_first, hold_second;
  const std::string_view first = text_at(rt, rt.sp - 1, hold_first);
  const std::string_view second = text_at(rt, rt.sp, hold_second);
  return apply(first, second);
}

// `apply` of the three texts on top of the stack, read as by apply_to_two_texts.
template <class Apply>
auto apply_to_three_texts(ZYL_Runtime& rt, Apply apply) {
  std::string hold_first, hold_second, hold_third;
  const std::string_view first = text_at(rt, rt.sp - 2, hold_first);
  const std::string_view second = text_at(rt, rt.sp - 1, hold_second);
  const std::string_view third = text_at(rt, rt.sp, hold_third);
  return apply(first, second, third);
}

// Makes a temporary user array of strings in the first free slot (or a new one), with
// room for `count` cells that `fill(cells)` appends, and leaves the array value in the
// slot of the deepest of the n operands (which `fill` may still read).
template <class Fill>
inline void set_result_text_cells(ZYL_Runtime& rt, int n, size_t count, Fill fill) {
  check_array_elements(count);
  size_t slot = 0;
  while (slot < rt.user_arrays.size() && rt.user_arrays[slot].elem_type != TYPE_UNDEFINED) ++slot;
  if (slot == rt.user_arrays.size()) rt.user_arrays.emplace_back();
  arrdefs& array = rt.user_arrays[slot];
  std::vector<arr_cell>& cells = array.cells();
  cells.clear();
  cells.reserve(count);
  fill(cells);
  array.reserved = 0;
  array.elem_type = TYPE_STRING;
  array.temporary = true;

  vstack& result = rt.result_slot(n);
  result.type = TYPE_ARRAY;
  result.ival = static_cast<int32_t>(slot);
  result.text.clear();
}

// Makes a temporary user array of strings from `parts` (keyed by `keys` where given)
// as set_result_text_cells does.
inline void set_result_string_array(ZYL_Runtime& rt, int n, std::vector<std::string> parts,
                                    std::vector<std::string>* keys = nullptr) {
  set_result_text_cells(rt, n, parts.size(), [&](std::vector<arr_cell>& cells) {
    for (size_t i = 0; i < parts.size(); ++i) {
      arr_cell& cell = cells.emplace_back();
      cell.value.type = TYPE_STRING;
      cell.value.text = std::move(parts[i]);
      if (keys != nullptr && i < keys->size()) cell.set_key(std::move((*keys)[i]));
    }
  });
}

// Leaves a date, time, timestamp or long value in the slot of the deepest of n operands.
inline void set_result_seconds(ZYL_Runtime& rt, int n, var_types type, int64_t value) {
  vstack& slot = rt.result_slot(n);
  slot.type = type;
  slot.lval = value;
}

}  // namespace text_ops
