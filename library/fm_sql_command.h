// FileMaker SQL queries: the query object ZYL_SQLCommand, the process-wide query table
// `global_sql`, and the operations behind the instructions SQL_EXECUTE, SQL_GETROW,
// SQL_GETPAR and SQL_SETPAR.
//
// A query runs through the host's ExecuteFileSQL, reached through the FileSqlExecutor
// interface (the plug-in adapts the calculation environment of its call; tests use
// SQLite). Placeholders and INTO items are bound to the running function's locals
// through a SqlRunContext (library/fm_sql_context.h); values are written into the
// statement as FileMaker literals, so the host's parameter vector stays empty.
//
// Errors: std::runtime_error for statement, binding and host errors,
// std::invalid_argument for bad ids and modes, with the texts ZYL programs see.
// Not locked: everything runs on the thread on which the host calls the plug-in.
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

namespace zyl {

// The rows of a query, each field as UTF-8 text.
using SqlRows = std::vector<std::vector<std::string>>;

// The host's file SQL service.
class FileSqlExecutor {
 public:
  virtual ~FileSqlExecutor() = default;
  // Runs `statement` against the FileMaker file `file_name` ("" for the file of the
  // current calculation) without parameters. Fills `rows` and returns the host's error
  // code, 0 on success. Throws std::bad_alloc when the host runs out of memory and a
  // plain std::exception for other failures of the host interface.
  virtual int execute_file_sql(const std::string& statement, const std::string& file_name,
                               SqlRows& rows) = 0;
};

class ZYL_SQLCommand {
 public:
  // Stores the statement, the file name and the run; separators tab and carriage return.
  ZYL_SQLCommand(std::string sql, std::string file_name, SqlRunContext* runtime);

  void set_column_separator(std::string text) { column_sep = std::move(text); }
  void set_row_separator(std::string text) { row_sep = std::move(text); }

  // Rewrites the statement, runs it and binds INTO variables (before a host error is
  // reported). A host error writes "\nSQL Query: …" to the console and raises
  // "SQL execution error: " + code + "\n" + the joined rows.
  void execute(FileSqlExecutor& env);

  // "OK" when INTO was used; otherwise the joined rows.
  std::string get_text_result() const;
  // The joined rows, with or without INTO.
  std::string get_text_resultAlways() const;
  std::uint64_t getRowCount() const { return host_result.size(); }
  // Fields of row 0; 0 without rows.
  std::uint64_t getColCount() const { return host_result.empty() ? 0 : host_result[0].size(); }
  // Fields of row `index` (from 0); empty when out of range.
  std::vector<std::string> getRow(int index) const;

  // The rewritten statement; also sets into_clause and into_list.
  std::string ReplacePlaceholders(std::string_view sql);
  // INTO binding of host_result (FileMaker rules: a column count that differs from the
  // targets writes two console lines and drops the INTO part).
  void PushDataToArrays();

  std::uint64_t nrows = 0;                // rows of the last execution
  std::uint64_t ncols = 0;                // fields of the row INTO binding is storing
  SqlRunContext* owner_runtime = nullptr;  // the run that made the query; not owned
  std::string sql_text;                    // the statement; rewritten when it runs
  std::string file_name;                   // "" for the file of the current calculation
  SqlRows host_result;                     // the host's rows
  std::string into_clause;                 // "INTO …" as written, or ""
  std::string into_list;                   // the list after INTO, or ""
  std::string column_sep = "\t";
  std::string row_sep = "\r";
};

// Owns the queries of `sql_query`; a query's id is its index.
class SqlCommandTable {
 public:
  // Puts the query into the first empty entry (or appends it) and returns its id.
  int add(std::unique_ptr<ZYL_SQLCommand> command);
  // The query with this id; "SQL ident id is not valid:" / "SQL ident id is not active:".
  ZYL_SQLCommand& checked(int id) const;
  // Empties the entry of a checked id.
  void release(int id);
  // Empties the whole table (plug-in shutdown); ids start again at 0.
  void clear() { slots_.clear(); }
  std::size_t size() const { return slots_.size(); }

 private:
  SqlHandleSlots<ZYL_SQLCommand> slots_;
};

// The process-wide query table, global_sql, is in library/library_state.h.

// SQL_EXECUTE 0 (`sql_query`): makes, stores and runs a query; returns its id.
int sql_query(std::string sql, SqlRunContext& context, FileSqlExecutor& env);
// SQL_EXECUTE 1,n (`executesql`): runs a query that is not kept and returns its text
// result. Separators that are given replace the defaults.
std::string executesql(std::string sql, const std::optional<std::string>& row_sep,
                       const std::optional<std::string>& column_sep, SqlRunContext& context,
                       FileSqlExecutor& env);
// SQL_GETROW (`sql_getrow`): the fields of a row; empty when the row is out of range.
std::vector<std::string> sql_getrow(int id, int row);
// SQL_GETPAR (`sql_getrowcount` mode 0, `sql_getcolumncount` mode 1).
std::uint64_t sql_getpar(int id, int mode);
// SQL_SETPAR (`sql_close`, mode 0): releases the query; returns 0.
int sql_setpar(int id, int mode);

}  // namespace zyl
