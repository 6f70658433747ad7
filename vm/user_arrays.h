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

// One user array.
struct arrdefs {
  std::vector<arr_cell> cells;            // element n (1-based) is cells[n-1]
  int32_t reserved = 0;                   // always 0
  var_types elem_type = TYPE_UNDEFINED;   // 0 marks a free slot
  bool temporary = false;                 // returned or built as a result; freed by its consumer

  // Makes the slot free: cells destroyed, element type 0, not temporary.
  void release() {
    cells.clear();
    elem_type = TYPE_UNDEFINED;
    temporary = false;
  }
};
