// Built-ins on files and folders: choosing them in dialogs, testing, listing,
// deleting, creating, moving and copying them, the special folders of the machine,
// and a file's size and modification time.
#include "compiler/builtins_catalogue.h"

#include "compiler/emitter.h"
#include "compiler/type_stack.h"
#include "core/file_info_types.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Accepts kStrings = {kString, kString, kString, kAnyType, kAnyType};

// FILEINFO's first operand word selects the query, its second is the number of
// arguments the query takes from the operand stack.
constexpr int fileQuery(FileInfoTypes type) { return static_cast<int>(type); }
using Q = FileInfoTypes;

// file_size and modified_date take a path (a string) or any other value; the type
// only chooses the query, none is refused. operands[0] is the query for a path,
// operands[1] the other one.
void fileQueryByArgument(const BuiltinCall& call, const BuiltinRow& row) {
  checkCount(call, row);
  const int query = argumentType(call, 0) == TYPE_STRING ? row.operands[0] : row.operands[1];
  popArguments(call);
  pushtype(row.result);
  addMnemonics(row.opcode, 2, query, 1);
}

constexpr BuiltinRow dialogRow(std::string_view name, int max_args, mnemoinic instruction,
                               int operand_count, int second_operand) {
  return {.name = name,
          .count = CountRule::Range,
          .min_args = 1,
          .max_args = static_cast<std::int8_t>(max_args),
          .check = CheckStyle::InlineAll,
          .accepts = kStrings,
          .phrase = "' with wrong datatype: ",
          .phrase_many = "' with wrong datatypes: ",
          .result = TYPE_STRING,
          .opcode = op(instruction),
          .operand_count = static_cast<std::uint8_t>(operand_count),
          .operands = {kOperandArgCount, second_operand, 0}};
}

constexpr BuiltinRow existsRow(std::string_view name, int query) {
  return {.name = name,
          .count = CountRule::Exact,
          .min_args = 1,
          .check = CheckStyle::InlineAll,
          .accepts = kStrings,
          .phrase = "' with wrong datatype: ",
          .result = TYPE_BOOL,
          .opcode = op(mnemoinic::FILEINFO),
          .operand_count = 2,
          .operands = {query, 1, 0}};
}

constexpr BuiltinRow folderRow(std::string_view name, int query) {
  return {.name = name,
          .count = CountRule::Exact,
          .min_args = 0,
          .result = TYPE_STRING,
          .opcode = op(mnemoinic::FILEINFO),
          .operand_count = 2,
          .operands = {query, 0, 0}};
}

constexpr BuiltinRow pathRow(std::string_view name, int count, mnemoinic instruction) {
  return {.name = name,
          .count = CountRule::Exact,
          .min_args = static_cast<std::int8_t>(count),
          .check = CheckStyle::Typed,
          .accepts = kStrings,
          .result = TYPE_STRING,
          .opcode = op(instruction)};
}

constexpr BuiltinRow queryByArgumentRow(std::string_view name, int result, int path_query,
                                        int other_query) {
  return {.name = name,
          .count = CountRule::Exact,
          .min_args = 1,
          .result = result,
          .opcode = op(mnemoinic::FILEINFO),
          .operand_count = 2,
          .operands = {path_query, other_query, 0},
          .handler = &fileQueryByArgument};
}

constexpr BuiltinRow kRows[] = {
    // SELECTFILEFOLDER's second operand: 1 to choose files, 0 to choose folders.
    dialogRow("select_file", 2, mnemoinic::SELECTFILEFOLDER, 2, 1),
    dialogRow("select_directory", 2, mnemoinic::SELECTFILEFOLDER, 2, 0),
    dialogRow("save_file_dialogue", 3, mnemoinic::SAVE_FILE_DIA, 1, 0),
    existsRow("file_exists", fileQuery(Q::FileExists)),
    existsRow("directory_exists", fileQuery(Q::DirectoryExists)),
    {.name = "list_files",
     .count = CountRule::Range,
     .min_args = 1,
     .max_args = 2,
     .check = CheckStyle::Typed,
     .accepts = {kString, kInt, kAnyType, kAnyType, kAnyType},
     .result = TYPE_STRING,
     .opcode = op(mnemoinic::FILEINFO),
     .operand_count = 2,
     .operands = {fileQuery(Q::ListFiles), kOperandArgCount, 0}},
    queryByArgumentRow("file_size", TYPE_LONG, fileQuery(Q::FileSizeOfPath),
                       fileQuery(Q::FileSizeOfHandle)),
    queryByArgumentRow("modified_date", TYPE_TIMESTAMP, fileQuery(Q::ModifiedDateOfPath),
                       fileQuery(Q::ModifiedDateOfHandle)),
    folderRow("temporary_directory", fileQuery(Q::TemporaryDirectory)),
    folderRow("desktop_directory", fileQuery(Q::DesktopDirectory)),
    folderRow("documents_directory", fileQuery(Q::DocumentsDirectory)),
    folderRow("home_directory", fileQuery(Q::HomeDirectory)),
    folderRow("applicationsupport_directory", fileQuery(Q::ApplicationSupportDirectory)),
    pathRow("delete_file", 1, mnemoinic::DELETEFILE),
    pathRow("create_directory", 1, mnemoinic::CREDIRS),
    pathRow("delete_directory", 1, mnemoinic::DELETEDIR),
    pathRow("move_file", 2, mnemoinic::FILEMOVE),
    pathRow("copy_file", 2, mnemoinic::FILECOPY),
};

} // namespace

std::span<const BuiltinRow> folderBuiltins() { return kRows; }
