// FileMaker SQL queries: the query table and the operations behind the SQL instructions.
#include "library/fm_sql_command.h"

#include <cstdint>
#include <stdexcept>

#include "library/fm_sql_rewrite.h"

namespace zyl {

namespace {

// Being [[noreturn]], this lets sql_getpar end on the call without a return value.
[[noreturn]] void throw_invalid_mode(int mode) {
  throw std::invalid_argument("SQL getpar invalid mode:" + std::to_string(mode));
}

}  // namespace

// The context is kept by address, so it must be non-null and still alive when execute runs, which
// dereferences it.
ZYL_SQLCommand::ZYL_SQLCommand(std::string sql, std::string file, SqlRunContext* runtime)
    : owner_runtime(runtime), sql_text(std::move(sql)), file_name(std::move(file)) {}

// Both INTO members are cleared first, so if the rewrite throws, no targets from an earlier
// statement remain.
std::string ZYL_SQLCommand::ReplacePlaceholders(std::string_view sql) {
  into_clause.clear();
  into_list.clear();
  SqlIntoSplit split =
      rewrite_sql_statement(sql, *owner_runtime, SqlQuoting::kFileMaker, filemaker_sql_literal);
  into_clause = std::move(split.into_clause);
  into_list = std::move(split.into_list);
  // The explicit move is needed because a member of a local object is not moved implicitly on
  // return.
  return std::move(split.statement);
}

void ZYL_SQLCommand::PushDataToArrays() {
  // Targets are resolved once for the whole result and need nrows, so execute sets the row count
  // before calling here.
  const std::vector<SqlIntoTarget> targets =
      resolve_into_targets(into_list, nrows, *owner_runtime);
  for (const std::vector<std::string>& row : host_result) {
    ncols = row.size();
    if (ncols != targets.size()) {
      owner_runtime->write_console(
          "\nERROR: Number of columns does not match number of INTO variables"
          "\nIgnoring the INTO part of the SQL");
      // Emptying into_list also changes the later answer: get_text_result then returns the joined
      // rows instead of "OK". With 3 columns and 2 targets, for example, the caller gets the data
      // as text.
      into_clause.clear();
      into_list.clear();
      return;
    }
    store_into_row(targets, row, *owner_runtime);
  }
}

void ZYL_SQLCommand::execute(FileSqlExecutor& env) {
  // The argument is a view of sql_text itself; this works because the assignment happens only
  // after the call has returned its new string.
  sql_text = ReplacePlaceholders(sql_text);
  host_result.clear();
  const int err = env.execute_file_sql(sql_text, file_name, host_result);
  nrows = host_result.size();
  // INTO targets are filled before the error code is tested, so rows delivered along with an error
  // are stored too.
  if (!into_list.empty()) PushDataToArrays();
  if (err == 0) return;
  owner_runtime->write_console("\nSQL Query: " + sql_text + "\n");
  // The unconditional variant is used because get_text_result would give just "OK" for a statement
  // with INTO targets.
  throw std::runtime_error("SQL execution error: " + std::to_string(err) + "\n" +
                           get_text_resultAlways());
}

std::string ZYL_SQLCommand::get_text_result() const {
  if (!into_list.empty()) return "OK";
  return get_text_resultAlways();
}

std::string ZYL_SQLCommand::get_text_resultAlways() const {
  return join_sql_rows(host_result, column_sep, row_sep);
}

std::vector<std::string> ZYL_SQLCommand::getRow(int index) const {
  // Rows count from 0: with 3 rows, indexes 0 to 2 give a row, while -1 and 3 give an empty
  // vector.
  if (index < 0 || static_cast<std::size_t>(index) >= host_result.size()) return {};
  return host_result[static_cast<std::size_t>(index)];
}

int SqlCommandTable::add(std::unique_ptr<ZYL_SQLCommand> command) {
  return slots_.put(std::move(command), static_cast<std::size_t>(INT32_MAX));
}

ZYL_SQLCommand& SqlCommandTable::checked(int id) const {
  return slots_.checked(id, "SQL ident id is not valid:", "SQL ident id is not active:");
}

void SqlCommandTable::release(int id) {
  checked(id);
  slots_.release(id);
}

int sql_query(std::string sql, SqlRunContext& context, FileSqlExecutor& env) {
  const int id = global_sql.add(std::make_unique<ZYL_SQLCommand>(std::move(sql), "", &context));
  global_sql.checked(id).execute(env);
  return id;
}

std::string executesql(std::string sql, const std::optional<std::string>& row_sep,
                       const std::optional<std::string>& column_sep, SqlRunContext& context,
                       FileSqlExecutor& env) {
  // The command is a local that never enters global_sql, so no id has to be released afterwards.
  ZYL_SQLCommand command(std::move(sql), "", &context);
  if (row_sep) command.set_row_separator(*row_sep);
  if (column_sep) command.set_column_separator(*column_sep);
  command.execute(env);
  return command.get_text_result();
}

std::vector<std::string> sql_getrow(int id, int row) { return global_sql.checked(id).getRow(row); }

std::uint64_t sql_getpar(int id, int mode) {
  const ZYL_SQLCommand& command = global_sql.checked(id);
  if (mode == 0) return command.getRowCount();
  if (mode == 1) return command.getColCount();
  throw_invalid_mode(mode);
}

int sql_setpar(int id, int mode) {
  global_sql.checked(id);
  // The mode is tested before the release, so an invalid mode throws and leaves the query in the
  // table.
  if (mode != 0) throw_invalid_mode(mode);
  global_sql.release(id);
  return 0;
}

}  // namespace zyl
