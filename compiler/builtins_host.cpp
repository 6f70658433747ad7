// Built-ins that reach outside the package: FileMaker's calculation engine, the
// translation catalogue, the clock, e-mail and picture sizes.
#include "compiler/builtins_catalogue.h"

#include <array>

#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/type_stack.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Returns void so that a handler can write "return report(...)" and leave in one step, before it
// pushes a result type or emits its instruction.
void report(const BuiltinCall& call, std::string_view message) {
  show_error(call.at, std::string(message), kFatal);
}

// eval: the argument becomes text for FileMaker first; structured values cannot.
void evaluate(const BuiltinCall& call, const BuiltinRow& row) {
  // Pairs a value type with the instruction that turns such a value into text.
  struct ToText {
    int type;
    mnemoinic conversion;
  };
  // Strings and containers are missing here because they go to EVAL unchanged. A type that is
  // neither listed nor one of those two, such as TYPE_JSON, is reported below.
  static constexpr std::array<ToText, 7> kToText = {{
      {TYPE_INT, mnemoinic::I2A},
      {TYPE_BOOL, mnemoinic::I2A},
      {TYPE_LONG, mnemoinic::L2A},
      {TYPE_DOUBLE, mnemoinic::F2A},
      {TYPE_DATE, mnemoinic::D2A},
      {TYPE_TIME, mnemoinic::T2A},
      {TYPE_TIMESTAMP, mnemoinic::TS2A},
  }};
  checkCount(call, row);
  if (call.types_on_stack > 0) {
    // The conversion instruction works on the value on top of the operand stack, so the type
    // looked at is that of the last argument.
    const int type = argumentType(call, call.types_on_stack - 1);
    bool converted = type == TYPE_STRING || type == TYPE_CONTAINER;
    for (const ToText& entry : kToText)
      if (entry.type == type) {
        // The conversion has to be emitted before EVAL. For an int argument the code becomes I2A,
        // then EVAL; for a string it is EVAL alone.
        addMnemonics(entry.conversion, 0);
        converted = true;
      }
    if (!converted)
      reportInline(call, "' with wrong datatypes: ", std::array<int, 1>{type});
  }
  // Emitting a conversion leaves the type stack as it was, so the argument's original type is
  // dropped here and replaced by the string result.
  popArguments(call);
  pushtype(TYPE_STRING);
  emitRow(call, row, TYPE_STRING);
}

// _(text, values...): translates the text; nothing is compiled after an error.
void translate(const BuiltinCall& call, const BuiltinRow& row) {
  constexpr std::string_view kMessage = "_(text) first parameter must be string type";
  // Argument 0 is read below, so an empty call has to leave first. The row's CountRule::None
  // leaves this test to the handler, which gives its own message.
  if (call.n == 0)
    return report(call, kMessage);
  // Only the text is checked. The values after it may have any type, and their number reaches the
  // instruction through the row's kOperandArgCount. The type is read before popArguments takes it
  // off the type stack.
  const int first = argumentType(call, 0);
  popArguments(call);
  if (first != TYPE_STRING)
    return report(call, kMessage);
  pushtype(TYPE_STRING);
  emitRow(call, row, TYPE_STRING);
}

// _n(singular, plural, count, values...): translation with plural forms.
void translatePlural(const BuiltinCall& call, const BuiltinRow& row) {
  checkCount(call, row);
  // Arguments 0 to 2 are read by index below, so a shorter call stops here with nothing popped or
  // pushed.
  if (call.n < 3)
    return;
  const int singular = argumentType(call, 0);
  const int plural = argumentType(call, 1);
  const int count = argumentType(call, 2);
  popArguments(call);
  // The count must be a whole number: int and long pass, a double is reported. Values from the
  // fourth argument on are not checked.
  if (singular != TYPE_STRING || plural != TYPE_STRING ||
      (count != TYPE_INT && count != TYPE_LONG))
    return report(call, "Wrong types in call to _n(string singular, string plural, int count)");
  pushtype(TYPE_STRING);
  emitRow(call, row, TYPE_STRING);
}

// Takes no arguments, so there is no type to pop: a correct call only pushes the string result and
// emits the row.
void clearTranslations(const BuiltinCall& call, const BuiltinRow& row) {
  checkCount(call, row);
  if (call.n != 0)
    return report(call, "ZYL_Clear_Translation has no parameters");
  pushtype(TYPE_STRING);
  emitRow(call, row, TYPE_STRING);
}

// The argument count is tested before the type is read, so argument 0 exists when it is looked at.
// A wrong count and a wrong type give the same message.
void updateTemplate(const BuiltinCall& call, const BuiltinRow& row) {
  constexpr std::string_view kMessage = "ZYL_UpdatePOT should have only one parameter - Path";
  checkCount(call, row);
  if (call.n != 1)
    return report(call, kMessage);
  const int type = argumentType(call, 0);
  popArguments(call);
  if (type != TYPE_STRING)
    return report(call, kMessage);
  pushtype(TYPE_STRING);
  emitRow(call, row, TYPE_STRING);
}

void loadTranslation(const BuiltinCall& call, const BuiltinRow& row) {
  // The separator after the first "|" is a no-break space.
  constexpr std::string_view kMessage =
      "ZYL_Load_TranslationPO should have only one parameter - Container |\xC2\xA0path | poText";
  checkCount(call, row);
  // Stays undefined when the call has no argument; that value is neither string nor container.
  int type = TYPE_UNDEFINED;
  if (call.types_on_stack > 0) {
    type = argumentType(call, call.types_on_stack - 1);
    popArguments(call);
  }
  // Two kinds of argument are accepted, a string or a container. The type alone is not enough:
  // with two arguments the last one could be a string, so the count is tested as well.
  if (call.n != 1 || (type != TYPE_STRING && type != TYPE_CONTAINER))
    return report(call, kMessage);
  pushtype(TYPE_STRING);
  emitRow(call, row, TYPE_STRING);
}

// now() or now(offset): the operand word 1 says that an argument is on the stack.
void now(const BuiltinCall& call, const BuiltinRow& row) {
  checkCount(call, row);
  // Without an argument the instruction is emitted with no operand word. emitRow would add the
  // row's operand 1, which announces a value on the stack.
  if (call.n == 0) {
    pushtype(TYPE_TIMESTAMP);
    addMnemonics(row.opcode, 0);
    return;
  }
  const int type = argumentType(call, 0);
  // After a wrong type the handler still pops the argument and pushes the timestamp, so the type
  // stack keeps its balance for the rest of the expression.
  if (type != TYPE_INT && type != TYPE_DOUBLE)
    reportInline(call, "' with wrong datatype, shoild be int or float: ", std::array<int, 1>{type});
  popArguments(call);
  pushtype(TYPE_TIMESTAMP);
  emitRow(call, row, TYPE_TIMESTAMP);
}

// Builds the rows of the translation built-ins, which share a string result and a single operand
// word. The row sets no argument check, because each handler tests the types itself.
constexpr BuiltinRow translationRow(std::string_view name, CountRule count, int min_args,
                                    int max_args, mnemoinic instruction, int operand,
                                    std::string_view comment, BuiltinHandler handler) {
  // The counts are narrowed to eight bits, so they must stay at or below 127; the largest used
  // here is 99, for _n.
  return {.name = name,
          .count = count,
          .min_args = static_cast<std::int8_t>(min_args),
          .max_args = static_cast<std::int8_t>(max_args),
          .result = TYPE_STRING,
          .opcode = op(instruction),
          .operand_count = 1,
          .operands = {operand, 0, 0},
          .comment = comment,
          .handler = handler};
}

// A row with a handler is compiled by that function; usec, send_email and get_imagesize are
// described by their fields alone. For zyl_clear_translation, zyl_updatepot and
// zyl_load_translationpo the fixed operand equals the number of arguments, 0 or 1.
constexpr BuiltinRow kRows[] = {
    {.name = "eval",
     .count = CountRule::Exact,
     .min_args = 1,
     .result = TYPE_STRING,
     .opcode = op(mnemoinic::EVAL),
     .comment = "EVAL",
     .handler = &evaluate},
    translationRow("_", CountRule::None, 0, 0, mnemoinic::ZYL_TR, kOperandArgCount, "_(...)",
                   &translate),
    translationRow("_n", CountRule::Range, 3, 99, mnemoinic::ZYL_TRN, kOperandArgCount,
                   "_n(singular,plural,count)", &translatePlural),
    translationRow("zyl_clear_translation", CountRule::Exact, 0, 0, mnemoinic::ZYL_CLEARTRANS, 0,
                   "ZYL_ClearTranslations", &clearTranslations),
    translationRow("zyl_updatepot", CountRule::Exact, 1, 1, mnemoinic::ZYL_UPDATEPOT, 1,
                   "ZYL_UpdatePOT", &updateTemplate),
    translationRow("zyl_load_translationpo", CountRule::Exact, 1, 1, mnemoinic::ZYL_LOADPO, 1,
                   "ZYL_Load_TranslationPO", &loadTranslation),
    {.name = "now",
     .count = CountRule::Range,
     .min_args = 0,
     .max_args = 1,
     .result = TYPE_TIMESTAMP,
     .opcode = op(mnemoinic::NOW),
     .operand_count = 1,
     .operands = {1, 0, 0},
     .handler = &now},
    {.name = "usec", .count = CountRule::Exact, .min_args = 0, .result = TYPE_LONG,
     .opcode = op(mnemoinic::USEC)},
    {.name = "send_email",
     .count = CountRule::Exact,
     .min_args = 1,
     .check = CheckStyle::InlineEach,
     .accepts = {typeBit(TYPE_JSON), kAnyType, kAnyType, kAnyType, kAnyType},
     .phrase = "' with wrong datatype, should be JSON: ",
     .result = TYPE_STRING,
     .opcode = op(mnemoinic::SENDEMAIL)},
    {.name = "get_imagesize",
     .count = CountRule::Exact,
     .min_args = 1,
     .check = CheckStyle::InlineEach,
     .accepts = {kStringOrContainer, kAnyType, kAnyType, kAnyType, kAnyType},
     .phrase = "' with wrong datatype: ",
     .result = TYPE_STRING,
     .opcode = op(mnemoinic::GET_IMAGESIZE)},
};

} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const BuiltinRow> hostBuiltins() { return kRows; }
