// Operand-stack access: typed reads with conversion by tag, pushes, results,
// SafeStackSet and url_decode.
#include <cstdlib>
#include <string>

#include "library/date_time.h"
#include "vm/numeric_cells.h"
#include "library/json_values.h"
#include "vm/handlers_data.h"
#include "vm/value_holders.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

// Reads operand-stack cells by index, converting each by its type tag, and writes new cells at sp,
// the index of the top one. Lowering sp does not shrink the vector: cells above sp stay behind and
// a later push reuses them, so a slot's XML and JSON holders are released before a typed value
// goes in. Handlers read their operands first and then call a set_result method, which puts the
// result over the lowest operand. SafeStackSet keeps the vector free of gaps, and url_decode
// stands apart from the stack.
void ZYL_Runtime::throw_stack_access(const char* accessor, int i) const {
  std::string message = std::string(accessor) + ": User stack over or underflow:" + std::to_string(i);
  log_debug_line(message);
  throw std::runtime_error(message);
}

int32_t ZYL_Runtime::getintfromstack(int i) {
  check_stack_index("getintfromstack", i);
  return int_of(stack[static_cast<size_t>(i)]);
}

int64_t ZYL_Runtime::getlongfromstack(int i) {
  check_stack_index("getlongfromstack", i);
  return long_of(stack[static_cast<size_t>(i)]);
}

double ZYL_Runtime::getfloatfromstack(int i) {
  check_stack_index("getfloatfromstack", i);
  return double_of(stack[static_cast<size_t>(i)]);
}

// Returns false and leaves `text` as it was for types without a scalar text form, so that each
// caller picks its own fallback.
bool value_text(const vstack& cell, std::string& text) {
  switch (cell.type) {
    case TYPE_UNDEFINED:
    case TYPE_INT:
    case TYPE_BOOL: text = std::to_string(cell.ival); return true;
    case TYPE_LONG: text = std::to_string(cell.lval); return true;
    case TYPE_STRING: text = cell.text; return true;
    // std::to_string writes six decimals, so 2.5 becomes "2.500000".
    case TYPE_DOUBLE: text = std::to_string(cell.dval); return true;
    case TYPE_DATE: text = zyl::format_date(cell.lval, std_date_format); return true;
    case TYPE_TIME: text = zyl::format_time(cell.lval); return true;
    case TYPE_TIMESTAMP: text = zyl::format_timestamp(cell.lval, std_date_format); return true;
    default: return false;
  }
}

namespace {

// The text form of a scalar cell (value_text); `other` for the types without one (an
// undefined cell counts as a number when `undefined_is_number`).
std::string text_form(const vstack& cell, bool undefined_is_number, const char* other) {
  std::string text;
  // Tested before value_text, which would otherwise print the undefined cell's ival.
  if (cell.type == TYPE_UNDEFINED && !undefined_is_number) return other;
  return value_text(cell, text) ? text : other;
}

}  // namespace

std::string ZYL_Runtime::getstringfromstack(int i) {
  check_stack_index("getstringfromstack", i);
  const vstack& cell = stack[static_cast<size_t>(i)];
  // A JSON value read as text is its JSON text, as string() gives it: an object, an
  // array, and a member such as the 2 of {"n": 2} alike.
  if (cell.type == TYPE_JSON && cell.json() != nullptr) return zyl::json2string(cell.json()->value);
  if (cell.type == TYPE_JSONREF) return zyl::json2string(GetJsonFromJSONref(*this, cell));
  // An XML value read as text is its text form (an element's own text when it holds
  // only text), so that numbers and dates convert from what the element says.
  if (cell.type == TYPE_XML || cell.type == TYPE_XMLREF) return ConvertXMLtoString(*this, cell);
  // Types without a text form, such as an array cell, read as "1", and so does a JSON cell that
  // holds no value.
  return text_form(cell, true, "1");
}

// Gives the same text as getstringfromstack, but a string cell is assigned directly and shares its
// buffer instead of passing through a std::string. The index check uses that method's name, so
// errors read alike from both.
void ZYL_Runtime::text_from_stack(int i, SharedText& target) {
  check_stack_index("getstringfromstack", i);
  const vstack& cell = stack[static_cast<size_t>(i)];
  if (cell.type == TYPE_STRING)
    target = cell.text;
  else
    target = getstringfromstack(i);
}

// `t` matters only for a string cell, where it picks the format to parse; a cell of another type
// goes through long_of whatever `t` is.
int64_t ZYL_Runtime::getdatetimefromstack(int i, var_types t) {
  check_stack_index("getdatetimefromstack", i);
  const vstack& cell = stack[static_cast<size_t>(i)];
  if (cell.type == TYPE_STRING) {
    if (t == TYPE_DATE) return zyl::to_time_t(cell.text, std_date_format);
    if (t == TYPE_TIME) return zyl::time_to_seconds(cell.text, "%H:%M:%S");
    return zyl::to_time_t(cell.text, std_date_format + " %H:%M:%S");
  }
  return long_of(cell);
}

// The target's type picks the conversion and its tag stays as it is; only the matching field is
// written. False means that the target is not a scalar and nothing was read or changed.
bool ZYL_Runtime::copy_scalar_from_stack(int i, vstack& target) {
  switch (target.type) {
    case TYPE_LONG: target.lval = getlongfromstack(i); return true;
    case TYPE_STRING: text_from_stack(i, target.text); return true;
    case TYPE_DOUBLE: target.dval = getfloatfromstack(i); return true;
    case TYPE_DATE:
    case TYPE_TIME:
    case TYPE_TIMESTAMP: target.lval = getdatetimefromstack(i, target.type); return true;
    case TYPE_UNDEFINED:
    case TYPE_INT:
    case TYPE_BOOL:
    case TYPE_CONTAINER: target.ival = getintfromstack(i); return true;
    default: return false;
  }
}

// Unlike getstringfromstack, this gives "" for undefined, XML and JSON cells.
std::string ZYL_Runtime::getXMLFromStack(int i) {
  check_stack_index("getXMLFromStack", i);
  return text_form(stack[static_cast<size_t>(i)], false, "");
}

void SafeStackSet(std::vector<vstack>& cells, int i, const vstack& cell) {
  // Checked before the cast, since -1 as a size_t would be huge and be reported as an overflow.
  if (i < 0) throw std::runtime_error("Stack underflow: rsp is negative.");
  const auto index = static_cast<size_t>(i);
  // With 5 cells, index 4 overwrites, index 5 appends and index 6 throws.
  if (index == cells.size()) {
    cells.push_back(cell);
    return;
  }
  if (index > cells.size()) throw std::runtime_error("Stack overflow: rsp exceeds stack size.");
  cells[index] = cell;
}

// Leaves the tag, text and numbers alone; the caller sets the new tag and its field.
void ZYL_Runtime::release_holders(vstack& cell) noexcept {
  cell.xml_holder.reset();
  cell.json_holder.reset();
}

void ZYL_Runtime::throw_stack_limit() {
  throw std::runtime_error("Stack limit exceeded: " + std::to_string(max_stack_values) + " values");
}

vstack& ZYL_Runtime::push_slot_growing() {
  // Checked before sp moves, so hitting the limit leaves sp unchanged. With a limit of 100 the
  // highest index is 99.
  if (sp + 1 >= max_stack_values) throw_stack_limit();
  ++sp;
  const auto index = static_cast<size_t>(sp);
  if (sp < 0) throw std::runtime_error("Stack underflow: rsp is negative.");
  if (index < stack.size()) {
    // A reused slot still has its old tag and fields, so the caller must set the type as well as
    // the value.
    release_holders(stack[index]);
    return stack[index];
  }
  if (index > stack.size()) throw std::runtime_error("Stack overflow: rsp exceeds stack size.");
  // Growing may move every cell, so a reference into the stack taken before a push must not be
  // used after it.
  return stack.emplace_back();
}

void ZYL_Runtime::push(const vstack& cell) {
  // The limit matters only when the push goes beyond the cells the vector already has.
  if (sp + 1 >= static_cast<int32_t>(stack.size()) && sp + 1 >= max_stack_values) throw_stack_limit();
  ++sp;
  SafeStackSet(stack, sp, cell);
}

void ZYL_Runtime::push_int(int32_t value) {
  vstack& slot = push_slot();
  slot.type = TYPE_INT;
  slot.ival = value;
}

void ZYL_Runtime::push_long(int64_t value) {
  vstack& slot = push_slot();
  slot.type = TYPE_LONG;
  slot.lval = value;
}

void ZYL_Runtime::push_double(double value) {
  vstack& slot = push_slot();
  slot.type = TYPE_DOUBLE;
  slot.dval = value;
}

void ZYL_Runtime::push_bool(bool value) {
  vstack& slot = push_slot();
  slot.type = TYPE_BOOL;
  slot.ival = value ? 1 : 0;
}

void ZYL_Runtime::push_text(std::string value) {
  vstack& slot = push_slot();
  slot.type = TYPE_STRING;
  slot.text = std::move(value);
}

// Replaces the top `n` operands by one slot: with sp at 7 and n = 3, the operands at 5, 6 and 7
// give way to a result at 5. With n of 0 or less nothing is popped and a slot is pushed. The slot
// is the lowest operand's own cell, so operands must be read before this call.
vstack& ZYL_Runtime::result_slot(int n) {
  if (n <= 0) return push_slot();
  // Runs while sp still counts the operands.
  __stackcheck(n, pc);
  sp -= n - 1;
  vstack& slot = stack[static_cast<size_t>(sp)];
  release_holders(slot);
  return slot;
}

void ZYL_Runtime::set_result_int(int n, int32_t value) {
  vstack& slot = result_slot(n);
  slot.type = TYPE_INT;
  slot.ival = value;
}

void ZYL_Runtime::set_result_long(int n, int64_t value) {
  vstack& slot = result_slot(n);
  slot.type = TYPE_LONG;
  slot.lval = value;
}

void ZYL_Runtime::set_result_double(int n, double value) {
  vstack& slot = result_slot(n);
  slot.type = TYPE_DOUBLE;
  slot.dval = value;
}

void ZYL_Runtime::set_result_bool(int n, bool value) {
  vstack& slot = result_slot(n);
  slot.type = TYPE_BOOL;
  slot.ival = value ? 1 : 0;
}

void ZYL_Runtime::set_result_text(int n, std::string value) {
  vstack& slot = result_slot(n);
  slot.type = TYPE_STRING;
  slot.text = std::move(value);
}

// The cell comes by value, so one copied from an operand keeps its own holders when result_slot
// releases the operand's.
void ZYL_Runtime::set_result(int n, vstack cell) {
  result_slot(n) = std::move(cell);
}

// Decodes "%" + two hex digits; a "%" followed by a non-hex digit is dropped, one
// among the last two bytes is kept; "+" stays "+". The bytes are not validated.
std::string url_decode(const std::string& text) {
  auto hex_value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  // Decoding never lengthens the text, so one reservation is enough.
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Two bytes must follow the "%": "%41" is decoded, while the "%" in "ab%4" is copied.
    if (text[i] != '%' || i + 2 >= text.size()) {
      decoded += text[i];
      continue;
    }
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) continue;  // the "%" is dropped, the bytes follow
    // For "%41" this is 4 * 16 + 1 = 65, the letter "A".
    decoded += static_cast<char>(high * 16 + low);
    // Skips the two digits, and the loop steps past the "%". Decoded bytes are not scanned again,
    // so "%2541" gives "%41".
    i += 2;
  }
  return decoded;
}
