// The compile-time type stack and type conversions (see type_stack.h).
#include "compiler/type_stack.h"

#include <algorithm>
#include <stdexcept>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "core/consolle.h"

using namespace compiler;

namespace {

// Four classes reuse the value of their own type, so type_class can return a plain type such as
// TYPE_STRING and the result still compares equal to the class constant. kClassNone stands in no
// row of kClassConversions, so a value of that class gets no conversion instruction.
constexpr int kClassNone = 0;
constexpr int kClassInt = TYPE_INT;
constexpr int kClassLong = TYPE_LONG;
constexpr int kClassString = TYPE_STRING;
constexpr int kClassDouble = TYPE_DOUBLE;

bool isDateKind(int type) { return type == TYPE_DATE || type == TYPE_TIME || type == TYPE_TIMESTAMP; }

// Conversion instruction between two classes: rows are the target class.
struct ClassConversion {
  int from;
  int to;
  InPlaceConversion op;  // balanceTypes converts the lower operand below the top
};
// A pair without a row emits no conversion. Narrowing pairs such as long to int are absent because
// balanceTypes moves numbers only towards the wider class. Since the table is constexpr, a row
// whose instruction may not run in place stops the build.
constexpr ClassConversion kClassConversions[] = {
    {kClassInt, kClassLong, mnemoinic::I2L},      {kClassString, kClassLong, mnemoinic::A2L},
    {kClassInt, kClassDouble, mnemoinic::I2F},    {kClassLong, kClassDouble, mnemoinic::L2F},
    {kClassString, kClassDouble, mnemoinic::A2F}, {kClassInt, kClassString, mnemoinic::I2A},
    {kClassLong, kClassString, mnemoinic::L2A},   {kClassDouble, kClassString, mnemoinic::F2A},
};

// Text conversion of a value stored into a string (rule 8 of addTypeConverter).
struct ToText {
  // The lookup key: the source type in kToText, but the target type in kFromText, where the source
  // is a string throughout.
  int from;
  mnemoinic op;
};
constexpr ToText kToText[] = {
    {TYPE_LONG, mnemoinic::L2A}, {TYPE_INT, mnemoinic::I2A},  {TYPE_DOUBLE, mnemoinic::F2A},
    {TYPE_DATE, mnemoinic::D2A}, {TYPE_TIME, mnemoinic::T2A}, {TYPE_TIMESTAMP, mnemoinic::TS2A},
};

// Text read as a typed value (rules 2 and 4 to 7).
constexpr ToText kFromText[] = {
    {TYPE_DATE, mnemoinic::A2D}, {TYPE_TIME, mnemoinic::A2T}, {TYPE_TIMESTAMP, mnemoinic::A2TS},
    {TYPE_INT, mnemoinic::A2I},  {TYPE_LONG, mnemoinic::A2L},
};

// Returns a pointer into the constant table, so it stays valid, or null when no row has the type;
// callers then fall through to their next rule.
template <std::size_t N>
const ToText* findConversion(const ToText (&table)[N], int type) {
  for (const ToText& row : table)
    if (row.from == type)
      return &row;
  return nullptr;
}

int emitted(mnemoinic op, int result) {
  addMnemonics(op, 0);
  return result;
}

// Position of a numeric type in the arithmetic families: int 0, long 1, double 2.
int numericSlot(int type) { return type == TYPE_INT ? 0 : type == TYPE_LONG ? 1 : 2; }

// A span of 8 leaves room for exactly the nine type pairs that arithmeticOpcode computes by
// offset. Only the two ends are compared, so the order of the seven opcodes between them has to be
// kept by hand.
static_assert(opcodeNumber(mnemoinic::ADD_FF) - opcodeNumber(mnemoinic::ADD_II) == 8 &&
                  opcodeNumber(mnemoinic::SUB_FF) - opcodeNumber(mnemoinic::SUB_II) == 8 &&
                  opcodeNumber(mnemoinic::MUL_FF) - opcodeNumber(mnemoinic::MUL_II) == 8 &&
                  opcodeNumber(mnemoinic::DIV_FF) - opcodeNumber(mnemoinic::DIV_II) == 8,
              "arithmetic opcodes are no longer in type-pair order");

} // namespace

// Treats the pair as a two-digit number in base 3. For ADD_II with a long and a double the offset
// is 3 * 1 + 2 = 5, which is the LF variant. Both types must be int, long or double, because
// numericSlot gives any other type the slot of double.
int arithmeticOpcode(mnemoinic family_first, int left, int right) {
  return opcodeNumber(family_first) + 3 * numericSlot(left) + numericSlot(right);
}

int widerNumericType(int left, int right) {
  constexpr int kSlotTypes[] = {TYPE_INT, TYPE_LONG, TYPE_DOUBLE};
  return kSlotTypes[std::max(numericSlot(left), numericSlot(right))];
}

void pushtype(int type) {
  // sp is the index of the top entry and is negative when the stack is empty, so the last usable
  // index is kTypeStackSize - 1.
  if (sp + 1 >= kTypeStackSize)
    throw std::invalid_argument("stack overflow");
  typestack[++sp] = type;
}

int poptype() {
  if (sp < 0)
    throw std::invalid_argument("stack underflow");
  if (sp >= kTypeStackSize)
    throw std::invalid_argument("stack overflow");
  const int top = sp--;
  // The entry is already removed here and is still returned, so this only warns. With a protect
  // level of 2, popping index 2 warns and popping index 3 does not.
  if (top <= stackProtectLevel)
    consolle << "Error: Pops stack below for-loop level !!! pc:" << pc << "\n";
  return typestack[top];
}

int type_class(int type) {
  switch (type) {
  case TYPE_UNDEFINED:
  case TYPE_INT:
  case TYPE_BOOL:
    return kClassInt;
  case TYPE_LONG:
  case TYPE_DATE:
  case TYPE_TIME:
  case TYPE_TIMESTAMP:
    return kClassLong;
  case TYPE_STRING:
  case TYPE_DOUBLE:
  case TYPE_ARRAY:
  case TYPE_XML:
  case TYPE_JSON:
  case TYPE_JSONREF:
  case TYPE_XMLREF:
    return type;
  default:
    return kClassNone;
  }
}

namespace {

const ClassConversion* classConversion(int from_class, int to_class) {
  for (const ClassConversion& row : kClassConversions)
    if (row.from == from_class && row.to == to_class)
      return &row;
  return nullptr;
}

} // namespace

void convertType(int from_class, int to_class) {
  if (const ClassConversion* row = classConversion(from_class, to_class))
    addMnemonics(row->op.op(), 0);
}

void convertBelowTop(InPlaceConversion conversion, const std::string& pop_comment,
                     const std::string& push_comment) {
  // The top value has to leave the stack first so that the conversion finds the lower one on top;
  // PUSH then puts it back. Each comment is added straight after the instruction it belongs to.
  addMnemonics(mnemoinic::POP, 1, 1);
  if (!pop_comment.empty())
    addComment(pop_comment);
  addMnemonics(conversion.op(), 0);
  addMnemonics(mnemoinic::PUSH, 1, 1);
  if (!push_comment.empty())
    addComment(push_comment);
}

void balanceTypes(int left, int right) {
  const int a = type_class(left);
  const int b = type_class(right);
  if (a == b)
    return;
  // String wins over double, double over long, and int is left when none of these occurs. A date
  // beside an int has classes long and int, so the target is long and the int gets I2L.
  int target = kClassInt;
  if (a == kClassString || b == kClassString)
    target = kClassString;
  else if (a == kClassDouble || b == kClassDouble)
    target = kClassDouble;
  else if (a == kClassLong || b == kClassLong)
    target = kClassLong;
  if (a != target) {
    const ClassConversion* row = classConversion(a, target);
    if (row != nullptr) {
      convertBelowTop(row->op);
    } else {
      // Reached for classes without a row, such as a JSON value below a string. The pair encloses
      // no conversion, so the lower value keeps its form.
      addMnemonics(mnemoinic::POP, 1, 1);
      addMnemonics(mnemoinic::PUSH, 1, 1);
    }
  }
  // Runs after the lower operand is done and the right one is back on top, so a plain conversion
  // is enough.
  if (b != target)
    convertType(b, target);
}

// The first matching rule wins, so their order matters. The caller must use the returned type,
// which can differ from the requested one.
int addTypeConverter(int from, int to) {
  if (from == to)
    return to;
  if (from == TYPE_STRING && to == TYPE_DATE)
    return emitted(mnemoinic::A2D, TYPE_DATE);
  // A long is relabelled as a date, time or timestamp without any instruction.
  if (from == TYPE_LONG && isDateKind(to))
    return to;
  // A string bound for XML or JSON has no row here and goes on to the CONVERT2XML or CONVERT2JSON
  // rule below.
  if (from == TYPE_STRING)
    if (const ToText* row = findConversion(kFromText, to))
      return emitted(row->op, to);
  if (to == TYPE_STRING)
    if (const ToText* row = findConversion(kToText, from))
      return emitted(row->op, TYPE_STRING);
  if (from == TYPE_JSON && to == TYPE_STRING)
    return TYPE_STRING;
  // No instruction is emitted between numeric types; only the type reported to the caller changes.
  if (isnumeric_type(from) && isnumeric_type(to))
    return to;
  // Reference targets take the value as it is, and the result keeps the source type.
  if (to == TYPE_JSONREF || to == TYPE_XMLREF)
    return from;
  if (to == TYPE_XML) {
    if (from == TYPE_JSON || from == TYPE_XMLREF)
      return from;
    addMnemonics(mnemoinic::CONVERT2XML, 1, 1);
    return TYPE_XML;
  }
  if (to == TYPE_JSON) {
    if (from == TYPE_XML || from == TYPE_JSONREF)
      return from;
    addMnemonics(mnemoinic::CONVERT2JSON, 1, 1);
    return TYPE_JSON;
  }
  show_error(this_token(), "Incompatible types in assignment (No converter for this type): " +
                               stringFromType(from) + " should be " + stringFromType(to),
             kFatal);
  return to;
}
