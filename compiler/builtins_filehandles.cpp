// Built-ins on files by numeric file id, ZIP archives, and question dialogs.
// (Statements that begin with open, close or write are compiled as statements.)
#include "compiler/builtins_catalogue.h"

#include <array>

#include "compiler/type_stack.h"

namespace {

constexpr Accepts kOneNumber = {kNumeric, kAnyType, kAnyType, kAnyType, kAnyType};
constexpr Accepts kStrings = {kString, kString, kString, kString, kString};
constexpr Accepts kAnyTypes = {kAnyType, kAnyType, kAnyType, kAnyType, kAnyType};

constexpr std::string_view kDatatype = "' with wrong datatype, ";
constexpr std::string_view kDatatypes = "' with wrong datatypes, ";
constexpr std::string_view kDatatypesColon = "' with wrong datatypes: ";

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

// A row whose argument types are reported inline with `phrase`.
constexpr BuiltinRow fileRow(std::string_view name, int min_args, int max_args, CheckStyle check,
                             Accepts accepts, std::string_view phrase, int result,
                             mnemoinic instruction, std::string_view comment) {
  BuiltinRow row = checkedRow(name, min_args, max_args, check, accepts, result, op(instruction));
  row.phrase = phrase;
  row.comment = comment;
  return row;
}

constexpr BuiltinRow closeRow() {
  BuiltinRow row = fileRow("close", 2, 2, CheckStyle::None, kAnyTypes, kDatatype, TYPE_UNDEFINED,
                           mnemoinic::CLOSE_FILE, "CLOSE_FILE");
  row.handler = &closeFile;
  return row;
}

constexpr BuiltinRow kRows[] = {
    fileRow("open", 2, 2, CheckStyle::InlineAll, kStrings, kDatatypesColon, TYPE_INT,
            mnemoinic::OPEN_FILE, "OPEN_FILE"),
    // ZIPFUNCTION 0 opens the archive and gives its prefix.
    withOperands(fileRow("open_zip", 1, 1, CheckStyle::InlineAll, kStrings, kDatatypesColon,
                         TYPE_STRING, mnemoinic::ZIPFUNCTION, "OPEN_ZIP"),
                 {0}),
    closeRow(),
    fileRow("read", 1, 1, CheckStyle::InlineEach, kOneNumber, kDatatype, TYPE_STRING,
            mnemoinic::READ, "READ"),
    // READ with the operand 0 reads one line.
    withOperands(fileRow("readline", 1, 1, CheckStyle::InlineEach, kOneNumber, kDatatype,
                         TYPE_STRING, mnemoinic::READ, "READ LINE"),
                 {0}),
    // WRITE leaves true after a successful write: the call's value is a bool.
    fileRow("write", 2, 2, CheckStyle::InlineAll, {kNumeric, kString, kAnyType, kAnyType, kAnyType},
            kDatatypes, TYPE_BOOL, mnemoinic::WRITE, "WRITE"),
    withOperands(fileRow("confirm", 1, 3, CheckStyle::InlineEach, kStrings, kDatatype, TYPE_BOOL,
                         mnemoinic::CONFIRM, "CONFIRM"),
                 {kOperandArgCount}),
    withOperands(fileRow("request", 1, 4, CheckStyle::InlineEach, kStrings, kDatatype,
                         TYPE_STRING, mnemoinic::REQUEST, "REQUEST"),
                 {kOperandArgCount}),
};

} // namespace

std::span<const BuiltinRow> fileHandleBuiltins() { return kRows; }
