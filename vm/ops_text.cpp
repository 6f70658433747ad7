// Text instructions: length, cutting and searching, replacing, repeating, case,
// trimming, FORMAT, value lists, EXPLODE/IMPLODE, code points and character sets.
// The work is done by the text library; these handlers read operands and store results.
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "library/collation.h"
#include "library/date_time.h"
#include "library/text_format.h"
#include "library/text_functions.h"
#include "vm/handlers_text.h"
#include "vm/numeric_cells.h"
#include "vm/ops_text_support.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"
#include "vm/text_reads.h"

using H = TextHandlers;
using M = mnemoinic;
using text_ops::apply_to_three_texts;
using text_ops::apply_to_two_texts;
using text_ops::text_at;

// LENGTH [1]: a string's characters, or its bytes with the operand word; an int
// counts 8, a long 16, any other value 0.
void H::op_LENGTH(R& rt, int operand_count) {
  rt.__stackcheck(1, rt.pc);
  const vstack& cell = rt.top();
  int32_t length = 0;
  if (cell.type == TYPE_STRING)
    length = text_length(cell.text, operand_count > 0);
  else if (cell.type == TYPE_INT)
    length = 8;
  else if (cell.type == TYPE_LONG)
    length = 16;
  rt.set_result_int(1, length);
}

namespace {

// text, then one or two numbers -> cut_text_by(opcode, ...). A value that is not a
// string counts as "". The piece goes into the text's own slot.
void cut_text(ZYL_Runtime& rt, mnemoinic opcode) {
  const int numbers = text_reader_numbers(static_cast<int>(opcode));
  rt.__stackcheck(numbers + 1, rt.pc);
  const int32_t a = rt.getintfromstack(rt.sp - numbers + 1);
  const int32_t b = numbers > 1 ? rt.getintfromstack(rt.sp) : 0;
  const vstack& cell = rt.stack[static_cast<size_t>(rt.sp - numbers)];
  const SharedText none;
  const std::string_view piece = cut_text_by(static_cast<int>(opcode), cell.type == TYPE_STRING ? cell.text : none, a, b);
  vstack& slot = rt.result_slot(numbers + 1);
  slot.type = TYPE_STRING;
  slot.text.assign(piece);  // a piece of the slot's own text is copied before the slot changes
}

}  // namespace

// LEFT, RIGHT: text, n. MID, SUBSTR: text, start, n (characters). SUBSTR2: text, start.
void H::op_LEFT(R& rt, int) { cut_text(rt, M::LEFT); }
void H::op_RIGHT(R& rt, int) { cut_text(rt, M::RIGHT); }
void H::op_MID(R& rt, int) { cut_text(rt, M::MID); }
void H::op_SUBSTR(R& rt, int) { cut_text(rt, M::SUBSTR); }
void H::op_SUBSTR2(R& rt, int) { cut_text(rt, M::SUBSTR2); }

// BETWEEN: text, first marker, second marker; all read as texts.
void H::op_BETWEEN(R& rt, int) {
  rt.__stackcheck(3, rt.pc);
  rt.set_result_text(3, apply_to_three_texts(rt, zyl::text_between));
}

// SUBSTITUTE: text, search, replacement; all read as texts.
void H::op_SUBSTITUTE(R& rt, int) {
  rt.__stackcheck(3, rt.pc);
  rt.set_result_text(3, apply_to_three_texts(rt, zyl::strsub));
}

// POS: text, search -> int byte offset, 0 for an empty search, -1 when not found.
void H::op_POS(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  rt.set_result_int(2, static_cast<int32_t>(apply_to_two_texts(rt, zyl::text_pos)));
}

// REPEAT_STR: text, n.
void H::op_REPEAT_STR(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const int32_t n = rt.getintfromstack(rt.sp);
  std::string hold;
  const std::string_view text = text_at(rt, rt.sp - 1, hold);
  rt.set_result_text(2, zyl::repeat_text(text, n));
}

// EXPLODE: text, separator -> a temporary string array in the text's slot. The parts
// are counted first, so that the array is made at its size and the limit is checked
// before anything is made. Short parts are slices of blocks of a few hundred bytes lent
// from the text (SharedText::Pieces), so that they take no buffer of their own and a few
// kept after the text went do not keep it alive.
void H::op_EXPLODE(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  std::string hold_text, hold_separator;
  const std::string_view separator = text_at(rt, rt.sp, hold_separator);
  const vstack& whole = rt.stack[static_cast<size_t>(rt.sp - 1)];
  // Held here: the result replaces the text's cell.
  const SharedText source = whole.type == TYPE_STRING ? whole.text : SharedText(text_at(rt, rt.sp - 1, hold_text));
  const std::string_view text = source.view();
  const size_t count = zyl::explode_count(text, separator);
  text_ops::set_result_text_cells(rt, 2, count, [&](std::vector<arr_cell>& cells) {
    SharedText::Pieces pieces(source);
    zyl::explode_each(text, separator, [&](std::string_view part) {
      arr_cell& cell = cells.emplace_back();
      cell.value.type = TYPE_STRING;
      pieces.cut(cell.value.text, static_cast<size_t>(part.data() - text.data()), part.size());
    });
  });
}

namespace {

// The text of an array element as IMPLODE joins it (value_text).
std::string element_text(ZYL_Runtime& rt, const vstack& value) {
  std::string text;
  if (value_text(value, text)) return text;
  // Documents and the other kinds: the runtime's text conversion of the cell.
  rt.push(value);
  text = rt.getstringfromstack(rt.sp);
  rt.pop(1);
  return text;
}

}  // namespace

// IMPLODE: separator, array -> the cells' texts joined; a temporary array is freed.
void H::op_IMPLODE(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const vstack& array_cell = rt.top();
  const int64_t index = array_cell.type == TYPE_ARRAY ? array_cell.ival : -1;
  ZYL_Runtime::__arrcheck(rt.user_arrays, index, rt.pc);
  // A copy: element_text may push, which can move the stack.
  std::string hold;
  const std::string separator(text_at(rt, rt.sp - 1, hold));
  std::string result;
  arrdefs& array = rt.user_arrays[static_cast<size_t>(index)];
  // Room for the texts at once, so that a join of many texts is not copied as it grows
  // (a join past the text limit is refused below as it reaches it).
  uint64_t room = 0;
  for (const arr_cell& cell : array.cells())
    room += separator.size() + (cell.value.type == TYPE_STRING ? cell.value.text.size() : 0);
  if (room <= zyl::kMaxTextBytes) result.reserve(static_cast<size_t>(room));
  bool first = true;
  for (const arr_cell& cell : array.cells()) {
    if (cell.value.type == TYPE_STRING)
      zyl::implode_append(result, separator, cell.value.text, first);
    else
      zyl::implode_append(result, separator, element_text(rt, cell.value), first);
    first = false;
  }
  if (array.temporary) array.release();
  rt.set_result_text(2, std::move(result));
}

// FORMAT k+1: format, value 1 .. value k.
void H::op_FORMAT(R& rt, int operand_count) {
  const int count = operand_count > 0 ? rt.operand(1) : 0;
  if (count < 1)
    throw std::invalid_argument("FORMAT without a format string: operand " + std::to_string(count));
  rt.__stackcheck(count, rt.pc);
  const int deepest = rt.sp - count + 1;
  std::array<zyl::FormatValue, 16> fixed;
  std::vector<zyl::FormatValue> many;
  zyl::FormatValue* values = fixed.data();
  const size_t value_count = static_cast<size_t>(count - 1);
  if (value_count > fixed.size()) {
    many.resize(value_count);
    values = many.data();
  }
  for (size_t k = 0; k < value_count; ++k) {
    const vstack& cell = rt.stack[static_cast<size_t>(deepest) + 1 + k];
    switch (cell.type) {
      case TYPE_INT: values[k] = zyl::FormatValue::of_int(cell.ival); break;
      case TYPE_LONG: values[k] = zyl::FormatValue::of_long(cell.lval); break;
      case TYPE_DOUBLE: values[k] = zyl::FormatValue::of_double(cell.dval); break;
      case TYPE_STRING: values[k] = zyl::FormatValue::of_text(cell.text); break;
      default: values[k] = zyl::FormatValue::other(); break;
    }
  }
  std::string hold;
  const std::string_view format = text_at(rt, deepest, hold);
  rt.set_result_text(count, zyl::format_values(format, {values, value_count}));
}

// VALUECOUNT: text -> int; GETVALUE: text, n -> string.
void H::op_VALUECOUNT(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  std::string hold;
  const int64_t count = zyl::value_count(text_at(rt, rt.sp, hold));
  rt.set_result_int(1, static_cast<int32_t>(count));
}

void H::op_GETVALUE(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const int32_t n = rt.getintfromstack(rt.sp);
  std::string hold;
  rt.set_result_text(2, zyl::get_value(text_at(rt, rt.sp - 1, hold), n));
}

// nxCHAR: code point (32-bit) -> its UTF-8 text; ASCII: text -> code point of its
// first character.
void H::op_nxCHAR(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, zyl::char_from_unicode(rt.getintfromstack(rt.sp)));
}

void H::op_ASCII(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  std::string hold;
  const uint32_t code = zyl::utf8_to_unicode(text_at(rt, rt.sp, hold));
  rt.set_result_int(1, static_cast<int32_t>(code));
}

// LOWER, UPPER: the run locale's full case mapping.
void H::op_LOWER(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  std::string hold;
  rt.set_result_text(1, zyl::to_lower(text_at(rt, rt.sp, hold), rt.text_locale));
}

void H::op_UPPER(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  std::string hold;
  rt.set_result_text(1, zyl::to_upper(text_at(rt, rt.sp, hold), rt.text_locale));
}

// FROM_UTF, TO_UTF: text, character set name.
void H::op_FROM_UTF(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  std::string hold;
  const std::string charset = rt.getstringfromstack(rt.sp);
  rt.set_result_text(2, zyl::from_utf(text_at(rt, rt.sp - 1, hold), charset));
}

void H::op_TO_UTF(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  std::string hold;
  const std::string charset = rt.getstringfromstack(rt.sp);
  rt.set_result_text(2, zyl::to_utf(text_at(rt, rt.sp - 1, hold), charset));
}

// TRIM mode: 0 both ends, 1 the start, 2 the end; a string is trimmed in place.
void H::op_TRIM(R& rt, int operand_count) {
  rt.__stackcheck(1, rt.pc);
  const int mode = operand_count > 0 ? rt.operand(1) : 0;
  vstack& cell = rt.top();
  if (cell.type != TYPE_STRING) set_text(cell, rt.getstringfromstack(rt.sp));
  cell.text.edit([mode](std::string& text) { zyl::trim(text, mode); });
}

void H::op_PROPER(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  std::string hold;
  rt.set_result_text(1, zyl::toNameCaps(text_at(rt, rt.sp, hold)));
}
