// FileMaker SQL and MySQL instructions: the running function as the SQL code's run
// context, the host's ExecuteFileSQL as its file SQL service, and the stack work.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/consolle.h"
#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "fmx/text.h"
#include "library/date_time.h"
#include "library/fm_sql_command.h"
#include "library/fm_sql_context.h"
#include "library/mysql_command.h"
#include "vm/handlers_sql.h"
#include "vm/ops_text_support.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

using H = SqlHandlers;

namespace {

// The running function as the SQL code sees it: its name, its package's string pool,
// its locals and the run's user arrays. Lives for one instruction.
class RuntimeSqlContext final : public zyl::SqlRunContext {
 public:
  explicit RuntimeSqlContext(ZYL_Runtime& rt) : rt_(rt) {}

  std::string current_function_name() const override { return rt_.getCurrentFunctionName(); }

  const std::vector<std::string>& current_string_literals() const override {
    static const std::vector<std::string> kNone;
    const std::vector<std::string>* pool = rt_.getCurrentPackageStringLiterals();
    return pool != nullptr ? *pool : kNone;
  }

  zyl::SqlValue local_value(int slot) const override {
    const vstack& cell = rt_.getVariableAtIndex(slot);
    zyl::SqlValue value;
    value.type = cell.type;
    value.ival = cell.ival;
    value.lval = cell.lval;
    value.dval = cell.dval;
    if (cell.type == TYPE_STRING) value.text = cell.text;
    return value;
  }

  void store_local(int slot, const zyl::SqlValue& value) override {
    write_payload(rt_.getVariableAtIndex(slot), value);
  }

  int array_element_type(int slot) const override { return array_of(slot).elem_type; }

  void clear_array(int slot) override { array_of(slot).clear(); }

  void append_to_array(int slot, const zyl::SqlValue& value) override {
    arrdefs& array = array_of(slot);
    array.check_room(1);
    arr_cell& element = array.cells().emplace_back();
    element.value.setType(static_cast<var_types>(value.type));
    write_payload(element.value, value);
  }

  std::int64_t datetime_from_text(const std::string& text, int type) const override {
    return zyl::getdatetimefromstring(text, type, std_date_format);
  }

  void write_console(std::string_view text) override { consolle << text; }

 private:
  // The user array that the local in `slot` holds.
  arrdefs& array_of(int slot) const {
    const vstack& cell = rt_.getVariableAtIndex(slot);
    if (cell.type != TYPE_ARRAY) throw std::runtime_error("SQL INTO: variable is not an array");
    ZYL_Runtime::__arrcheck(rt_.user_arrays, cell.ival, rt_.pc);
    return rt_.user_arrays[static_cast<size_t>(cell.ival)];
  }

  // Writes the payload that belongs to value.type; the cell takes that tag.
  static void write_payload(vstack& cell, const zyl::SqlValue& value) {
    const auto type = static_cast<var_types>(value.type);
    if (cell.type != type) cell.setType(type);
    switch (type) {
      case TYPE_UNDEFINED:
      case TYPE_INT:
      case TYPE_BOOL:
        cell.ival = value.ival;
        break;
      case TYPE_LONG:
      case TYPE_DATE:
      case TYPE_TIME:
      case TYPE_TIMESTAMP:
        cell.lval = value.lval;
        break;
      case TYPE_DOUBLE:
        cell.dval = value.dval;
        break;
      case TYPE_STRING:
        cell.text = value.text;
        break;
      default:
        break;
    }
  }

  ZYL_Runtime& rt_;
};

// ExecuteFileSQL of the calculation that runs the function, without parameters; every
// field read as text.
class HostFileSql final : public zyl::FileSqlExecutor {
 public:
  explicit HostFileSql(const fmx::ExprEnv* env) : env_(env) {}

  int execute_file_sql(const std::string& statement, const std::string& file_name,
                       zyl::SqlRows& rows) override {
    if (env_ == nullptr) throw std::runtime_error("SQL needs a FileMaker calculation to run in");
    fmx::Text statement_text;
    statement_text.assign_with_length(statement.data(), statement.size());
    fmx::Text file_text;
    file_text.assign_with_length(file_name.data(), file_name.size());
    const fmx::DataVect no_parameters;
    fmx::RowVect host_rows;
    const int code = env_->ExecuteFileSQL(statement_text, file_text, no_parameters, host_rows);
    rows.clear();
    rows.reserve(host_rows.size());
    for (std::uint32_t r = 0; r < host_rows.size(); ++r) {
      const fmx::DataVect& host_row = host_rows.at(r);
      std::vector<std::string>& row = rows.emplace_back();
      row.reserve(host_row.size());
      for (std::uint32_t f = 0; f < host_row.size(); ++f) row.push_back(host_row.at_as_text(f).utf8());
    }
    return code;
  }

 private:
  const fmx::ExprEnv* env_;
};

// The separator argument at stack index i, when the call has it.
std::optional<std::string> text_if(ZYL_Runtime& rt, bool present, int i) {
  if (!present) return std::nullopt;
  return rt.getstringfromstack(i);
}

// id -> `query(id, mode)` as an int, the mode being operand 1 (0 without one): the
// parameter instructions of both SQL families.
template <class Query>
void int_of_id(ZYL_Runtime& rt, int operand_count, Query query) {
  rt.__stackcheck(1, rt.pc);
  const int mode = operand_count >= 1 ? rt.operand(1) : 0;
  rt.set_result_int(1, static_cast<int32_t>(query(rt.getintfromstack(rt.sp), mode)));
}

}  // namespace

// Operand 0 (`sql_query`): text -> query id. Operands 1, n (`executesql`): text
// [, row separator [, column separator]] -> the result text.
void H::op_SQL_EXECUTE(R& rt, int operand_count) {
  if (operand_count < 1) return;
  const int operation = rt.operand(1);
  RuntimeSqlContext context(rt);
  HostFileSql host(rt.loop.env);
  if (operation == 0) {
    rt.__stackcheck(1, rt.pc);
    rt.set_result_int(1, zyl::sql_query(rt.getstringfromstack(rt.sp), context, host));
    return;
  }
  if (operation != 1) return;
  const int n = operand_count >= 2 && rt.operand(2) > 1 ? rt.operand(2) : 1;
  rt.__stackcheck(n, rt.pc);
  const int first = rt.sp - n + 1;
  const std::optional<std::string> row_sep = text_if(rt, n >= 2, first + 1);
  const std::optional<std::string> column_sep = text_if(rt, n >= 3, first + 2);
  rt.set_result_text(n, zyl::executesql(rt.getstringfromstack(first), row_sep, column_sep, context, host));
}

// id, row -> array of the row's fields.
void H::op_SQL_GETROW(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const int id = rt.getintfromstack(rt.sp - 1);
  const int row = rt.getintfromstack(rt.sp);
  text_ops::set_result_string_array(rt, 2, zyl::sql_getrow(id, row));
}

// id -> row count (operand 0) or column count (operand 1).
void H::op_SQL_GETPAR(R& rt, int operand_count) { int_of_id(rt, operand_count, zyl::sql_getpar); }

// id -> 0, the query released (operand 0).
void H::op_SQL_SETPAR(R& rt, int operand_count) { int_of_id(rt, operand_count, zyl::sql_setpar); }

// host, port, user, password, database -> connection id.
void H::op_MYSQL_CONNECT(R& rt, int) {
  rt.__stackcheck(5, rt.pc);
  const int first = rt.sp - 4;
  std::string host = rt.getstringfromstack(first);
  std::string port = rt.getstringfromstack(first + 1);
  std::string user = rt.getstringfromstack(first + 2);
  std::string password = rt.getstringfromstack(first + 3);
  std::string database = rt.getstringfromstack(first + 4);
  // The password cell is overwritten by the result; the copy goes with this call.
  rt.stack[static_cast<size_t>(first + 3)].text.clear();
  rt.set_result_int(5, zyl::mysql_connect(std::move(host), std::move(port), std::move(user),
                                          std::move(password), std::move(database)));
}

// Operand 0 (`mysql_query`): connection id, statement -> result-set id. Operands 1, n
// (`executemysql`): connection id, statement [, row separator [, column separator]]
// -> the result text. Other operands do nothing.
void H::op_MYSQL_EXECUTE(R& rt, int operand_count) {
  if (operand_count < 1) return;
  const int operation = rt.operand(1);
  RuntimeSqlContext context(rt);
  if (operation == 0) {
    rt.__stackcheck(2, rt.pc);
    const int connection = rt.getintfromstack(rt.sp - 1);
    const std::string statement = rt.getstringfromstack(rt.sp);
    rt.set_result_int(2, zyl::mysql_query(connection, statement, context));
    return;
  }
  if (operation != 1) return;
  const int n = operand_count >= 2 && rt.operand(2) > 2 ? rt.operand(2) : 2;
  rt.__stackcheck(n, rt.pc);
  const int first = rt.sp - n + 1;
  const int connection = rt.getintfromstack(first);
  const std::string statement = rt.getstringfromstack(first + 1);
  const std::optional<std::string> row_sep = text_if(rt, n >= 3, first + 2);
  const std::optional<std::string> column_sep = text_if(rt, n >= 4, first + 3);
  rt.set_result_text(n, zyl::executemysql(connection, statement, row_sep, column_sep, context));
}

// result-set id -> array of the next row's fields, keyed by the column labels.
void H::op_MYSQL_GETROW(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  zyl::MysqlLabelledRow row = zyl::mysql_getrow(rt.getintfromstack(rt.sp));
  text_ops::set_result_string_array(rt, 1, std::move(row.fields), &row.labels);
}

// connection or result-set id -> row count (operand 0) or column count (operand 1).
void H::op_MYSQL_GETPAR(R& rt, int operand_count) {
  int_of_id(rt, operand_count, zyl::mysql_getpar);
}

// connection or result-set id -> 0, closed (operand 0).
void H::op_MYSQL_SETPAR(R& rt, int operand_count) {
  int_of_id(rt, operand_count, zyl::mysql_setpar);
}
