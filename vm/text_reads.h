// The text readers that take a text and at most two whole numbers (LENGTH, LEFT, RIGHT,
// MID, SUBSTR, SUBSTR2) and the order of two compared texts, as one function each for
// their handlers, which read the operands from the stack, and for the interpreter loop,
// which reads a text local where it is instead of copying it onto the stack first.
// Internal to vm/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/instruction_set.h"
#include "library/text_functions.h"
#include "vm/numeric_cells.h"

// How many whole numbers the reader `opcode` takes after its text; -1 for an opcode
// that is not one of them.
constexpr int text_reader_numbers(int opcode) {
  switch (static_cast<mnemoinic>(opcode)) {
    case mnemoinic::LENGTH:
      return 0;
    case mnemoinic::LEFT:
    case mnemoinic::RIGHT:
    case mnemoinic::SUBSTR2:
      return 1;
    case mnemoinic::MID:
    case mnemoinic::SUBSTR:
      return 2;
    default:
      return -1;
  }
}

// The order of two texts from the run's comparison of them (ZYL_Runtime::compare_texts).
constexpr Order order_of_texts(int comparison) {
  return comparison < 0 ? Order::kLess : (comparison > 0 ? Order::kGreater : Order::kEqual);
}

// LENGTH of a text: its characters, or its bytes.
inline int32_t text_length(std::string_view text, bool bytes) {
  return static_cast<int32_t>(bytes ? text.size() : zyl::utf8_length(text));
}

// LEFT, RIGHT and SUBSTR2 with `a`; MID and SUBSTR with `a` (start) and `b` (count).
inline std::string cut_text_by(int opcode, std::string_view text, int32_t a, int32_t b) {
  switch (static_cast<mnemoinic>(opcode)) {
    case mnemoinic::LEFT:
      return zyl::text_left(text, a);
    case mnemoinic::RIGHT:
      return zyl::text_right(text, a);
    case mnemoinic::MID:
      return zyl::utf8_substr(text, a, b);
    case mnemoinic::SUBSTR:
      return zyl::text_substr(text, a, b);
    default:
      return zyl::text_substr_to_end(text, a);
  }
}
