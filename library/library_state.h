// Process-wide state of the library, kept in one place: the handle tables of the SQL
// instructions. (The open-file table is the runtime's, vm/runtime_state.h.)
//
// Ids handed to ZYL code index these tables; they survive single runs. Not locked:
// every user runs on the thread on which the host calls the plug-in.
#pragma once

namespace zyl {

class SqlCommandTable;
class MysqlConnectionTable;
class MysqlResultSetTable;

// FileMaker SQL queries (library/fm_sql_command.h); emptied at plug-in shutdown.
extern SqlCommandTable global_sql;
// MySQL connections and result sets (library/mysql_command.h); they stay until the
// process ends.
extern MysqlConnectionTable global_mysql;
extern MysqlResultSetTable global_mysql_resultset;

}  // namespace zyl
