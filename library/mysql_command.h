// MySQL connections of the language: the connection object ZYL_mySQLCommand, the
// result-set record ZYL_mySQLResultSet, the process-wide tables `global_mysql` and
// `global_mysql_resultset`, and the operations behind MYSQL_CONNECT, MYSQL_EXECUTE,
// MYSQL_GETROW, MYSQL_SETPAR and MYSQL_GETPAR.
//
// Connection ids are indexes of `global_mysql` (below 16000); result-set ids are 16000 +
// the index in `global_mysql_resultset`. Both tables survive runs and plug-in shutdown;
// entries are reused lowest index first. A result set is a complete copy of its rows
// and stays readable after its connection is closed.
//
// Statements take the placeholders and INTO clause of FileMaker queries
// (library/fm_sql_rewrite.h); texts are escaped with the connection's own escaping, which
// follows the server's SQL mode, and placeholders are not looked for inside quoted
// spans or comments. Errors: std::runtime_error for failed connects, statement and server
// errors, std::invalid_argument for bad ids and modes, std::out_of_range for a read past
// the last row. Runs on the host's calling thread; the tables are not locked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/fm_sql_context.h"
#include "library/fm_sql_handle_table.h"
#include "library/library_state.h"
#include "library/mysql_client.h"

namespace zyl {

// First result-set id; every id below it names a connection.
inline constexpr int kFirstResultSetId = 16000;

class ZYL_mySQLCommand {
 public:
  // Stores the five texts (an empty port becomes "3306"); nothing is sent yet.
  ZYL_mySQLCommand(std::string host, std::string port, std::string user, std::string password,
                   std::string database, MysqlTimeouts timeouts = {});

  // Connects and logs in, then runs "SELECT 'Hello World!'" once. A failure to resolve,
  // connect or log in throws std::runtime_error "Error(Connect): " + the error code's text
  // ("mysql.client:2005") + " " + the client's or the server's reason; an error of the
  // test statement is raised as a server error.
  void connect();
  bool is_connected() const { return connection_.connected(); }

  // Runs a statement for its text result (separators of the connection), or "OK" after
  // INTO binding. A server error is answered as "ERROR: …" text and written, with the
  // statement, to the console.
  std::string ExecuteMySql(std::string_view sql, SqlRunContext& context);
  // Runs a statement into a new result set and returns its id; errors are raised.
  int execute(std::string_view sql, SqlRunContext& context);

  void set_column_separator(std::string text) { column_sep = std::move(text); }
  void set_row_separator(std::string text) { row_sep = std::move(text); }
  std::uint64_t getRowCount() const { return nrows; }
  std::uint64_t getColCount() const { return ncols; }

  // The rewritten statement with MySQL literals; sets into_clause and into_list.
  std::string ReplacePlaceholders(std::string_view sql, const SqlRunContext& context);
  // INTO binding of a result (MySQL rules: a row whose field count differs from the
  // targets raises "ERROR: Number of columns does not match number of INTO variables").
  void PushDataToArrays(const MysqlResult& results, SqlRunContext& context);

  // The TLS cipher of the connection, "" when plain.
  std::string tls_cipher() const { return connection_.tls_cipher(); }
  // Closes the network connection.
  void close() { connection_.close(); }

  std::string host_name;
  std::string port_text;
  std::string user_name;
  std::string db_name;
  std::string into_clause;
  std::string into_list;
  std::uint64_t nrows = 0;  // rows of the last text query
  std::uint64_t ncols = 0;  // fields per row of the last text query
  int conn_id = 0;          // index in global_mysql
  std::string column_sep;   // both separators start empty and stay set
  std::string row_sep;

 private:
  std::string literal(const SqlValue& value, std::string_view placeholder) const;
  // "ERROR: <code>\nServer diagnostics: <message>\n"; also writes it with the
  // statement to the console.
  std::string report_error(const MysqlError& error, std::string_view statement,
                           SqlRunContext& context) const;

  std::string password_text;  // handed to the client library only
  MysqlTimeouts timeouts_;
  MysqlConnection connection_;
};

struct ZYL_mySQLResultSet {
  int owner_conn = 0;           // conn_id of the connection that ran the query
  std::uint64_t nrows = 0;
  std::uint64_t ncols = 0;      // fields of row 0; 0 without rows
  bool is_active = false;       // clear: counts as closed
  std::vector<std::string> column_labels;  // filled only when there are rows
  std::int64_t cursor_pos = -1;  // row read last; -1 before the first read
  MysqlResult query_results;
};

// Owns the connections; a connection id is its index.
class MysqlConnectionTable {
 public:
  // Puts the connection into the first empty entry (or appends it); returns its id.
  // Throws std::runtime_error when every id below 16000 is taken.
  int add(std::unique_ptr<ZYL_mySQLCommand> connection);
  // "mySQL ident id is not valid:" / "mySQL ident id is not active:".
  ZYL_mySQLCommand& checked(int id) const;
  // The check of the count queries: "MySQL connection id is not valid:" /
  // "NySQL connection id is not active:".
  ZYL_mySQLCommand& checked_for_count(int id) const;
  // Closes and releases the connection of a checked id.
  void release(int id);
  std::size_t size() const { return slots_.size(); }

 private:
  SqlHandleSlots<ZYL_mySQLCommand> slots_;
};

// Owns the result sets; a result-set id is 16000 + its index.
class MysqlResultSetTable {
 public:
  // The first free entry (empty or inactive) gets a fresh result set; returns its index.
  std::size_t acquire();
  ZYL_mySQLResultSet& at(std::size_t index) { return *entries_[index]; }
  // The result-set check: "Invalid result-set ID:", "Result-set index out of range:",
  // "Result-set not active:".
  ZYL_mySQLResultSet& checked(int id);
  // The check of ids of 16000 and above, without the "Invalid result-set ID:" step.
  ZYL_mySQLResultSet& checked_index(int id);
  // Releases a checked result set; its entry becomes empty.
  void release(int id);
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<std::unique_ptr<ZYL_mySQLResultSet>> entries_;
};

// The process-wide tables, global_mysql and global_mysql_resultset, are in
// library/library_state.h. They survive runs and plug-in shutdown.

// A row of a result set with the labels of its columns.
struct MysqlLabelledRow {
  std::vector<std::string> fields;  // binary columns as raw bytes, NULL as ""
  std::vector<std::string> labels;
};

// MYSQL_CONNECT (`mysql_connect`): makes, stores and connects a connection; returns its
// id. A connection that fails is released and its error raised: no id is handed out.
// A host, port, user, password or database holding a zero byte throws
// std::invalid_argument "MySQL host holds a zero byte: " + host (and so on; the
// password is not quoted) before anything is made (core/zero_bytes.h).
int mysql_connect(std::string host, std::string port, std::string user, std::string password,
                  std::string database, MysqlTimeouts timeouts = {});
// MYSQL_EXECUTE 1,n (`executemysql`): separators that are given are stored on the
// connection first.
std::string executemysql(int connection_id, std::string_view sql,
                         const std::optional<std::string>& row_sep,
                         const std::optional<std::string>& column_sep, SqlRunContext& context);
// MYSQL_EXECUTE 0 (`mysql_query`): returns the result-set id.
int mysql_query(int connection_id, std::string_view sql, SqlRunContext& context);
// MYSQL_GETROW (`mysql_getrow`): the next row of a result set. Past the last row it
// throws std::out_of_range "No row left in result set " + id + " (" + count + " rows, all
// read)" ("1 row" for one), and so does every later read.
MysqlLabelledRow mysql_getrow(int result_set_id);
// MYSQL_GETPAR (`mysql_getrowcount` mode 0, `mysql_getcolumncount` mode 1), for a
// connection id or a result-set id.
std::uint64_t mysql_getpar(int id, int mode);
// MYSQL_SETPAR (`mysql_close`, mode 0): closes a connection or a result set; returns 0.
int mysql_setpar(int id, int mode);

}  // namespace zyl
