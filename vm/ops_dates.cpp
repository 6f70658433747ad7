// Date, time and timestamp instructions: printing, parsing, day arithmetic, NOW,
// literals and MAKEDATE. Values are seconds in the cell's 64-bit field; the date
// library does the calendar work with the process-wide date format.
#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "library/date_time.h"
#include "packages/package_state.h"
#include "vm/handlers_text.h"
#include "vm/instruction_kernels.h"
#include "vm/numeric_cells.h"
#include "vm/ops_text_support.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

using H = TextHandlers;
using text_ops::set_result_seconds;
using text_ops::text_at;

namespace {

// The seconds of the cell at index i read as a value of kind t (by the cell's tag).
int64_t seconds_at(ZYL_Runtime& rt, int i, var_types t) { return rt.getdatetimefromstack(i, t); }

// A day count or offset: an int's 32-bit value, else the value read as a long.
int64_t count_at(ZYL_Runtime& rt, int i) {
  int64_t days = 0;
  return kernels::day_count_of(rt.stack[static_cast<size_t>(i)], days) ? days : rt.getlongfromstack(i);
}

// value of kind t, format -> `format(value, format)`'s text.
template <class Format>
void format_with(ZYL_Runtime& rt, var_types t, Format format) {
  rt.__stackcheck(2, rt.pc);
  std::string hold;
  const int64_t value = seconds_at(rt, rt.sp - 1, t);
  rt.set_result_text(2, format(value, text_at(rt, rt.sp, hold)));
}

// text, format -> a value of kind t (-1 when the text does not parse).
void parse_with(ZYL_Runtime& rt, var_types t) {
  rt.__stackcheck(2, rt.pc);
  set_result_seconds(rt, 2, t, text_ops::apply_to_two_texts(rt, zyl::to_time_t));
}

}  // namespace

// D2A, T2A, TS2A: value -> its text in the default form.
void H::op_D2A(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, zyl::format_date(seconds_at(rt, rt.sp, TYPE_DATE), std_date_format));
}

void H::op_T2A(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, zyl::format_time(seconds_at(rt, rt.sp, TYPE_TIME)));
}

void H::op_TS2A(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, zyl::format_timestamp(seconds_at(rt, rt.sp, TYPE_TIMESTAMP), std_date_format));
}

// D2AF, T2AF, TS2AF: value, format -> text.
void H::op_D2AF(R& rt, int) { format_with(rt, TYPE_DATE, zyl::format_date_with); }

void H::op_T2AF(R& rt, int) { format_with(rt, TYPE_TIME, zyl::format_time_with); }

void H::op_TS2AF(R& rt, int) { format_with(rt, TYPE_TIMESTAMP, zyl::format_timestamp_with); }

// A2D, A2T, A2TS: text -> date, time, timestamp (-1 for a date or timestamp that
// does not parse).
void H::op_A2D(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  std::string hold;
  set_result_seconds(rt, 1, TYPE_DATE, zyl::parse_date(text_at(rt, rt.sp, hold), std_date_format));
}

void H::op_A2T(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  std::string hold;
  set_result_seconds(rt, 1, TYPE_TIME, zyl::time_to_seconds(text_at(rt, rt.sp, hold), "%H:%M:%S"));
}

void H::op_A2TS(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  std::string hold;
  set_result_seconds(rt, 1, TYPE_TIMESTAMP,
                     zyl::parse_timestamp(text_at(rt, rt.sp, hold), std_date_format));
}

// AF2D, AF2TS: text, format -> date, timestamp (-1 when it does not parse).
void H::op_AF2D(R& rt, int) { parse_with(rt, TYPE_DATE); }

void H::op_AF2TS(R& rt, int) { parse_with(rt, TYPE_TIMESTAMP); }

// ADDD: date, days -> the date moved by whole days; a date, time or timestamp keeps
// its type, any other value becomes a date.
void H::op_ADDD(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const int64_t days = count_at(rt, rt.sp);
  const var_types kind = rt.second().type;
  const var_types result = kernels::moves_by_days(kind) ? kind : TYPE_DATE;
  const int64_t value = zyl::add_days(seconds_at(rt, rt.sp - 1, result), days);
  set_result_seconds(rt, 2, result, value);
}

// DATED: date or timestamp -> long day number; TIMS: timestamp -> long time of day.
void H::op_DATED(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  set_result_seconds(rt, 1, TYPE_LONG, zyl::day_number(rt.getlongfromstack(rt.sp)));
}

void H::op_TIMS(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  set_result_seconds(rt, 1, TYPE_LONG, zyl::time_of_day(rt.getlongfromstack(rt.sp)));
}

// DAYSD: day number -> date; SECT: seconds -> time.
void H::op_DAYSD(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  set_result_seconds(rt, 1, TYPE_DATE, zyl::date_from_day_number(count_at(rt, rt.sp)));
}

void H::op_SECT(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  set_result_seconds(rt, 1, TYPE_TIME, count_at(rt, rt.sp));
}

// NOW [1]: with the operand word, the hours offset on top (a double or an int; any
// other value adds nothing) is replaced by the UTC time plus the offset ("Date out of
// range" beyond years 1 to 9999); without,
// the local wall-clock time read as UTC is pushed.
void H::op_NOW(R& rt, int operand_count) {
  if (operand_count > 0 && rt.operand(1) > 0) {
    rt.__stackcheck(1, rt.pc);
    const vstack& hours = rt.top();
    int64_t offset = 0;
    if (hours.type == TYPE_DOUBLE) offset = zyl::now_offset_seconds(hours.dval);
    if (hours.type == TYPE_INT) offset = zyl::now_offset_seconds(hours.ival);
    set_result_seconds(rt, 1, TYPE_TIMESTAMP, zyl::checked_date_seconds(zyl::current_time_seconds() + offset));
    return;
  }
  set_result_seconds(rt, 0, TYPE_TIMESTAMP,
                     zyl::current_time_seconds() + zyl::system_utc_offset_seconds());
}

// LDDATETIME index, type: pushes the date, time or timestamp literal held as decimal
// text at `index` of the number pool.
void H::op_LDDATETIME(R& rt, int operand_count) {
  if (operand_count < 2) throw std::invalid_argument("LDDATETIME needs a pool index and a type");
  const int index = rt.operand(1);
  const int type = rt.operand(2);
  if (type != TYPE_DATE && type != TYPE_TIME && type != TYPE_TIMESTAMP)
    throw std::invalid_argument("LDDATETIME with a type that is no date, time or timestamp: " +
                                std::to_string(type));
  const std::vector<std::string>& pool = rt.package->number_literals;
  ZYL_Runtime::__arrcheck(pool, index, rt.pc);
  const int64_t value = zyl::parse_datetime_literal(pool[static_cast<size_t>(index)]);
  set_result_seconds(rt, 0, static_cast<var_types>(type), value);
}

// MAKEDATE n, type: n integers (the deepest first) -> a date, time or timestamp.
void H::op_MAKEDATE(R& rt, int operand_count) {
  if (operand_count < 2) throw std::invalid_argument("MAKEDATE needs a count and a target type");
  const int count = rt.operand(1) < 0 ? 0 : rt.operand(1);
  const int type = rt.operand(2);
  rt.__stackcheck(count, rt.pc);
  std::array<int32_t, 6> fixed{};
  std::vector<int32_t> many;
  int32_t* values = fixed.data();
  if (static_cast<size_t>(count) > fixed.size()) {
    many.resize(static_cast<size_t>(count));
    values = many.data();
  }
  const int deepest = rt.sp - count + 1;
  for (int k = 0; k < count; ++k) values[k] = rt.getintfromstack(deepest + k);
  const int64_t seconds =
      zyl::make_date_time(std::span<const int32_t>(values, static_cast<size_t>(count)), type);
  set_result_seconds(rt, count, static_cast<var_types>(type), seconds);
}
