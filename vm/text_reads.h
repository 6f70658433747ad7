// The text readers that take a text and at most two whole numbers (LENGTH, LEFT, RIGHT,
// MID, SUBSTR, SUBSTR2) and the order of two compared texts, as one function each for
// their handlers, which read the operands from the stack, and for the interpreter loop,
// which reads a text local where it is. Positions are found through the text's
// remembered character places (vm/shared_text.h), so that reading a text piece after
// piece costs the same wherever the pieces lie.
// Internal to vm/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/instruction_set.h"
#include "core/text_limit.h"
#include "library/text_functions.h"
#include "vm/numeric_cells.h"
#include "vm/shared_text.h"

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

// CONC of two texts: `right` joined to the end of `left` (in place when `left` holds the
// whole of its buffer, vm/shared_text.h). False, with `left` unchanged, when the result
// would pass the longest text; the handler raises then.
inline bool join_text(SharedText& left, const SharedText& right) {
  if (uint64_t{left.size()} + right.size() > zyl::kMaxTextBytes) return false;
  left += right;
  return true;
}

// LENGTH of a text: its characters, or its bytes.
inline int32_t text_length(const SharedText& text, bool bytes) {
  return static_cast<int32_t>(bytes ? text.size() : text.char_count());
}

// MID: `length` characters from character `start` (-1: the rest); a negative start, a
// length below -1 or a start at or past the end gives "".
inline std::string_view text_mid(const SharedText& text, int64_t start, int64_t length) {
  if (start < 0 || length < -1) return {};
  const SharedText::Place begin = text.seek(static_cast<size_t>(start));
  if (begin.byte >= text.size()) return {};
  const size_t end = length == -1 ? text.size() : text.advance(begin, static_cast<size_t>(length)).byte;
  return text.view().substr(begin.byte, end - begin.byte);
}

// LEFT, RIGHT and SUBSTR2 with `a`; MID and SUBSTR with `a` (start) and `b` (count): the
// piece of `text` they give, as the text library's functions of the same names cut it,
// found through the text's remembered character places.
inline std::string_view cut_text_by(int opcode, const SharedText& text, int32_t a, int32_t b) {
  switch (static_cast<mnemoinic>(opcode)) {
    case mnemoinic::LEFT:
      if (a == -1) return text.view();
      return a < 0 ? std::string_view() : text_mid(text, 0, a);
    case mnemoinic::RIGHT: {
      const auto length = static_cast<int64_t>(text.char_count());
      if (a <= 0 || a > length) return {};
      return text.view().substr(text.seek(static_cast<size_t>(length - a)).byte);
    }
    case mnemoinic::MID:
      return text_mid(text, a, b);
    case mnemoinic::SUBSTR:
      if (a < 0 || static_cast<uint64_t>(a) >= text.size()) return {};
      return text_mid(text, a, b);
    default:
      if (a < 0 || static_cast<uint64_t>(a) >= text.size()) return {};
      return text_mid(text, a, -1);
  }
}
