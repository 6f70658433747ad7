// Type words used as conversion functions: int(x), long(x), float(x), double(x),
// string(x [, format]), date(...), time(...), timestamp(...), json(...), xml(...)
// and jsonarray(...). The conversion is chosen from a table by the value's type and
// the target; dates, times and timestamps can also be built from their parts.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/builtins.h"
#include "compiler/builtins_catalogue.h"
#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/type_stack.h"
#include "compiler/word_tables.h"

namespace {

// Arguments compiled at most.
constexpr int kMaxConverterArguments = 101;
constexpr int kMaxValuePairs = 1000;

// Targets of the conversion table, in column order.
enum Target : int { kToInt, kToLong, kToDouble, kToString, kToDate, kToTime, kToTimestamp, kTargets };

// The value type of each target, in column order.
constexpr std::array<int, kTargets> kTargetTypes = {TYPE_INT,  TYPE_LONG, TYPE_DOUBLE,
                                                    TYPE_STRING, TYPE_DATE, TYPE_TIME,
                                                    TYPE_TIMESTAMP};

struct TargetWord {
  Target target;
  int type;
};

// What a cell of the table does.
enum class Failure : std::uint8_t {
  None,
  DateToTime,     // "Type converter from date to time not defined ?"
  TimeToDate,     // "Type converter from time to date not defined ?"
  XmlWithFormat,  // too many parameters to stringify XML
  JsonWithFormat, // too many parameters to stringify JSON
  WrongType,      // the value's type cannot be converted
};

constexpr int kNone = -1;

struct Conversion {
  std::array<int, 2> steps = {kNone, kNone}; // one or two instructions, in order
  int with_format = kNone;                    // instead, when a format follows the value
  Failure failure = Failure::None;
};

constexpr Conversion emit(mnemoinic first) { return {{op(first), kNone}}; }
constexpr Conversion emit(mnemoinic first, mnemoinic second) { return {{op(first), op(second)}}; }
constexpr Conversion emitOrFormat(mnemoinic plain, mnemoinic format) {
  return {{op(plain), kNone}, op(format)};
}
constexpr Conversion nothing() { return {}; }
constexpr Conversion fail(Failure failure) { return {{kNone, kNone}, kNone, failure}; }

using Row = std::array<Conversion, kTargets>;
using M = mnemoinic;

// Columns: int, long, double, string, date, time, timestamp.
constexpr Row kFromInt = {nothing(), emit(M::I2L), emit(M::I2F), emit(M::I2A), emit(M::DAYSD),
                          emit(M::SECT), emit(M::I2L)};
constexpr Row kFromLong = {emit(M::L2I), nothing(), emit(M::L2F), emit(M::L2A), emit(M::DAYSD),
                           emit(M::SECT), nothing()};
constexpr Row kFromString = {emit(M::A2I), emit(M::A2L), emit(M::A2F), nothing(),
                             emitOrFormat(M::A2D, M::AF2D), emit(M::A2T),
                             emitOrFormat(M::A2TS, M::AF2TS)};
constexpr Row kFromBool = {emit(M::B2I), emit(M::B2L), emit(M::B2F), emit(M::B2A), emit(M::DAYSD),
                           emit(M::I2A, M::A2T), emit(M::I2L)};
constexpr Row kFromDouble = {emit(M::F2I), emit(M::F2L), nothing(), emit(M::F2A),
                             emit(M::F2L, M::DAYSD), emit(M::F2L, M::SECT), emit(M::F2L)};
constexpr Row kFromDate = {emit(M::D2I), emit(M::D2L), emit(M::D2L, M::L2F),
                           emitOrFormat(M::D2A, M::D2AF), nothing(), fail(Failure::DateToTime),
                           nothing()};
constexpr Row kFromTime = {emit(M::T2I), emit(M::T2L), emit(M::T2L, M::L2F),
                           emitOrFormat(M::T2A, M::T2AF), fail(Failure::TimeToDate), nothing(),
                           nothing()};
constexpr Row kFromTimestamp = {emit(M::TS2I), emit(M::TS2L), emit(M::TS2L, M::L2F),
                                emitOrFormat(M::TS2A, M::TS2AF), emit(M::TS2A, M::A2D),
                                emit(M::SECT), nothing()};
constexpr Row kFromXml = {emit(M::A2I), emit(M::A2L), emit(M::A2F),
                          {{op(M::XML2STRING), kNone}, kNone, Failure::XmlWithFormat},
                          emitOrFormat(M::A2D, M::AF2D), emit(M::A2T),
                          emitOrFormat(M::A2TS, M::AF2TS)};
constexpr Row kFromJson = {emit(M::A2I), emit(M::A2L), emit(M::A2F),
                           {{op(M::JSON2STRING), kNone}, kNone, Failure::JsonWithFormat},
                           emitOrFormat(M::A2D, M::AF2D), emit(M::A2T),
                           emitOrFormat(M::A2TS, M::AF2TS)};
constexpr Row kCannot = {fail(Failure::WrongType), fail(Failure::WrongType),
                         fail(Failure::WrongType), fail(Failure::WrongType),
                         fail(Failure::WrongType), fail(Failure::WrongType),
                         fail(Failure::WrongType)};

const Row& conversionsFrom(int type) {
  switch (type) {
  case TYPE_INT:
    return kFromInt;
  case TYPE_LONG:
    return kFromLong;
  case TYPE_STRING:
    return kFromString;
  case TYPE_BOOL:
    return kFromBool;
  case TYPE_DOUBLE:
    return kFromDouble;
  case TYPE_DATE:
    return kFromDate;
  case TYPE_TIME:
    return kFromTime;
  case TYPE_TIMESTAMP:
    return kFromTimestamp;
  case TYPE_XML:
  case TYPE_XMLREF:
    return kFromXml;
  case TYPE_JSON:
  case TYPE_JSONREF:
    return kFromJson;
  default:
    return kCannot;
  }
}

// Compiles the argument list; at most 101 arguments.
void collect(BuiltinCall& call) {
  const int sp_before = compiler::sp;
  if (next_token_ref() == "(")
    call.at = next_token();
  for (;;) {
    doEvaluate();
    ++call.n;
    const toc& end = current_token();
    if (end == ")")
      break;
    if (end != ",") {
      show_error(end, "'" + end.text + "' Wrong termination of calculation in parameter list",
                 kFatal);
      break;
    }
    if (call.n >= kMaxConverterArguments)
      break;
  }
  call.types_on_stack = compiler::sp > sp_before ? compiler::sp - sp_before : 0;
}

void checkTypeConverterCount(const BuiltinCall& call, const std::optional<TargetWord>& target) {
  const std::string& name = call.name;
  if (!target) {
    if (name == "json" || name == "xml" || name == "jsonarray") {
      checkRequiredNoPar(call.at, name, 1, kMaxValuePairs, call.n);
      if (name != "jsonarray" && call.n > 1 && call.n % 2 != 0)
        show_error(call.at,
                   "'" + call.at.text + "' uneven number of parameters to JSON valuepair list",
                   kFatal);
    } else {
      checkRequiredNoPar(call.at, name, 1, call.n);
    }
    return;
  }
  switch (target->target) {
  case kToString:
    return checkRequiredNoPar(call.at, name, 1, 2, call.n);
  case kToDate:
  case kToTime:
    return checkRequiredNoPar(call.at, name, 1, 3, call.n);
  case kToTimestamp:
    if (call.n <= 4)
      return checkRequiredNoPar(call.at, name, 1, 2, call.n);
    return checkRequiredNoPar(call.at, name, 5, 6, call.n);
  default:
    return checkRequiredNoPar(call.at, name, 1, call.n);
  }
}

bool allInt(const BuiltinCall& call) {
  for (int i = 0; i < call.n; ++i)
    if (argumentType(call, i) != TYPE_INT)
      return false;
  return true;
}

// date(month, day, year), time(hour, minute, second), timestamp(month, day, year,
// hour, minute [, second]): MAKEDATE with the number of parts and the target type.
void fromParts(const BuiltinCall& call, const TargetWord& target) {
  bool parts_fit = allInt(call);
  std::string expected = "month, day, year as int";
  const char* comment = "MDY to DATE";
  if (target.target == kToTime) {
    const int first = argumentType(call, 0);
    parts_fit = first == TYPE_INT || first == TYPE_LONG;
    expected = "hour, minute, second as int";
    comment = "HMS to DATE";
  } else if (target.target == kToTimestamp) {
    expected = "month, day, year, hour, minute, seconds as int";
    comment = "MDYHHMMSS to TIMESTAMP";
  }
  popArguments(call);
  pushtype(target.type);
  if (!parts_fit) {
    show_error(call.at, "'" + call.name + "' with wrong datatypes: should be: " + expected, kFatal);
    return;
  }
  addMnemonics(mnemoinic::MAKEDATE, 2, call.n, target.type);
  addComment(comment);
}

void reportFailure(const BuiltinCall& call, Failure failure, int type) {
  switch (failure) {
  case Failure::None:
    return;
  case Failure::DateToTime:
    return show_error(call.at, "Type converter from date to time not defined ?", kFatal);
  case Failure::TimeToDate:
    return show_error(call.at, "Type converter from time to date not defined ?", kFatal);
  case Failure::XmlWithFormat:
    return show_error(call.at,
                      "'" + call.name + "' Too many parameters to Stringify XML function (STRING)",
                      kFatal);
  case Failure::JsonWithFormat:
    return show_error(call.at,
                      "'" + call.name + "' Too many parameters to Stringify JSON function (STRING)",
                      kFatal);
  case Failure::WrongType:
    return show_error(call.at, "'" + call.name + "' with wrong datatypes: " + stringFromType(type),
                      kFatal);
  }
}

// int(x) ... timestamp(x [, format]): the value is the first argument; a second one
// is a format where the table has a format form.
void convertValue(const BuiltinCall& call, const TargetWord& target) {
  // Targets without a format form convert the last value (a count error has been
  // reported for more than one); the others the first, with the format after it.
  const bool numeric_target =
      target.target == kToInt || target.target == kToLong || target.target == kToDouble;
  const int value = argumentType(call, numeric_target ? call.n - 1 : 0);
  const int second = call.n >= 2 ? argumentType(call, 1) : TYPE_UNDEFINED;
  popArguments(call);
  pushtype(target.type);
  if (call.n == 0)
    return;
  // A date and a time make a timestamp, in either order.
  if (target.target == kToTimestamp && call.n == 2 &&
      ((value == TYPE_DATE && second == TYPE_TIME) || (value == TYPE_TIME && second == TYPE_DATE))) {
    addMnemonics(mnemoinic::ADD_LL, 0);
    return;
  }
  const Conversion& conversion = conversionsFrom(value)[target.target];
  const bool with_format = call.n >= 2 && !numeric_target;
  if (conversion.failure == Failure::WrongType ||
      conversion.failure == Failure::DateToTime || conversion.failure == Failure::TimeToDate)
    return reportFailure(call, conversion.failure, value);
  if (with_format) {
    if (conversion.failure != Failure::None)
      return reportFailure(call, conversion.failure, value);
    if (conversion.with_format == kNone) {
      // The second value would stay on the operand stack unused.
      show_error(call.at, "'" + call.name + "' takes no format for a value of type " +
                              stringFromType(value), kFatal);
      return;
    }
    addMnemonics(conversion.with_format, 0);
    return;
  }
  for (int step : conversion.steps)
    if (step != kNone)
      addMnemonics(step, 0);
}

// The column of a converter type word whose type the table converts to; none for json,
// xml and any other word.
std::optional<TargetWord> findTarget(std::string_view name) {
  const TypeWord* word = findTypeWord(name);
  if (word == nullptr || !word->converter)
    return std::nullopt;
  for (int target = 0; target < kTargets; ++target)
    if (kTargetTypes[static_cast<std::size_t>(target)] == word->type)
      return TargetWord{static_cast<Target>(target), word->type};
  return std::nullopt;
}

} // namespace

void iTypeConverters(const toc& word) {
  BuiltinCall call;
  call.name = word.text;
  call.at = this_token();
  collect(call);
  const std::optional<TargetWord> target = findTarget(call.name);
  checkTypeConverterCount(call, target);
  if (target) {
    const bool parts = (call.n == 3 && (target->target == kToDate || target->target == kToTime)) ||
                       (call.n >= 5 && target->target == kToTimestamp);
    return parts ? fromParts(call, *target) : convertValue(call, *target);
  }
  if (call.name == "json" || call.name == "jsonarray") {
    popArguments(call);
    pushtype(TYPE_JSON);
    if (call.name == "json")
      addMnemonics(mnemoinic::CONVERT2JSON, 1, call.n);
    else
      addMnemonics(mnemoinic::CONVERT2JSON, 2, call.n, 1);
    return;
  }
  if (call.name == "xml") {
    popArguments(call);
    pushtype(TYPE_XML);
    addMnemonics(mnemoinic::CONVERT2XML, 1, call.n);
    return;
  }
  popArguments(call);
  show_error(call.at, "Type converter not defined - misspelled ?", kFatal);
}
