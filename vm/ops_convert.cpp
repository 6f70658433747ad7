// Stack moves, literals and the conversions between value types.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "core/zyl_numbers.h"
#include "packages/package_state.h"
#include "vm/instruction_handlers.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"

using H = InstructionHandlers;

// Only the stack index moves; no cell is written here, so code that reads the new cells before
// storing into them sees whatever they already held.
void H::op_PUSH(R& rt, int) { rt.sp += rt.operand(1); }

void H::op_POP(R& rt, int) {
  const int n = rt.operand(1);
  rt.__stackcheck(n, rt.pc);
  rt.pop(n);
}

void H::op_SWAP(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  std::swap(rt.top(), rt.second());
}

void H::op_LDSTR(R& rt, int) {
  const auto& pool = rt.package->string_literals;
  const int index = rt.operand(1);
  // The index is checked before push_slot, so a rejected index leaves no extra slot on the stack.
  ZYL_Runtime::__arrcheck(pool, index, rt.pc);
  vstack& slot = rt.push_slot();
  // Without a literals helper, or when its load declines, the slot is filled by a plain copy of
  // the pool text.
  if (rt.loop.literals == nullptr || !rt.loop.literals->load(pool, static_cast<size_t>(index), slot)) {
    slot.type = TYPE_STRING;
    slot.text = pool[static_cast<size_t>(index)];
  }
}

// The result is an int, a long or a double, never TYPE_UNDEFINED, because op_LDNUM takes that type
// to mean "not parsed yet". An integer text that A2I_long refuses falls through to the double
// path, and a text that cannot be read there either becomes 0.0.
vstack parse_pool_number(const std::string& text) {
  vstack cell;
  if (GuessNumberType(text) == TYPE_LONG) {
    int64_t value = 0;
    if (A2I_long(text, value)) {
      cell.type = GuessNumberType(value) == TYPE_INT ? TYPE_INT : TYPE_LONG;
      if (cell.type == TYPE_INT) cell.ival = static_cast<int32_t>(value);
      else cell.lval = value;
      return cell;
    }
  }
  double value = 0.0;
  if (!A2F_Float(text, value)) value = 0.0;
  cell.type = TYPE_DOUBLE;
  cell.dval = value;
  return cell;
}

// Each pool entry is parsed on its first use in a run and copied from then on.
void H::op_LDNUM(R& rt, int) {
  const auto& pool = rt.package->number_literals;
  const int index = rt.operand(1);
  ZYL_Runtime::__arrcheck(pool, index, rt.pc);
  // One index serves both the literal pool and the cache, so loop.numbers must be set and hold a
  // cell for each number literal of the current package.
  vstack& cached = (*rt.loop.numbers)[static_cast<size_t>(index)];
  if (cached.type == TYPE_UNDEFINED) cached = parse_pool_number(pool[static_cast<size_t>(index)]);
  push_pool_number(cached, rt.push_slot());
}

void H::op_LDINT(R& rt, int operand_count) {
  // The operand count selects the type: a lone operand 5 pushes the int 5, while 5 followed by
  // another operand pushes true, and that second operand is not read.
  if (operand_count == 1)
    rt.push_int(rt.operand(1));
  else
    rt.push_bool(rt.operand(1) != 0);
}

namespace {

// Conversions in place on top; the source is read by its actual tag.
template <class Convert>
void convert_top(ZYL_Runtime& rt, Convert convert) {
  rt.__stackcheck(1, rt.pc);
  convert(rt.top());
}

std::string fixed_six(double value) {
  // The largest double prints 309 digits before the point; with sign, point, six decimals and
  // terminator it still fits.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

// The cell's text; a non-text cell gives its text form.
std::string text_of(ZYL_Runtime& rt) {
  if (rt.top().type == TYPE_STRING) return rt.top().text;
  return rt.getstringfromstack(rt.sp);
}

}  // namespace

void H::op_L2I(R& rt, int) { convert_top(rt, cut_to_int); }
// Passing 0 is harmless because op_L2I ignores its operand count; a change to op_L2I changes this
// form, TS2I and T2I alike.
void H::op_D2I(R& rt, int) { op_L2I(rt, 0); }
void H::op_TS2I(R& rt, int) { op_L2I(rt, 0); }
void H::op_T2I(R& rt, int) { op_L2I(rt, 0); }
void H::op_B2I(R& rt, int) { convert_top(rt, [](vstack& c) { set_int(c, int_of(c)); }); }
void H::op_F2I(R& rt, int) { convert_top(rt, truncate_to_int); }
void H::op_I2L(R& rt, int) { convert_top(rt, convert_to_long); }
void H::op_B2L(R& rt, int) { op_I2L(rt, 0); }
void H::op_F2L(R& rt, int) { convert_top(rt, truncate_to_long); }
void H::op_D2L(R& rt, int) { op_I2L(rt, 0); }
void H::op_T2L(R& rt, int) { op_I2L(rt, 0); }
void H::op_TS2L(R& rt, int) { op_I2L(rt, 0); }
void H::op_I2F(R& rt, int) { convert_top(rt, convert_to_double); }
void H::op_B2F(R& rt, int) { op_I2F(rt, 0); }
void H::op_L2F(R& rt, int) { op_I2F(rt, 0); }
void H::op_B2A(R& rt, int) { convert_top(rt, [](vstack& c) { set_text(c, int_of(c) != 0 ? "T" : "F"); }); }
// I2A: the decimal digits written straight into the cell's text (as std::to_string writes them).
void H::op_I2A(R& rt, int) {
  convert_top(rt, [](vstack& c) {
    char digits[16];
    // The value is read before retag changes the cell's type, since the source is read by its tag.
    // The longest result, -2147483648, takes 11 characters, and to_chars adds no terminator, hence
    // the explicit count.
    const char* const end = std::to_chars(digits, digits + sizeof digits, int_of(c)).ptr;
    const auto count = static_cast<size_t>(end - digits);
    retag(c, TYPE_STRING);
    c.text.assign(std::string_view(digits, count));
  });
}
void H::op_L2A(R& rt, int) { convert_top(rt, [](vstack& c) { set_text(c, std::to_string(long_of(c))); }); }
void H::op_F2A(R& rt, int) { convert_top(rt, [](vstack& c) { set_text(c, fixed_six(double_of(c))); }); }

void H::op_A2I(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  int64_t value = 0;
  if (!A2I_long(text_of(rt), value)) value = 0;
  // Parsing is done in 64 bits and the cast keeps the low 32, so 4294967297 gives 1.
  set_int(rt.top(), static_cast<int32_t>(value));
}

void H::op_A2L(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  int64_t value = 0;
  if (!A2I_long(text_of(rt), value)) value = 0;
  set_long(rt.top(), value);
}

// Commas become points first (the changed text stays in the cell).
void H::op_A2F(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  std::string text = text_of(rt);
  // Every comma is replaced, not just a decimal one: "1,5" reads as 1.5, but "1,234.5" becomes
  // "1.234.5" before parsing.
  for (char& c : text)
    if (c == ',') c = '.';
  double value = 0.0;
  if (!A2F_Float(text, value)) value = 0.0;
  vstack& cell = rt.top();
  cell.text = std::move(text);
  set_double(cell, value);
}

namespace {

// True when `format` holds exactly one floating conversion
// (%[flags][width][.precision] with f, F, e, E, g or G) besides literal text and "%%".
bool is_single_double_format(const std::string& format) {
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    // The index now stands on the second percent sign, and the loop's own increment steps past it.
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    // Width and precision take at most four digits each; a fifth is then tested as the conversion
    // letter and fails, so "%8.2f" passes and "%12345f" does not.
    size_t digits = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && digits < 4) ++i, ++digits;
    if (i < format.size() && format[i] == '.') {
      ++i;
      digits = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9' && digits < 4) ++i, ++digits;
    }
    // This also refuses a format ending in a lone percent sign, length modifiers as in "%lf", and
    // "%*f", which would make snprintf read an argument it is not given.
    if (i >= format.size() || std::string_view("fFeEgG").find(format[i]) == std::string_view::npos)
      return false;
    ++conversions;
  }
  // op_F2AF passes exactly one double, so both "abc" (no conversion) and "%f %f" (two) are
  // refused.
  return conversions == 1;
}

}  // namespace

// second := the double in second formatted by the format text in top; top popped.
void H::op_F2AF(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const std::string format = text_of(rt);
  // The check precedes the pop, so a refused format leaves both arguments on the stack.
  if (!is_single_double_format(format)) throw std::runtime_error("Invalid number format: " + format);
  rt.pop(1);
  char buffer[4096];
  // After the pop the number is on top. The output is cut at 4095 characters, which a width such
  // as 5000 would exceed.
  std::snprintf(buffer, sizeof buffer, format.c_str(), double_of(rt.top()));
  set_text(rt.top(), buffer);
}
