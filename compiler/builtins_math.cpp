// Built-ins that compute with numbers: minimum and maximum, roots, logarithms,
// trigonometry, factorial, remainder and rounding.
#include "compiler/builtins_catalogue.h"

#include "compiler/emitter.h"
#include "compiler/type_stack.h"

namespace {

// min_ and max_: any number of arguments of any type, nothing reported. The result
// is int, long when a long or a date type is among ints, double for any other type.
void minMax(const BuiltinCall& call, const BuiltinRow& row) {
  // The result type only ever widens, from int to long to double. An empty call keeps int.
  int result = TYPE_INT;
  for (int i = call.n - 1; i >= 0; --i) {
    int type = argumentType(call, i);
    // Dates and times count as long: an int with a date gives long, and an int, a date and a
    // string give double.
    if (type == TYPE_DATE || type == TYPE_TIME || type == TYPE_TIMESTAMP)
      type = TYPE_LONG;
    // Once the result is double it stays so, since the other branch raises only an int result.
    if (type != TYPE_INT && type != TYPE_LONG)
      result = TYPE_DOUBLE;
    else if (result == TYPE_INT && type == TYPE_LONG)
      result = TYPE_LONG;
  }
  // The loop above needs the argument types, so they are popped only after it.
  popArguments(call);
  pushtype(result);
  // The two operand words are the argument count and the computed result type, written here
  // directly instead of through the row's placeholders.
  addMnemonics(row.opcode, 2, call.n, result);
  addComment(std::string(row.comment) + " n=" + std::to_string(call.n) + " -> " +
             stringFromType(result));
}

constexpr std::string_view kWrongType = "' with wrong datatype, ";

// One numeric argument, checked inline.
constexpr BuiltinRow unary(std::string_view name, int result, mnemoinic instruction,
                           std::string_view comment) {
  // Starts from the default row. With CountRule::Exact, min_args is the exact count, so max_args
  // is left alone.
  BuiltinRow row;
  row.name = name;
  row.count = CountRule::Exact;
  row.min_args = 1;
  row.check = CheckStyle::InlineEach;
  row.accepts[0] = kNumeric;
  row.phrase = kWrongType;
  row.result = result;
  row.opcode = op(instruction);
  row.comment = comment;
  return row;
}

// Two numeric arguments.
constexpr BuiltinRow binary(std::string_view name, CheckStyle check, int result,
                            mnemoinic instruction, std::string_view comment) {
  // Reuses the one-argument row and then overrides the count, the check style and the second
  // accepted type. The first argument stays numeric from unary.
  BuiltinRow row = unary(name, result, instruction, comment);
  row.min_args = 2;
  row.check = check;
  row.accepts[1] = kNumeric;
  return row;
}

constexpr BuiltinRow minMaxRow(std::string_view name, mnemoinic instruction,
                               std::string_view comment) {
  // Sets no count rule, check or result type, because the handler accepts any arguments and works
  // out the result itself.
  BuiltinRow row;
  row.name = name;
  row.opcode = op(instruction);
  row.operand_count = 2;
  row.operands = {kOperandArgCount, kOperandResultType, 0};
  row.comment = comment; // completed by the handler
  row.handler = &minMax;
  return row;
}

// abs and floor carry kResultOfFirstArgument, so an int argument gives an int and a double gives a
// double. The other rows built by unary and binary have a fixed result type: sqrt of an int is a
// double.
constexpr BuiltinRow kRows[] = {
    minMaxRow("min_", mnemoinic::MIN, "MIN"),
    minMaxRow("max_", mnemoinic::MAX, "MAX"),
    unary("sqrt", TYPE_DOUBLE, mnemoinic::SQRT, "SQRT"),
    unary("abs", kResultOfFirstArgument, mnemoinic::ABS, "ABS"),
    unary("log10", TYPE_DOUBLE, mnemoinic::LOG, "LOG10"),
    unary("logln", TYPE_DOUBLE, mnemoinic::LN, "logLN"),
    unary("sin", TYPE_DOUBLE, mnemoinic::SIN, "SIN"),
    unary("cos", TYPE_DOUBLE, mnemoinic::COS, "COS"),
    unary("tan", TYPE_DOUBLE, mnemoinic::TAN, "TAN"),
    unary("asin", TYPE_DOUBLE, mnemoinic::aSin, "aSIN"),
    unary("acos", TYPE_DOUBLE, mnemoinic::aCos, "aCOS"),
    unary("atan", TYPE_DOUBLE, mnemoinic::aTan, "aTAN"),
    binary("atan2", CheckStyle::InlineEach, TYPE_DOUBLE, mnemoinic::ATAN2, "aTan2"),
    unary("fact", TYPE_LONG, mnemoinic::FACT, "FACT"),
    binary("mod", CheckStyle::InlineFirst, TYPE_INT, mnemoinic::MOD, "MOD"),
    binary("round", CheckStyle::InlineFirst, TYPE_DOUBLE, mnemoinic::ROUND, "ROUND p2 p1"),
    unary("floor", kResultOfFirstArgument, mnemoinic::FLOOR, "FLOOR"),
};

} // namespace

std::span<const BuiltinRow> mathBuiltins() { return kRows; }
