// Small helpers shared by the instruction families: reading a cell as a number by
// its actual tag and writing numeric results in place. Internal to vm/.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>

#include "vm/vstack.h"

// Tag classes as bit sets over the tags (0 … 14), tested with one shift.
inline constexpr uint32_t kInt32Kinds = (1u << TYPE_UNDEFINED) | (1u << TYPE_INT) | (1u << TYPE_BOOL);
inline constexpr uint32_t kInt64Kinds =
    (1u << TYPE_LONG) | (1u << TYPE_DATE) | (1u << TYPE_TIME) | (1u << TYPE_TIMESTAMP);
inline constexpr uint32_t kNumericKinds = kInt32Kinds | kInt64Kinds | (1u << TYPE_DOUBLE);
[[gnu::always_inline]] inline bool tag_in(var_types t, uint32_t kinds) {
  const auto bit = static_cast<uint32_t>(t);
  return bit < 32 && ((kinds >> bit) & 1u) != 0;
}

[[gnu::always_inline]] inline bool is_int32_kind(var_types t) { return tag_in(t, kInt32Kinds); }
[[gnu::always_inline]] inline bool is_int64_kind(var_types t) { return tag_in(t, kInt64Kinds); }

// Which field holds the number of a cell, or of a typed array's element, of type `t`:
// ival for the 32-bit kinds, lval for the other whole kinds, dval for the rest.
enum NumberField : uint8_t { kIntField, kLongField, kDoubleField };
[[gnu::always_inline]] inline NumberField number_field(var_types t) {
  if (is_int32_kind(t)) return kIntField;
  if (is_int64_kind(t)) return kLongField;
  return kDoubleField;
}

// A number pool entry's text as LDNUM reads it: an integer text gives an int when it
// fits 16 bits, else a long; a text that is not an integer, or a decimal text, gives a
// double (0.0 when unreadable).
vstack parse_pool_number(const std::string& text);

// A double truncated to a long; NaN and values outside the long range give INT64_MIN.
int64_t long_of_double(double value);
// A double truncated to an int; NaN and values outside the int range give INT32_MIN.
int32_t int_of_double(double value);

// Slow paths for a cell whose tag is not the expected one (conversion by tag).
int32_t int_of_other(const vstack& cell);
int64_t long_of_other(const vstack& cell);
double double_of_other(const vstack& cell);

// An int read as the number type T (int32_t, int64_t or double): the one meaning of I2L
// and I2F on an int (long_of and double_of of an int cell), also of a number leaf's int
// constants held as T; exact for every int.
template <class T>
[[gnu::always_inline]] inline T number_of_int(int32_t value) {
  return static_cast<T>(value);
}

// The cell read as an int, a long or a double by its tag, as the stack accessors do.
[[gnu::always_inline]] inline int32_t int_of(const vstack& cell) {
  return is_int32_kind(cell.type) ? cell.ival : int_of_other(cell);
}
inline int64_t long_of(const vstack& cell) {
  if (is_int64_kind(cell.type)) return cell.lval;
  return is_int32_kind(cell.type) ? number_of_int<int64_t>(cell.ival) : long_of_other(cell);
}
inline double double_of(const vstack& cell) {
  return cell.type == TYPE_DOUBLE ? cell.dval : double_of_other(cell);
}

// The cell read as the number type T (int32_t, int64_t or double): int_of, long_of or
// double_of, as a parameter of that type takes a number argument.
template <class T>
[[gnu::always_inline]] inline T number_of(const vstack& cell) {
  if constexpr (std::is_same_v<T, int32_t>) return int_of(cell);
  else if constexpr (std::is_same_v<T, int64_t>) return long_of(cell);
  else return double_of(cell);
}

// The numeric conversions, each the one meaning of its instructions for the handlers
// and the loop plans' steps. I2L, B2L, D2L, T2L and TS2L are long_of; I2F, B2F and L2F
// double_of; B2I int_of. L2I, D2I, T2I and TS2I: the value read as a long, cut to its
// low 32 bits. F2I and F2L: the value read as a double, truncated (int_of_double,
// long_of_double).
[[gnu::always_inline]] inline int32_t long_cut_to_int(const vstack& cell) { return static_cast<int32_t>(long_of(cell)); }
[[gnu::always_inline]] inline int32_t double_truncated_to_int(const vstack& cell) {
  return int_of_double(double_of(cell));
}
[[gnu::always_inline]] inline int64_t double_truncated_to_long(const vstack& cell) {
  return long_of_double(double_of(cell));
}

// Writes a result of the given type into a cell in place.
inline void retag(vstack& cell, var_types t) {
  if (cell.type != t) cell.setType(t);
}
inline void set_int(vstack& cell, int32_t value) {
  retag(cell, TYPE_INT);
  cell.ival = value;
}
inline void set_long(vstack& cell, int64_t value) {
  retag(cell, TYPE_LONG);
  cell.lval = value;
}
inline void set_double(vstack& cell, double value) {
  retag(cell, TYPE_DOUBLE);
  cell.dval = value;
}
inline void set_text(vstack& cell, std::string value) {
  retag(cell, TYPE_STRING);
  cell.text = std::move(value);
}

// The numeric conversions in place, each the one meaning of its instructions for the
// handlers and the interpreter loop's steps: I2L (B2L, D2L, T2L, TS2L), I2F (B2F, L2F),
// L2I (D2I, T2I, TS2I), F2I and F2L.
inline void convert_to_long(vstack& cell) { set_long(cell, long_of(cell)); }
inline void convert_to_double(vstack& cell) { set_double(cell, double_of(cell)); }
inline void cut_to_int(vstack& cell) { set_int(cell, long_cut_to_int(cell)); }
inline void truncate_to_int(vstack& cell) { set_int(cell, double_truncated_to_int(cell)); }
inline void truncate_to_long(vstack& cell) { set_long(cell, double_truncated_to_long(cell)); }

// ---- Loads and stores of variables: the one meaning of LDVARL and LDVARG for the
// handlers, the loop registers and the global steps, and of a store of a value of the
// variable's own type for STOREL's and STOREG's handlers, the loop registers, the global
// steps and the loop plans.

// Numbers and texts: the kinds a global step loads and stores.
inline constexpr uint32_t kNumberAndTextKinds = kNumericKinds | (1u << TYPE_STRING);
// The kinds a load pushes as the variable holds them: numbers, texts, and the slot
// numbers of arrays and containers.
inline constexpr uint32_t kLoadedKinds = kNumberAndTextKinds | (1u << TYPE_ARRAY) | (1u << TYPE_CONTAINER);

// The kinds whose number is whole (ival and lval), arrays and containers (their slot).
inline constexpr uint32_t kWholeLoadKinds = kInt32Kinds | kInt64Kinds | (1u << TYPE_ARRAY) | (1u << TYPE_CONTAINER);

// A load of `variable`, whose tag is one of kLoadedKinds, into `slot`, the cell pushed
// above the stack: its tag and the field of its class (ival and lval for
// kWholeLoadKinds, dval for a double); a text shares the variable's buffer. The slot's
// other fields are left as they were. A caller that takes no texts leaves their case
// out (TEXTS false).
template <bool TEXTS = true>
[[gnu::always_inline]] inline void load_variable(const vstack& variable, vstack& slot) {
  const var_types t = variable.type;
  if (tag_in(t, kWholeLoadKinds)) {
    slot.ival = variable.ival;
    slot.lval = variable.lval;
  } else if (!TEXTS || t == TYPE_DOUBLE) {
    slot.dval = variable.dval;
  } else {
    slot.text = variable.text;
  }
  slot.type = t;
}

// A number computed as an int, a long or a double stored into `target`, whose tag is
// already of that class (a STOREL without conversion): the field of its class written.
[[gnu::always_inline]] inline void store_number_value(vstack& target, int32_t value) { target.ival = value; }
[[gnu::always_inline]] inline void store_number_value(vstack& target, int64_t value) { target.lval = value; }
[[gnu::always_inline]] inline void store_number_value(vstack& target, double value) { target.dval = value; }

// A number computed as an int, a long or a double pushed into `slot`, a free cell above
// the stack, which holds no document: its tag becomes the number's, the field of its
// class is written (store_number_value).
[[gnu::always_inline]] inline void push_number_value(vstack& slot, int32_t value) {
  slot.type = TYPE_INT;
  store_number_value(slot, value);
}
[[gnu::always_inline]] inline void push_number_value(vstack& slot, int64_t value) {
  slot.type = TYPE_LONG;
  store_number_value(slot, value);
}
[[gnu::always_inline]] inline void push_number_value(vstack& slot, double value) {
  slot.type = TYPE_DOUBLE;
  store_number_value(slot, value);
}

// A store of the number `value` into `target`, both of the same tag, whose field is F:
// that field copied (store_number_value).
template <NumberField F>
[[gnu::always_inline]] inline void store_number_field(vstack& target, const vstack& value) {
  if constexpr (F == kIntField) store_number_value(target, value.ival);
  else if constexpr (F == kLongField) store_number_value(target, value.lval);
  else store_number_value(target, value.dval);
}

// A number's fields copied into `to`, whose tag is `from`'s or is set apart: ival, lval
// and dval all, which copies the field of any number class without a branch on the tag.
// The copy of a number whose tag the caller knows already or sets itself: a number
// copied whole (copy_number), a value a loop keeps pushed again, a loop plan's copy of a
// register, a parameter a leaf call loads.
[[gnu::always_inline]] inline void copy_number_fields(vstack& to, const vstack& from) {
  to.ival = from.ival;
  to.lval = from.lval;
  to.dval = from.dval;
}

// A number copied into `to`, a cell that holds no document: its tag and its fields
// (copy_number_fields).
[[gnu::always_inline]] inline void copy_number(vstack& to, const vstack& from) {
  to.type = from.type;
  copy_number_fields(to, from);
}

// LDNUM's push of a pool number once parsed (parse_pool_number), `cached`, into `slot`,
// a free cell above the stack: the number copied (copy_number).
[[gnu::always_inline]] inline void push_pool_number(const vstack& cached, vstack& slot) { copy_number(slot, cached); }

// A store of a text on the stack, the cell popped next, into a text variable: the text
// moves, leaving the cell empty. A loop plan, whose value stays where it is, moves a
// copy of its text (the first form).
[[gnu::always_inline]] inline void move_text_into(vstack& target, SharedText&& text) {
  target.text = std::move(text);
}
[[gnu::always_inline]] inline void move_text_into(vstack& target, vstack& value) {
  move_text_into(target, std::move(value.text));
}

// A store of a number into a variable of its own tag (store_number_field); false, nothing
// done, for any other pair, which the store converts.
[[gnu::always_inline]] inline bool store_own_number(vstack& target, const vstack& value) {
  const var_types t = value.type;
  if (target.type != t) return false;
  if (is_int32_kind(t)) store_number_field<kIntField>(target, value);
  else if (is_int64_kind(t)) store_number_field<kLongField>(target, value);
  else if (t == TYPE_DOUBLE) store_number_field<kDoubleField>(target, value);
  else return false;
  return true;
}

// A store of the stack's cell `value`, popped next, into a variable of its own tag: a
// number as store_own_number stores it, a text moved (move_text_into); false, nothing
// done, for any other pair.
[[gnu::always_inline]] inline bool store_own_type(vstack& target, vstack& value) {
  if (store_own_number(target, value)) return true;
  if (target.type != TYPE_STRING || value.type != TYPE_STRING) return false;
  move_text_into(target, value);
  return true;
}

// ---- Arithmetic shared by the instruction handlers and the interpreter's fast paths.

// Integer operations wrap in two's complement; computed unsigned to stay defined.
template <class T>
T wrap_add(T a, T b) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
}
template <class T>
T wrap_sub(T a, T b) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
}
template <class T>
T wrap_mul(T a, T b) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
}

inline void set_number(vstack& cell, int32_t v) { set_int(cell, v); }
inline void set_number(vstack& cell, int64_t v) { set_long(cell, v); }
inline void set_number(vstack& cell, double v) { set_double(cell, v); }

// top := top + c in its own type (int, long, double); other types are unchanged.
inline void add_constant_to(vstack& cell, int32_t c) {
  if (cell.type == TYPE_INT) cell.ival = wrap_add(cell.ival, c);
  else if (cell.type == TYPE_LONG) cell.lval = wrap_add<int64_t>(cell.lval, c);
  else if (cell.type == TYPE_DOUBLE) cell.dval += c;
}

// ---- Comparison of numeric cells.

[[gnu::always_inline]] inline bool is_numeric_kind(var_types t) { return tag_in(t, kNumericKinds); }

// Dates and timestamps: arithmetic on them must stay within the calendar's range, which
// the arithmetic handlers check; the fast paths take only the other numeric kinds.
inline constexpr uint32_t kCalendarKinds = (1u << TYPE_DATE) | (1u << TYPE_TIMESTAMP);
[[gnu::always_inline]] inline bool is_plain_number_kind(var_types t) {
  return tag_in(t, kNumericKinds & ~kCalendarKinds);
}

enum class Order { kLess, kEqual, kGreater, kUnordered, kIncomparable };

static_assert(static_cast<int>(Order::kLess) == 0 && static_cast<int>(Order::kEqual) == 1 &&
                  static_cast<int>(Order::kGreater) == 2,
              "orders counted from less");

// The order of two numbers of one type as a comparison takes them, the one order of
// numbers for every layer: doubles of which either is NaN are unordered (-0.0 and 0.0
// are equal), any other pair less, equal or greater. Computed without a branch, so that
// a run of compares whose outcomes vary costs no mispredicted jumps; a loop's head,
// whose test gives the same outcome turn after turn, orders ints with branches, which
// take fewer instructions (BRANCHLESS false).
template <class T, bool BRANCHLESS = true>
[[gnu::always_inline]] inline Order number_order(T left, T right) {
  if constexpr (!BRANCHLESS && std::is_same_v<T, int32_t>) {
    if (left < right) return Order::kLess;
    if (right < left) return Order::kGreater;
    return Order::kEqual;
  }
  const int order = static_cast<int>(left > right) - static_cast<int>(left < right) + 1;
  if constexpr (std::is_floating_point_v<T>) {
    const bool unordered = left != left || right != right;  // NaN
    return static_cast<Order>(unordered ? static_cast<int>(Order::kUnordered) : order);
  }
  return static_cast<Order>(order);
}

// Whether `accepted` (bits 1 << Order, as kAcceptedOrders holds them) holds `order`.
[[gnu::always_inline]] inline bool accepts(int accepted, Order order) {
  return ((accepted >> static_cast<int>(order)) & 1) != 0;
}

// The numeric value of a cell as a double; a non-numeric cell gives its double field.
inline double numeric_double(const vstack& cell) {
  if (is_int32_kind(cell.type)) return cell.ival;
  if (is_int64_kind(cell.type)) return static_cast<double>(cell.lval);
  return cell.dval;
}

// Compares second with a numeric top by value (second may be of any tag: it is read
// by the top's kind when it is not numeric itself).
inline Order numeric_order(const vstack& second, const vstack& top) {
  if (top.type == TYPE_DOUBLE || second.type == TYPE_DOUBLE) {
    return number_order(numeric_double(second), numeric_double(top));
  }
  const int64_t right = is_int32_kind(top.type) ? top.ival : top.lval;
  int64_t left = 0;
  if (is_int32_kind(second.type))
    left = second.ival;
  else if (is_int64_kind(second.type))
    left = second.lval;
  else
    left = is_int32_kind(top.type) ? second.ival : second.lval;
  return number_order(left, right);
}

// Truth of a numeric cell (text cells are judged by the handlers).
inline bool numeric_truth(const vstack& cell) {
  if (is_int32_kind(cell.type)) return cell.ival != 0;
  if (is_int64_kind(cell.type)) return cell.lval != 0;
  return cell.dval != 0.0;
}
