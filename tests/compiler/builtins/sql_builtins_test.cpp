// Built-ins for FileMaker SQL and MySQL.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// Checks the SQL built-ins for FileMaker and for MySQL, which have separate but similarly built
// instructions. Related calls share an instruction, and its first operand selects the variant. The
// tables cover the instructions and result types first, then the messages for wrong types and
// counts.
TEST(SqlBuiltins, Calls) {
  // Variant 0 of the execute instructions returns an INT and has no count. Variant 1 returns text
  // and adds the argument count, so executesql with two arguments gives SQL_EXECUTE 1 2. In
  // GETPAR, 0 asks for the row count and 1 for the column count.
  expectCalls({
      {"sql_query(\"SELECT a FROM t\")", "LDSTR 0, SQL_EXECUTE 0", TYPE_INT},
      {"executesql(\"SELECT a FROM t\", \";\")", "LDSTR 0, LDSTR 1, SQL_EXECUTE 1 2", TYPE_STRING},
      {"sql_getrow(i, 1)", "LDVARL 0, LDINT 1, SQL_GETROW", TYPE_ARRAY},
      {"sql_getrowcount(i)", "LDVARL 0, SQL_GETPAR 0", TYPE_INT},
      {"sql_getcolumncount(i)", "LDVARL 0, SQL_GETPAR 1", TYPE_INT},
      {"sql_close(i)", "LDVARL 0, SQL_SETPAR 0", TYPE_INT},
      {"mysql_connect(s, s, s, s, s)", "LDVARL 3, LDVARL 3, LDVARL 3, LDVARL 3, LDVARL 3, MYSQL_CONNECT 0",
       TYPE_INT},
      {"executemysql(i, \"SELECT 1\", \";\", \",\")",
       "LDVARL 0, LDSTR 0, LDSTR 1, LDSTR 2, MYSQL_EXECUTE 1 4", TYPE_STRING},
      {"mysql_query(i, s)", "LDVARL 0, LDVARL 3, MYSQL_EXECUTE 0", TYPE_INT},
      {"mysql_getrow(i)", "LDVARL 0, MYSQL_GETROW", TYPE_ARRAY},
      {"mysql_getrowcount(i)", "LDVARL 0, MYSQL_GETPAR 0", TYPE_INT},
      {"mysql_getcolumncount(i)", "LDVARL 0, MYSQL_GETPAR 1", TYPE_INT},
      {"mysql_close(i)", "LDVARL 0, MYSQL_SETPAR 0", TYPE_INT},
  });
}

TEST(SqlBuiltins, Messages) {
  // Checks run from the last argument to the first, so executemysql(l, 2, s) reports the 2 before
  // the connection. That first argument has a message of its own and must be an INTEGER; even a
  // LONG is refused. mysql_close uses the general message instead.
  expectCalls({
      {"sql_getrow(i, \"1\")", "LDVARL 0, LDSTR 0, SQL_GETROW", TYPE_ARRAY,
       {"Expected parameter to be INTEGER, is: STRING"}},
      {"mysql_connect(s, s, s, s)", "LDVARL 3, LDVARL 3, LDVARL 3, LDVARL 3, MYSQL_CONNECT 0", TYPE_INT,
       {"'mysql_connect' Wrong number of parameters: Required: 5 given: 4"}},
      {"executemysql(\"c\", \"SELECT 1\")", "LDSTR 0, LDSTR 1, MYSQL_EXECUTE 1 2", TYPE_STRING,
       {"MYSQL need connection-id as first parameter, as type int"}},
      {"executemysql(l, 2, s)", "LDVARL 1, LDINT 2, LDVARL 3, MYSQL_EXECUTE 1 3", TYPE_STRING,
       {"Expected parameter to be STRING, is: INTEGER",
        "MYSQL need connection-id as first parameter, as type int"}},
      {"executesql(s, s, 1)", "LDVARL 3, LDVARL 3, LDINT 1, SQL_EXECUTE 1 3", TYPE_STRING,
       {"Expected parameter to be STRING, is: INTEGER"}},
      {"mysql_close(s)", "LDVARL 3, MYSQL_SETPAR 0", TYPE_INT,
       {"Expected parameter to be INTEGER, is: STRING"}},
  });
}

} // namespace
