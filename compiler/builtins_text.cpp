// Built-ins on text: length, cutting and searching, replacing, case and trimming,
// single characters, value lists, splitting and joining, URL encoding, formatting.
#include "compiler/builtins_catalogue.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr std::string_view kDatatypeComma = "' with wrong datatype, ";
constexpr std::string_view kDatatypesComma = "' with wrong datatypes, ";
constexpr std::string_view kDatatypeColon = "' with wrong datatype: ";
constexpr std::string_view kDatatypesColon = "' with wrong datatypes: ";

constexpr Accepts kOneString = {kString, kAnyType, kAnyType, kAnyType, kAnyType};
constexpr Accepts kStringCount = {kString, kNumeric, kAnyType, kAnyType, kAnyType};
constexpr Accepts kTwoStrings = {kString, kString, kAnyType, kAnyType, kAnyType};

// A built-in with a fixed count whose types are reported together (one message).
constexpr BuiltinRow textRow(std::string_view name, int count, Accepts accepts,
                             std::string_view phrase, int result, mnemoinic instruction,
                             std::string_view comment = {}, int operand = -1) {
  BuiltinRow row{.name = name,
                 .count = CountRule::Exact,
                 .min_args = static_cast<std::int8_t>(count),
                 .check = CheckStyle::InlineAll,
                 .accepts = accepts,
                 .phrase = phrase,
                 .result = result,
                 .opcode = op(instruction),
                 .comment = comment};
  if (operand >= 0) {
    row.operand_count = 1;
    row.operands[0] = operand;
  }
  return row;
}

// substring with exactly two arguments runs to the end of the text; any other count
// is the three-argument form, whose count check reports it.
constexpr BuiltinRow kSubstringToEnd = {.name = "substring",
                                        .check = CheckStyle::InlineAll,
                                        .accepts = kStringCount,
                                        .phrase = kDatatypesColon,
                                        .result = TYPE_STRING,
                                        .opcode = op(mnemoinic::SUBSTR2),
                                        .comment = "SUBSTR2 (str,  from) until end"};
constexpr BuiltinRow kSubstringLength =
    textRow("substring", 3, {kString, kNumeric, kNumeric, kAnyType, kAnyType}, kDatatypesColon,
            TYPE_STRING, mnemoinic::SUBSTR, "SUBSTR str, from, length");

void substring(const BuiltinCall& call, const BuiltinRow&) {
  compileRegular(call, call.n == 2 ? kSubstringToEnd : kSubstringLength);
}

constexpr BuiltinRow kRows[] = {
    textRow("length", 1, kOneString, kDatatypeComma, TYPE_INT, mnemoinic::LENGTH, "LENGTH"),
    textRow("bytes", 1, kOneString, kDatatypeComma, TYPE_INT, mnemoinic::LENGTH, "BYTES", 1),
    textRow("left", 2, kStringCount, kDatatypesComma, TYPE_STRING, mnemoinic::LEFT, "LEFT"),
    textRow("right", 2, kStringCount, kDatatypesComma, TYPE_STRING, mnemoinic::RIGHT, "RIGHT"),
    textRow("mid", 3, {kString, kNumeric, kNumeric, kAnyType, kAnyType}, kDatatypesColon,
            TYPE_STRING, mnemoinic::MID, "MID"),
    textRow("pos", 2, kTwoStrings, kDatatypesColon, TYPE_INT, mnemoinic::POS, "POS"),
    // The third argument of between may have any type.
    textRow("between", 3, kTwoStrings, kDatatypesColon, TYPE_STRING, mnemoinic::BETWEEN,
            "BETWEEN"),
    {.name = "substring", .handler = &substring},
    textRow("substitute", 3, {kString, kString, kString, kAnyType, kAnyType}, kDatatypesColon,
            TYPE_STRING, mnemoinic::SUBSTITUTE, "SUBSTITUTE"),
    textRow("lower", 1, kOneString, kDatatypeColon, TYPE_STRING, mnemoinic::LOWER),
    textRow("upper", 1, kOneString, kDatatypeColon, TYPE_STRING, mnemoinic::UPPER),
    textRow("proper", 1, kOneString, kDatatypeColon, TYPE_STRING, mnemoinic::PROPER),
    // TRIM's operand selects the side: 0 both ends, 1 the start, 2 the end.
    textRow("trimboth", 1, kOneString, kDatatypeColon, TYPE_STRING, mnemoinic::TRIM, {}, 0),
    textRow("trimleft", 1, kOneString, kDatatypeColon, TYPE_STRING, mnemoinic::TRIM, {}, 1),
    textRow("trimright", 1, kOneString, kDatatypeColon, TYPE_STRING, mnemoinic::TRIM, {}, 2),
    {.name = "char", .count = CountRule::Exact, .min_args = 1, .result = TYPE_STRING,
     .opcode = op(mnemoinic::nxCHAR)},
    {.name = "ascii", .count = CountRule::Exact, .min_args = 1, .result = TYPE_INT,
     .opcode = op(mnemoinic::ASCII)},
    textRow("valuecount", 1, kOneString, kDatatypeColon, TYPE_INT, mnemoinic::VALUECOUNT),
    textRow("getvalue", 2, kStringCount, kDatatypesColon, TYPE_STRING, mnemoinic::GETVALUE),
    textRow("explode", 2, kTwoStrings, kDatatypesColon, TYPE_ARRAY, mnemoinic::EXPLODE),
    textRow("implode", 2, {kString, typeBit(TYPE_ARRAY), kAnyType, kAnyType, kAnyType},
            kDatatypesColon, TYPE_STRING, mnemoinic::IMPLODE),
    textRow("url_encode", 1, kOneString, kDatatypesColon, TYPE_STRING, mnemoinic::URL_ENCODE,
            "URL_ENCODE"),
    textRow("url_decode", 1, kOneString, kDatatypesColon, TYPE_STRING, mnemoinic::URL_DECODE,
            "URL_DECODE"),
    // format: dates become text as they are compiled; any number of values.
    {.name = "format",
     .check = CheckStyle::FirstIsString,
     .phrase = "First argument of FORMAT must be a string",
     .missing_message = "Format needs a format string, and optional paramters",
     .result = TYPE_STRING,
     .opcode = op(mnemoinic::FORMAT),
     .operand_count = 1,
     .operands = {kOperandArgCount, 0, 0},
     .dates_as_text = true},
};

} // namespace

std::span<const BuiltinRow> textBuiltins() { return kRows; }
