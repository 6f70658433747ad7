// MySQL connections and result sets, and the operations behind the MYSQL instructions.
#include "library/mysql_command.h"

#include <stdexcept>

#include "core/zero_bytes.h"
#include "library/fm_sql_rewrite.h"

namespace zyl {

namespace {

// Keeps open MySQL connections and stored query results in two tables and carries out the MYSQL
// operations on them by integer id. mysql_connect() yields a connection id; a statement then
// passes through ReplacePlaceholders(), which fills in values and splits off the INTO part, before
// it is sent. executemysql() returns the rows as text or stores them into the INTO targets, while
// mysql_query() keeps them in a result-set slot that mysql_getrow() reads row by row. Ids from
// kFirstResultSetId up mean result sets and lower ones connections.
constexpr std::string_view kDefaultPortText = "3306";

std::string error_head(const MysqlError& error) {
  return "ERROR: " + mysql_error_code_text(error) + "\nServer diagnostics: " +
         error.server_message + "\n";
}

[[noreturn]] void throw_getpar_mode(int mode) {
  throw std::invalid_argument("SQL getpar invalid mode:" + std::to_string(mode));
}

[[noreturn]] void throw_setpar_mode(int mode) {
  throw std::invalid_argument("mySQL setpar invalid mode:" + std::to_string(mode));
}

// NULL and the empty string both come out as empty text.
std::string cell_text(const MysqlColumn& column, const MysqlCell& cell) {
  return cell ? mysql_text_form(column.kind, *cell) : std::string();
}



}  // namespace

ZYL_mySQLCommand::ZYL_mySQLCommand(std::string host, std::string port, std::string user,
                                   std::string password, std::string database,
                                   MysqlTimeouts timeouts)
    : host_name(std::move(host)),
      port_text(port.empty() ? std::string(kDefaultPortText) : std::move(port)),
      user_name(std::move(user)),
      db_name(std::move(database)),
      password_text(std::move(password)),
      timeouts_(timeouts) {}

// Throws on failure, and mysql_connect() then takes the table entry back. The query after the
// login shows that the server also runs statements; its result is dropped.
void ZYL_mySQLCommand::connect() {
  MysqlError error;
  const MysqlConnectParams params{host_name, port_text, user_name, password_text, db_name,
                                  timeouts_};
  if (!connection_.open(params, error))
    throw std::runtime_error("Error(Connect): " + mysql_error_code_text(error) + " " + error.message);
  MysqlResult ignored;
  if (!connection_.run("SELECT 'Hello World!'", ignored, error))
    throw std::runtime_error(error_head(error));
}

// Text is escaped by the connection itself, so the literal fits the server's current escape mode.
std::string ZYL_mySQLCommand::literal(const SqlValue& value, std::string_view placeholder) const {
  const SqlLiteralForms forms{"'", "'", "'", [this](std::string_view text) {
                                return connection_.escape_string(text);
                              }};
  return sql_value_literal(value, placeholder, forms);
}

std::string ZYL_mySQLCommand::ReplacePlaceholders(std::string_view sql,
                                                  const SqlRunContext& context) {
  // Emptied first, so that a rewrite that throws does not leave the INTO targets of the previous
  // statement behind.
  into_clause.clear();
  into_list.clear();
  // Asked anew for each statement: the mode decides whether a backslash inside quotes is an
  // ordinary character, and with the wrong rule the end of a string would be misjudged.
  const SqlQuoting quoting = connection_.no_backslash_escapes()
                                 ? SqlQuoting::kMySqlNoBackslashEscapes
                                 : SqlQuoting::kMySql;
  SqlIntoSplit split = rewrite_sql_statement(
      sql, context, quoting,
      [this](const SqlValue& value, std::string_view placeholder) {
        return literal(value, placeholder);
      });
  into_clause = std::move(split.into_clause);
  into_list = std::move(split.into_list);
  return std::move(split.statement);
}

// Resolves the targets once for the full row count, then stores row by row. The width check sits
// inside the loop, so an empty result is not checked; as all rows are equally wide, a mismatch
// shows at the first row, before any row is stored.
void ZYL_mySQLCommand::PushDataToArrays(const MysqlResult& results, SqlRunContext& context) {
  const std::vector<SqlIntoTarget> targets =
      resolve_into_targets(into_list, results.rows.size(), context);
  std::vector<std::string> fields;
  for (const std::vector<MysqlCell>& row : results.rows) {
    ncols = row.size();
    if (ncols != targets.size())
      throw std::runtime_error("ERROR: Number of columns does not match number of INTO variables");
    fields.clear();
    for (std::size_t i = 0; i < row.size(); ++i)
      fields.push_back(cell_text(results.columns[i], row[i]));
    store_into_row(targets, fields, context);
  }
}

// The console gets the error and the statement with its values filled in; the return value holds
// only the error. ExecuteMySql() hands that text back as its result, while execute() throws it.
std::string ZYL_mySQLCommand::report_error(const MysqlError& error, std::string_view statement,
                                           SqlRunContext& context) const {
  std::string head = error_head(error);
  context.write_console(head + "In SQL: \n" + std::string(statement) + "\n");
  return head;
}

std::string ZYL_mySQLCommand::ExecuteMySql(std::string_view sql, SqlRunContext& context) {
  const std::string statement = ReplacePlaceholders(sql, context);
  // Reset before the run, so a failed statement does not keep the row count of the one before.
  nrows = 0;
  MysqlResult result;
  MysqlError error;
  if (!connection_.run(statement, result, error)) return report_error(error, statement, context);
  nrows = result.rows.size();
  // No row will set the width below, so it is cleared here. An UPDATE also ends up here: nrows
  // counts rows returned, not rows changed.
  if (nrows == 0) ncols = 0;
  if (!into_clause.empty()) {
    PushDataToArrays(result, context);
    return "OK";
  }
  std::string text;
  for (std::size_t r = 0; r < result.rows.size(); ++r) {
    const std::vector<MysqlCell>& row = result.rows[r];
    ncols = row.size();
    for (std::size_t f = 0; f < row.size(); ++f) {
      text += cell_text(result.columns[f], row[f]);
      // With several columns the separator follows each field, the last included, while row_sep
      // stands only between rows: (1, 2) and (3, 4) with "," and ";" give "1,2,;3,4,". A single
      // column gets no column separator.
      if (row.size() > 1) text += column_sep;
    }
    if (r + 1 < result.rows.size()) text += row_sep;
  }
  return text;
}

int ZYL_mySQLCommand::execute(std::string_view sql, SqlRunContext& context) {
  // Done before a slot is taken, so a rewrite that throws uses none up.
  const std::string statement = ReplacePlaceholders(sql, context);
  const std::size_t index = global_mysql_resultset.acquire();
  ZYL_mySQLResultSet& result_set = global_mysql_resultset.at(index);
  result_set.is_active = true;
  result_set.owner_conn = conn_id;
  MysqlError error;
  if (!connection_.run(statement, result_set.query_results, error))
    throw std::runtime_error(report_error(error, statement, context));
  const MysqlResult& results = result_set.query_results;
  result_set.nrows = results.rows.size();
  result_set.ncols = results.rows.empty() ? 0 : results.rows[0].size();
  result_set.column_labels.clear();
  // An empty result gets no labels, in line with its ncols of 0.
  if (!results.rows.empty())
    for (const MysqlColumn& column : results.columns) result_set.column_labels.push_back(column.name);
  // One before the first row, because mysql_getrow() advances before it reads.
  result_set.cursor_pos = -1;
  return kFirstResultSetId + static_cast<int>(index);
}

// Connection ids have to stay below kFirstResultSetId, since mysql_getpar() and mysql_setpar()
// tell the two kinds apart by that number alone; the bound is handed to the slot table here.
int MysqlConnectionTable::add(std::unique_ptr<ZYL_mySQLCommand> connection) {
  return slots_.put(std::move(connection), static_cast<std::size_t>(kFirstResultSetId));
}

ZYL_mySQLCommand& MysqlConnectionTable::checked(int id) const {
  return slots_.checked(id, "mySQL ident id is not valid:", "mySQL ident id is not active:");
}

// The same lookup as checked() with other error texts, used by mysql_getpar().
ZYL_mySQLCommand& MysqlConnectionTable::checked_for_count(int id) const {
  return slots_.checked(id, "MySQL connection id is not valid:",
                        "NySQL connection id is not active:");
}

// checked() throws on a bad id before anything is closed. Result sets obtained through this
// connection stay readable, since their rows are copies.
void MysqlConnectionTable::release(int id) {
  checked(id).close();
  slots_.release(id);
}

// Takes the first empty or inactive slot and appends only when there is none, so ids come back
// into use: if index 1 of 0 to 2 was released, the next result set gets index 1. Growing the
// vector moves only the pointers, so references to result sets stay valid.
std::size_t MysqlResultSetTable::acquire() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i] && entries_[i]->is_active) continue;
    entries_[i] = std::make_unique<ZYL_mySQLResultSet>();
    return i;
  }
  entries_.push_back(std::make_unique<ZYL_mySQLResultSet>());
  return entries_.size() - 1;
}

ZYL_mySQLResultSet& MysqlResultSetTable::checked(int id) {
  if (id < kFirstResultSetId)
    throw std::invalid_argument("Invalid result-set ID:" + std::to_string(id));
  return checked_index(id);
}

ZYL_mySQLResultSet& MysqlResultSetTable::checked_index(int id) {
  // For an id below the first one this wraps to a huge value, but the test below refuses the id
  // before the index is used.
  const std::size_t index = static_cast<std::size_t>(id - kFirstResultSetId);
  if (id < kFirstResultSetId || index >= entries_.size())
    throw std::invalid_argument("Result-set index out of range:" + std::to_string(id));
  if (!entries_[index] || !entries_[index]->is_active)
    throw std::invalid_argument("Result-set not active:" + std::to_string(id));
  return *entries_[index];
}

void MysqlResultSetTable::release(int id) {
  checked(id);
  // The entry is emptied but the vector keeps its length, because the other ids are positions in
  // it.
  entries_[static_cast<std::size_t>(id - kFirstResultSetId)].reset();
}

int mysql_connect(std::string host, std::string port, std::string user, std::string password,
                  std::string database, MysqlTimeouts timeouts) {
  // The client library takes these as C strings.
  check_no_zero_byte(host, "MySQL host");
  check_no_zero_byte(port, "MySQL port");
  check_no_zero_byte(user, "MySQL user");
  check_no_zero_byte(password, "MySQL password", false);
  check_no_zero_byte(database, "MySQL database");
  auto connection = std::make_unique<ZYL_mySQLCommand>(
      std::move(host), std::move(port), std::move(user), std::move(password),
      std::move(database), timeouts);
  // Stays valid after the move below, as only the owning pointer moves and not the object.
  ZYL_mySQLCommand& added = *connection;
  const int id = global_mysql.add(std::move(connection));
  added.conn_id = id;
  try {
    added.connect();
  } catch (const std::exception&) {
    global_mysql.release(id);  // the id is not handed out, so its entry is free again
    throw;
  }
  return id;
}

std::string executemysql(int connection_id, std::string_view sql,
                         const std::optional<std::string>& row_sep,
                         const std::optional<std::string>& column_sep, SqlRunContext& context) {
  ZYL_mySQLCommand& connection = global_mysql.checked(connection_id);
  // Separators given here stay with the connection for later calls; one left out keeps its current
  // value.
  if (row_sep) connection.set_row_separator(*row_sep);
  if (column_sep) connection.set_column_separator(*column_sep);
  return connection.ExecuteMySql(sql, context);
}

int mysql_query(int connection_id, std::string_view sql, SqlRunContext& context) {
  return global_mysql.checked(connection_id).execute(sql, context);
}

MysqlLabelledRow mysql_getrow(int result_set_id) {
  ZYL_mySQLResultSet& result_set = global_mysql_resultset.checked(result_set_id);
  // From the initial -1 the first call reaches row 0. With one row, the second call moves to 1 and
  // throws with "(1 row, all read)".
  ++result_set.cursor_pos;
  const MysqlResult& results = result_set.query_results;
  if (result_set.cursor_pos < 0 ||
      static_cast<std::uint64_t>(result_set.cursor_pos) >= results.rows.size()) {
    const std::size_t count = results.rows.size();
    throw std::out_of_range("No row left in result set " + std::to_string(result_set_id) + " (" +
                            std::to_string(count) + (count == 1 ? " row" : " rows") + ", all read)");
  }
  const std::vector<MysqlCell>& row = results.rows[static_cast<std::size_t>(result_set.cursor_pos)];
  MysqlLabelledRow labelled;
  labelled.labels = result_set.column_labels;
  labelled.fields.reserve(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    const MysqlColumn& column = results.columns[i];
    // NULL gives an empty field. Binary fields go out as raw bytes, unlike in executemysql(),
    // which writes them in the form "{ 0x61 }".
    if (!row[i])
      labelled.fields.emplace_back();
    else if (column.kind == MysqlValueKind::kBinary)
      labelled.fields.push_back(*row[i]);
    else
      labelled.fields.push_back(mysql_text_form(column.kind, *row[i]));
  }
  return labelled;
}

// The id alone picks the table. Mode 0 asks for the row count and mode 1 for the column count;
// other modes throw, and as the throwing helper is [[noreturn]], no return is needed after it.
std::uint64_t mysql_getpar(int id, int mode) {
  if (id < kFirstResultSetId) {
    const ZYL_mySQLCommand& connection = global_mysql.checked_for_count(id);
    if (mode == 0) return connection.getRowCount();
    if (mode == 1) return connection.getColCount();
    throw_getpar_mode(mode);
  }
  const ZYL_mySQLResultSet& result_set = global_mysql_resultset.checked_index(id);
  if (mode == 0) return result_set.nrows;
  if (mode == 1) return result_set.ncols;
  throw_getpar_mode(mode);
}

// Mode 0, the only one accepted, releases the connection or result set. The id is checked first,
// so a bad id is reported even when the mode is wrong too.
int mysql_setpar(int id, int mode) {
  if (id < kFirstResultSetId) {
    global_mysql.checked(id);
    if (mode != 0) throw_setpar_mode(mode);
    global_mysql.release(id);
    return 0;
  }
  global_mysql_resultset.checked_index(id);
  if (mode != 0) throw_setpar_mode(mode);
  global_mysql_resultset.release(id);
  return 0;
}

}  // namespace zyl
