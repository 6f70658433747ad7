// Instructions of FileMaker SQL queries and MySQL connections.
//
// The queries, connections and result sets live in the library's process-wide tables
// (library/fm_sql_command.h, library/mysql_command.h); these handlers take their
// operands from the stack, hand the library the running function (for placeholders
// and INTO variables) and the host's file SQL service, and leave the result in the slot
// of the deepest operand. Rows come back as temporary string arrays.
#pragma once

class ZYL_Runtime;

struct SqlHandlers {
  using R = ZYL_Runtime;

  // FileMaker SQL on the calling file (ops_sql.cpp).
  static void op_SQL_EXECUTE(R&, int);
  static void op_SQL_GETROW(R&, int);
  static void op_SQL_GETPAR(R&, int);
  static void op_SQL_SETPAR(R&, int);

  // MySQL connections (ops_sql.cpp).
  static void op_MYSQL_CONNECT(R&, int);
  static void op_MYSQL_EXECUTE(R&, int);
  static void op_MYSQL_GETROW(R&, int);
  static void op_MYSQL_GETPAR(R&, int);
  static void op_MYSQL_SETPAR(R&, int);
};
