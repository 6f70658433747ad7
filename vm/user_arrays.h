// User arrays of a run: the records that array cells point to by index.
//
// An array value is not stored in its cell: the cell holds the index of an `arrdefs`
// record in the run's `user_arrays` (ZYL_Runtime). Slots whose element type is 0 are
// free and are taken first-fit by the next array declaration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/vstack.h"

// Store kinds of STARRVAL/STARRVAG (second operand word) as the compiler emits them.
inline constexpr int kKindAppend = 4;      // name[] = value
inline constexpr int kKindAppendList = 6;  // name[] = { ... }
inline constexpr int kKindElement = 2;     // name[index] = value
inline constexpr int kKindKeyed = 8;

// One element of a user array.
struct arr_cell {
  std::vector<arr_cell> cells;  // sub-cells; empty for every cell the system creates
  std::string key;              // key of an element stored under a text key, else empty
  int32_t nesting = 0;          // above 0: the cell stands for the list of its sub-cells
  vstack value;                 // the element's value
};

// One element of a typed array: the int, long (dates and times too) or double field
// of the element's cell.
union NumberSlot {
  int64_t whole;
  double real;
};

// True for the element types a new array keeps in typed storage.
inline bool is_typed_element(var_types t) {
  return t == TYPE_INT || t == TYPE_BOOL || t == TYPE_LONG || t == TYPE_DOUBLE || t == TYPE_DATE ||
         t == TYPE_TIME || t == TYPE_TIMESTAMP;
}

// One user array.
//
// An array declared with a number element type starts typed: its elements are
// `numbers`, one 8-byte slot each, which only the interpreter loop's fast paths read and
// write. Everything else reaches the elements through cells(), which turns a typed
// array into general cells once (each cell as the fast paths would have stored it);
// the array stays general from then on.
struct arrdefs {
  int32_t reserved = 0;                   // always 0
  var_types elem_type = TYPE_UNDEFINED;   // 0 marks a free slot
  bool temporary = false;                 // returned or built as a result; freed by its consumer
  mutable bool typed = false;             // the elements are `numbers`, not `general`
  mutable std::vector<NumberSlot> numbers;
  mutable std::vector<arr_cell> general;

  // Element n (1-based) is cells()[n-1].
  std::vector<arr_cell>& cells() {
    if (typed) to_general();
    return general;
  }
  const std::vector<arr_cell>& cells() const {
    if (typed) to_general();
    return general;
  }
  size_t size() const { return typed ? numbers.size() : general.size(); }

  // Makes an empty array of `element` (typed when the type allows it).
  void reset(var_types element) {
    general.clear();
    numbers.clear();
    elem_type = element;
    typed = is_typed_element(element);
    reserved = 0;
    temporary = false;
  }

  // Removes every element; an array of numbers is typed again.
  void clear() {
    general.clear();
    numbers.clear();
    typed = is_typed_element(elem_type);
  }

  // Makes the slot free: cells destroyed, element type 0, not temporary.
  void release() {
    general.clear();
    numbers.clear();
    typed = false;
    elem_type = TYPE_UNDEFINED;
    temporary = false;
  }

  // The typed elements as general cells (vm/ops_arrays.cpp).
  void to_general() const;
};
