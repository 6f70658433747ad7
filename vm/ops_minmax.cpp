// MIN and MAX over the n top cells (ZYL_Runtime::Min_ / Max_).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "vm/instruction_handlers.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"

using H = InstructionHandlers;

namespace {

// An array element read as a double; nullopt when it is not readable (a text that
// does not start with a number, overflows or reads as NaN, or a non-numeric type).
std::optional<double> element_double(const vstack& cell) {
  if (is_int32_kind(cell.type)) return cell.ival;
  if (is_int64_kind(cell.type)) return static_cast<double>(cell.lval);
  if (cell.type == TYPE_DOUBLE) return cell.dval;
  if (cell.type != TYPE_STRING) return std::nullopt;
  const char* start = cell.text.c_str();
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would reject a good
  // number. Text after the number is ignored: "12abc" reads as 12.
  errno = 0;
  const double value = std::strtod(start, &end);
  if (end == start || errno == ERANGE || std::isnan(value)) return std::nullopt;
  return value;
}

bool is_double_source(var_types t) {
  return t == TYPE_INT || t == TYPE_LONG || t == TYPE_STRING || t == TYPE_DOUBLE || t == TYPE_DATE ||
         t == TYPE_TIME || t == TYPE_TIMESTAMP;
}

// Names and texts that differ between MIN and MAX.
struct Extreme {
  bool is_min;
  const char* type_error;
  const char* range_error;
  template <class T>
  bool better(T candidate, T current) const {
    // The comparison is strict, so equal values keep the earlier one and a NaN candidate never
    // wins.
    return is_min ? candidate < current : candidate > current;
  }
};

constexpr Extreme kMin{true, "Unknown type expected in Min_", "Min_ array parameter range error"};
constexpr Extreme kMax{false, "Unknown type expected in Max_", "Max_ array parameter range error"};

template <class T, class Read>
T integer_extreme(ZYL_Runtime& rt, int n, const Extreme& e, Read read) {
  // Starts from the value that loses to all others, which is also the result when n is 0. For MIN
  // over 3, 7, 5 the top is read first and best goes 5, 5, 3.
  T best = e.is_min ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
  for (int k = 0; k < n; ++k) {
    const T value = read(rt.sp);
    rt.pop(1);
    if (e.better(value, best)) best = value;
  }
  return best;
}

double double_extreme(ZYL_Runtime& rt, int n, const Extreme& e) {
  // Stands in for an unreadable array element and is worse than the starting value, so it never
  // wins: MAX over an array of "x" and 3 gives 3.
  const double unreadable = e.is_min ? std::numeric_limits<double>::infinity()
                                     : -std::numeric_limits<double>::infinity();
  // lowest() is needed for MAX, since min() of a double is the smallest positive normal value and
  // would beat negative numbers.
  double best = e.is_min ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
  auto consider = [&](double value) {
    if (e.better(value, best)) best = value;
  };
  for (int k = 0; k < n; ++k) {
    const vstack& cell = rt.top();
    if (cell.type == TYPE_ARRAY) {
      if (cell.ival < 0 || cell.ival >= static_cast<int32_t>(rt.user_arrays.size()))
        throw std::runtime_error(e.range_error);
      for (const arr_cell& element : rt.user_arrays[static_cast<size_t>(cell.ival)].cells())
        consider(element_double(element.value).value_or(unreadable));
    } else if (is_double_source(cell.type)) {
      consider(rt.getfloatfromstack(rt.sp));
    }
    // A cell that is neither an array nor a double source is removed without affecting the result.
    rt.pop(1);
  }
  return best;
}

// Replaces the n top cells by one cell of type t holding the extreme.
void extreme(ZYL_Runtime& rt, int n, int t, const Extreme& e) {
  // The type is checked before the first pop, so a refused type leaves the stack untouched.
  if (t != TYPE_INT && t != TYPE_LONG && t != TYPE_DOUBLE) throw std::runtime_error(e.type_error);
  rt.__stackcheck(n, rt.pc);
  vstack result;
  result.type = static_cast<var_types>(t);
  if (t == TYPE_INT)
    result.ival = integer_extreme<int32_t>(rt, n, e, [&rt](int i) { return rt.getintfromstack(i); });
  else if (t == TYPE_LONG)
    result.lval = integer_extreme<int64_t>(rt, n, e, [&rt](int i) { return rt.getlongfromstack(i); });
  else
    result.dval = double_extreme(rt, n, e);
  // The helpers have removed all n cells by now, so this push leaves one cell in their place.
  rt.push(result);
}

}  // namespace

void ZYL_Runtime::Min_(int n, int t) { extreme(*this, n, t, kMin); }
void ZYL_Runtime::Max_(int n, int t) { extreme(*this, n, t, kMax); }

// The first operand is the cell count, the second the result type, which also decides how the
// cells are read.
void H::op_MIN(R& rt, int) { rt.Min_(rt.operand(1), rt.operand(2)); }
void H::op_MAX(R& rt, int) { rt.Max_(rt.operand(1), rt.operand(2)); }
