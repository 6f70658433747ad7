// Binary operators and operand promotion.
#include "compiler/expressions.h"

#include <array>
#include <string_view>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/type_stack.h"

using namespace compiler;

namespace {

// The family instruction for two numeric operand types.
void emitArithmetic(mnemoinic family_first, int left, int right) {
  // Takes the family's first member, the int-int form, and lets the two types select the right
  // one. Only code is emitted; the result type is up to the caller.
  addMnemonics(arithmeticOpcode(family_first, left, right), 0);
}

bool isNumeric(int type) { return isnumeric_type(type); }

std::string typePair(int left, int right) {
  return stringFromType(left) + ", " + stringFromType(right);
}

// Conversion of a value to text for concatenation.
struct TextConversion {
  // One row serves both sides of "+": convertBelowTop applies the conversion to the left operand,
  // and convertForConcatenation emits op.op() for the right one on top.
  int type;
  InPlaceConversion op;  // of the left operand, below the top
};
constexpr TextConversion kConcatenationConversions[] = {
    {TYPE_INT, mnemoinic::I2A},  {TYPE_LONG, mnemoinic::L2A}, {TYPE_DOUBLE, mnemoinic::F2A},
    {TYPE_DATE, mnemoinic::D2A}, {TYPE_TIME, mnemoinic::T2A},
};

// A null result means that the type has no implicit text form. Bool and timestamp, for instance,
// have no row, so joining them to a string is reported as an error.
const TextConversion* concatenationConversion(int type) {
  for (const TextConversion& row : kConcatenationConversions)
    if (row.type == type)
      return &row;
  return nullptr;
}

// The long-arithmetic instruction for adding or subtracting a numeric right operand
// to a value in seconds; a double result is truncated back with F2L.
void emitSecondsArithmetic(mnemoinic int_form, int right) {
  // int_form already stands for a long left operand, so the left type is passed as TYPE_INT to add
  // no further step and only the right type selects. With an int on the right, ADD_LI stays
  // ADD_LI.
  addMnemonics(arithmeticOpcode(int_form, TYPE_INT, right), 0);
  if (right == TYPE_DOUBLE)
    addMnemonics(mnemoinic::F2L, 0);
}

// The lower operand (a time) to seconds: POP 1, TIMS, PUSH 1.
void lowerTimeToSeconds() {
  convertBelowTop(mnemoinic::TIMS, "POP to convert time to seconds", "Move SP back to second parameter");
}

// Converts both operands with `op`: the lower one between POP 1 and PUSH 1.
void convertBoth(InPlaceConversion op) {
  // The operands keep their order, which the subtraction emitted after this call depends on.
  convertBelowTop(op);
  addMnemonics(op.op(), 0);
}

// Code that turned a time into seconds and yields a time again must end with this; otherwise the
// value would be seconds under the type TYPE_TIME.
void backToTime() {
  addMnemonics(mnemoinic::SECT, 0);
  addComment("Convert back to time");
}

const std::string kCannotConcatenate = "Cannot concatenate string with this type, do explicit typing: ";

// "+" with a text on either side; false when neither side is a text.
bool concatenate(const toc& op, int left, int right, int& result) {
  // Returning true means the "+" is settled, even when an error was reported, so addDateTime does
  // not report the same pair again. `result` is set on each such path.
  if (left == TYPE_STRING) {
    result = TYPE_STRING;
    if (!convertForConcatenation(op, right))
      return true;
    addMnemonics(mnemoinic::CONC, 0);
    return true;
  }
  if (right != TYPE_STRING)
    return false;
  // Only the right side is a text here, so the left value has to be converted underneath it: 5 +
  // "a" emits I2A below the top, then CONC.
  const TextConversion* conversion = concatenationConversion(left);
  if (conversion == nullptr) {
    show_error(op, kCannotConcatenate, kFatal);
    result = left;
    return true;
  }
  convertBelowTop(conversion->op);
  addMnemonics(mnemoinic::CONC, 0);
  result = TYPE_STRING;
  return true;
}

// "+" of dates, times and timestamps with numbers or each other.
int addDateTime(const toc& op, int left, int right) {
  // A timestamp is already held in seconds, so the number is added without converting it first.
  if (left == TYPE_TIMESTAMP && isNumeric(right)) {
    emitSecondsArithmetic(mnemoinic::ADD_LI, right);
    return TYPE_TIMESTAMP;
  }
  if (left == TYPE_TIME && isNumeric(right)) {
    lowerTimeToSeconds();
    emitSecondsArithmetic(mnemoinic::ADD_LI, right);
    backToTime();
    return TYPE_TIME;
  }
  // Same sum as date + time further down. The time must become a long in either order, but here it
  // lies below the date, so T2L is applied under the top.
  if (left == TYPE_TIME && right == TYPE_DATE) {
    convertBelowTop(mnemoinic::T2L);
    addMnemonics(mnemoinic::ADD_LL, 0);
    return TYPE_TIMESTAMP;
  }
  if (left == TYPE_TIME && right == TYPE_TIME) {
    lowerTimeToSeconds();
    addMnemonics(mnemoinic::TIMS, 0);
    addMnemonics(mnemoinic::ADD_LL, 0);
    backToTime();
    return TYPE_TIME;
  }
  if (left == TYPE_DATE && isNumeric(right)) {
    addMnemonics(mnemoinic::ADDD, 0);
    return TYPE_DATE;
  }
  if (left == TYPE_DATE && right == TYPE_TIME) {
    addMnemonics(mnemoinic::T2L, 0);
    addMnemonics(mnemoinic::ADD_LL, 0);
    return TYPE_TIMESTAMP;
  }
  // Returning the left type lets doCalc push one type for the failed operation, so the type stack
  // keeps its depth.
  show_error(op, "Cannot add or concatenate theese types " + typePair(left, right), kFatal);
  return left;
}

int addNonNumeric(const toc& op, int left, int right) {
  int result = left;
  // Text is tried first, so a date plus a string is a concatenation and never reaches the date
  // arithmetic.
  if (concatenate(op, left, right, result))
    return result;
  return addDateTime(op, left, right);
}

int subtractNonNumeric(const toc& op, int left, int right) {
  if (left == TYPE_DATE && isNumeric(right)) {
    // The number is negated and then added with ADDD: date - 3 becomes date + (3 * -1). The
    // multiplication is chosen by the number's own type.
    addMnemonics(mnemoinic::LDINT, 1, -1);
    addMnemonics(arithmeticOpcode(mnemoinic::MUL_II, right, TYPE_INT), 0);
    addMnemonics(mnemoinic::ADDD, 0);
    return TYPE_DATE;
  }
  if (left == TYPE_DATE && right == TYPE_DATE) {
    convertBoth(mnemoinic::DATED);
    addMnemonics(mnemoinic::SUB_LL, 0);
    return TYPE_LONG;
  }
  // The difference is a count of seconds typed long, not a time, so backToTime is not called:
  // 10:00:00 - 09:30:00 gives 1800.
  if (left == TYPE_TIME && right == TYPE_TIME) {
    convertBoth(mnemoinic::TIMS);
    addMnemonics(mnemoinic::SUB_LL, 0);
    return TYPE_LONG;
  }
  if (left == TYPE_TIME && isNumeric(right)) {
    lowerTimeToSeconds();
    emitSecondsArithmetic(mnemoinic::SUB_LI, right);
    backToTime();
    return TYPE_TIME;
  }
  show_error(op, "Cannot subtract theese types " + typePair(left, right), kFatal);
  return left;
}

// "^" and "%^": the result is double whatever happens.
void power(const toc& op, int left, int right, bool percent) {
  if (!isNumeric(left) || !isNumeric(right)) {
    show_error(op, "Cannot power theese types " + typePair(left, right), kFatal);
    return;
  }
  if (percent) {
    // The right operand is on top, so it alone is divided: 50 becomes 0.5 before XupY. No type is
    // pushed for 100.0, because doCalc has already popped both operand types and pushes only the
    // final one.
    addMnemonics(mnemoinic::LDNUM, 1, findOrAddNumbers("100.0"));
    addComment("100.0");
    addMnemonics(arithmeticOpcode(mnemoinic::DIV_II, right, TYPE_DOUBLE), 0);
  }
  addMnemonics(mnemoinic::XupY, 0);
}

struct Comparison {
  std::string_view text;
  mnemoinic op;
};
// The instruction names are easy to mix up: CMP_GE and CMP_LE serve the strict ">" and "<", while
// the forms ending in Q include equality. The last row is a second spelling of "!=".
constexpr Comparison kComparisons[] = {
    {"==", mnemoinic::CMP_EQ}, {"!=", mnemoinic::CMP_NEQ}, {">", mnemoinic::CMP_GE},
    {"<", mnemoinic::CMP_LE},  {"<=", mnemoinic::CMP_LEQ}, {">=", mnemoinic::CMP_GEQ},
    {"\xE2\x89\xA0", mnemoinic::CMP_NEQ},
};

const Comparison* findComparison(std::string_view text) {
  for (const Comparison& row : kComparisons)
    if (row.text == text)
      return &row;
  return nullptr;
}

// The operator's instruction(s) for left and right; returns the result type.
int emitOperator(const toc& op, int left, int right) {
  const std::string& text = op.text;
  const bool numeric = isNumeric(left) && isNumeric(right);
  if (text == "+") {
    if (!numeric)
      return addNonNumeric(op, left, right);
    emitArithmetic(mnemoinic::ADD_II, left, right);
    return widerNumericType(left, right);
  }
  if (text == "-") {
    if (!numeric)
      return subtractNonNumeric(op, left, right);
    emitArithmetic(mnemoinic::SUB_II, left, right);
    return widerNumericType(left, right);
  }
  if (text == "*") {
    if (numeric) {
      emitArithmetic(mnemoinic::MUL_II, left, right);
      return widerNumericType(left, right);
    }
    // Only string * number repeats; number * string falls through to the error.
    if (left == TYPE_STRING && isNumeric(right)) {
      addMnemonics(mnemoinic::REPEAT_STR, 0);
      addComment("Repeat string");
      return TYPE_STRING;
    }
    show_error(op, "Cannot multiply theese types " + typePair(left, right), kFatal);
    return left;
  }
  if (text == "/") {
    if (numeric)
      emitArithmetic(mnemoinic::DIV_II, left, right);
    else
      show_error(op, "Cannot divide theese types " + typePair(left, right), kFatal);
    // Division is typed double even for two ints, so 7 / 2 is a double expression.
    return TYPE_DOUBLE;
  }
  if (text == "^" || text == "%^") {
    power(op, left, right, text == "%^");
    return TYPE_DOUBLE;
  }
  if (const Comparison* comparison = findComparison(text)) {
    // Brings the operands to a common type first, since a comparison has one instruction here and
    // not a family chosen by type.
    balanceTypes(left, right);
    addMnemonics(comparison->op, 0);
    return TYPE_BOOL;
  }
  // Only "&&" and "||" get this far, because doCalc has filtered the texts and the others returned
  // above. An operator added to kOperatorTexts without a branch of its own would be compiled as
  // OR.
  const bool is_and = text == "&&";
  if (left != TYPE_BOOL || right != TYPE_BOOL)
    show_error(op, is_and ? "AND operator only works on boolean arguments"
                          : "OR operator only works on boolean arguments",
               kFatal);
  addMnemonics(is_and ? mnemoinic::AND : mnemoinic::OR, 0);
  return TYPE_BOOL;
}

// The array size is fixed, so a new entry also means raising the 16.
constexpr std::array<std::string_view, 16> kOperatorTexts = {
    ";", "+", "-", "*", "/", "^", "==", "!=", ">", "<", "<=", ">=", "\xE2\x89\xA0", "&&", "||", "%^",
};

bool isKnownOperator(std::string_view text) {
  for (std::string_view known : kOperatorTexts)
    if (known == text)
      return true;
  return false;
}

} // namespace

// Converts the value on top of the run-time stack and emits nothing for a string. False means that
// an error was reported and no conversion was emitted, so the caller must not add CONC.
bool convertForConcatenation(const toc& op, int right) {
  if (right == TYPE_STRING)
    return true;
  const TextConversion* conversion = concatenationConversion(right);
  if (conversion == nullptr) {
    show_error(op, kCannotConcatenate, kFatal);
    return false;
  }
  addMnemonics(conversion->op.op(), 0);
  return true;
}

// Replaces the two operand types on the type stack by the result type. With ";" or an unknown
// operator it returns before popping, so both types stay.
void doCalc(const toc& op) {
  if (op.text == ";")
    return;
  if (!isKnownOperator(op.text)) {
    show_error(op, "Function not yet implemented '" + op.text + "'", kFatal);
    return;
  }
  // The right operand was compiled last, so its type comes off first. Swapping the two would
  // reverse subtraction and the order of conversions.
  const int right = poptype();
  const int left = poptype();
  pushtype(emitOperator(op, left, right));
}

// Lets generated code use an operator that has no token in the source. Both operand types must
// already be on the type stack.
void easyCalc(const std::string& op) { doCalc(toc{op, "", TOK_OPERATOR, 0, 0}); }

// A whole number gets a fraction so that the pooled text agrees with the double type pushed here:
// "60" is stored as "60.0".
void addNumLiteral(std::string text) {
  if (text.find('.') == std::string::npos)
    text += ".0";
  addMnemonics(mnemoinic::LDNUM, 1, findOrAddNumbers(text));
  addComment(text);
  pushtype(TYPE_DOUBLE);
}

void addMulFF(const std::string& text) {
  addNumLiteral(text);
  easyCalc("*");
}
// The literal is the right operand, as in the other three helpers, so the value already loaded is
// divided by it.
void addDivFF(const std::string& text) {
  addNumLiteral(text);
  easyCalc("/");
}
void addAddFF(const std::string& text) {
  addNumLiteral(text);
  easyCalc("+");
}
void addSubFF(const std::string& text) {
  addNumLiteral(text);
  easyCalc("-");
}
