// Built-ins for SQL against the calling FileMaker database and against MySQL
// servers. Commands, connections and result sets are int ids at run time.
#include "compiler/builtins_catalogue.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Accepts kStrings = {kString, kString, kString, kString, kString};
constexpr Accepts kOneId = {kInt, kAnyType, kAnyType, kAnyType, kAnyType};

// Arguments checked with the typed check, the last one first. `operation` is the
// first operand word where the instruction has one (-1: none); the execute forms
// add the argument count as second operand.
constexpr BuiltinRow sqlRow(std::string_view name, int min_args, int max_args, Accepts accepts,
                            int result, mnemoinic instruction, int operation = -1,
                            bool with_count = false) {
  const BuiltinRow row = typedRow(name, min_args, max_args, accepts, result, op(instruction));
  if (operation < 0)
    return row;
  return with_count ? withOperands(row, {operation, kOperandArgCount})
                    : withOperands(row, {operation});
}

constexpr BuiltinRow executeMySqlRow() {
  BuiltinRow row = sqlRow("executemysql", 2, 4, {kInt, kString, kString, kString, kAnyType},
                          TYPE_STRING, mnemoinic::MYSQL_EXECUTE, 1, true);
  row.own_messages[0] = "MYSQL need connection-id as first parameter, as type int";
  return row;
}

constexpr BuiltinRow kRows[] = {
    sqlRow("sql_query", 1, 1, kStrings, TYPE_INT, mnemoinic::SQL_EXECUTE, 0),
    sqlRow("executesql", 1, 3, kStrings, TYPE_STRING, mnemoinic::SQL_EXECUTE, 1, true),
    sqlRow("sql_getrow", 2, 2, {kInt, kInt, kAnyType, kAnyType, kAnyType}, TYPE_ARRAY,
           mnemoinic::SQL_GETROW),
    sqlRow("sql_getrowcount", 1, 1, kOneId, TYPE_INT, mnemoinic::SQL_GETPAR, 0),
    sqlRow("sql_getcolumncount", 1, 1, kOneId, TYPE_INT, mnemoinic::SQL_GETPAR, 1),
    sqlRow("sql_close", 1, 1, kOneId, TYPE_INT, mnemoinic::SQL_SETPAR, 0),
    // host, port, user, password, database
    sqlRow("mysql_connect", 5, 5, kStrings, TYPE_INT, mnemoinic::MYSQL_CONNECT, 0),
    executeMySqlRow(),
    sqlRow("mysql_query", 2, 2, {kInt, kString, kAnyType, kAnyType, kAnyType}, TYPE_INT,
           mnemoinic::MYSQL_EXECUTE, 0),
    sqlRow("mysql_getrow", 1, 1, kOneId, TYPE_ARRAY, mnemoinic::MYSQL_GETROW),
    sqlRow("mysql_getrowcount", 1, 1, kOneId, TYPE_INT, mnemoinic::MYSQL_GETPAR, 0),
    sqlRow("mysql_getcolumncount", 1, 1, kOneId, TYPE_INT, mnemoinic::MYSQL_GETPAR, 1),
    sqlRow("mysql_close", 1, 1, kOneId, TYPE_INT, mnemoinic::MYSQL_SETPAR, 0),
};

} // namespace

std::span<const BuiltinRow> sqlBuiltins() { return kRows; }
