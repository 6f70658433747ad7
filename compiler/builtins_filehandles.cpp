// Built-ins on files by numeric file id, ZIP archives, and question dialogs.
// (Statements that begin with open, close or write are compiled as statements.)
#include "compiler/builtins_catalogue.h"

#include <array>

#include "compiler/type_stack.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Accepts = std::array<TypeMask, kMaxCheckedArguments>;
constexpr Accepts kOneNumber = {kNumeric, kAnyType, kAnyType, kAnyType, kAnyType};
constexpr Accepts kStrings = {kString, kString, kString, kString, kString};

// close(value, id): closes the file `id`; the value of the first argument stays
// beneath it as the value of the call, so only the id's type is popped.
void closeFile(const BuiltinCall& call, const BuiltinRow& row) {
  checkCount(call, row);
  if (call.types_on_stack > 0) {
    const int id = poptype();
    if (!isnumeric_type(id))
      reportInline(call, row.phrase, std::array<int, 1>{id});
  }
  emitRow(call, row, TYPE_UNDEFINED);
}

constexpr BuiltinRow kRows[] = {
    {.name = "open",
     .count = CountRule::Exact,
     .min_args = 2,
     .check = CheckStyle::InlineAll,
     .accepts = kStrings,
     .phrase = "' with wrong datatypes: ",
     .result = TYPE_INT,
     .opcode = op(mnemoinic::OPEN_FILE),
     .comment = "OPEN_FILE"},
    // ZIPFUNCTION 0 opens the archive and gives its prefix.
    {.name = "open_zip",
     .count = CountRule::Exact,
     .min_args = 1,
     .check = CheckStyle::InlineAll,
     .accepts = kStrings,
     .phrase = "' with wrong datatypes: ",
     .result = TYPE_STRING,
     .opcode = op(mnemoinic::ZIPFUNCTION),
     .operand_count = 1,
     .operands = {0, 0, 0},
     .comment = "OPEN_ZIP"},
    {.name = "close",
     .count = CountRule::Exact,
     .min_args = 2,
     .phrase = "' with wrong datatype, ",
     .opcode = op(mnemoinic::CLOSE_FILE),
     .comment = "CLOSE_FILE",
     .handler = &closeFile},
    {.name = "read",
     .count = CountRule::Exact,
     .min_args = 1,
     .check = CheckStyle::InlineEach,
     .accepts = kOneNumber,
     .phrase = "' with wrong datatype, ",
     .result = TYPE_STRING,
     .opcode = op(mnemoinic::READ),
     .comment = "READ"},
    // READ with the operand 0 reads one line.
    {.name = "readline",
     .count = CountRule::Exact,
     .min_args = 1,
     .check = CheckStyle::InlineEach,
     .accepts = kOneNumber,
     .phrase = "' with wrong datatype, ",
     .result = TYPE_STRING,
     .opcode = op(mnemoinic::READ),
     .operand_count = 1,
     .operands = {0, 0, 0},
     .comment = "READ LINE"},
    // WRITE leaves true after a successful write: the call's value is a bool.
    {.name = "write",
     .count = CountRule::Exact,
     .min_args = 2,
     .check = CheckStyle::InlineAll,
     .accepts = {kNumeric, kString, kAnyType, kAnyType, kAnyType},
     .phrase = "' with wrong datatypes, ",
     .result = TYPE_BOOL,
     .opcode = op(mnemoinic::WRITE),
     .comment = "WRITE"},
    {.name = "confirm",
     .count = CountRule::Range,
     .min_args = 1,
     .max_args = 3,
     .check = CheckStyle::InlineEach,
     .accepts = kStrings,
     .phrase = "' with wrong datatype, ",
     .result = TYPE_BOOL,
     .opcode = op(mnemoinic::CONFIRM),
     .operand_count = 1,
     .operands = {kOperandArgCount, 0, 0},
     .comment = "CONFIRM"},
    {.name = "request",
     .count = CountRule::Range,
     .min_args = 1,
     .max_args = 4,
     .check = CheckStyle::InlineEach,
     .accepts = kStrings,
     .phrase = "' with wrong datatype, ",
     .result = TYPE_STRING,
     .opcode = op(mnemoinic::REQUEST),
     .operand_count = 1,
     .operands = {kOperandArgCount, 0, 0},
     .comment = "REQUEST"},
};

} // namespace

std::span<const BuiltinRow> fileHandleBuiltins() { return kRows; }
