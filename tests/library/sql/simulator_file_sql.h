// The host simulator's FileMaker file (SQLite behind ExecuteFileSQL) as the FileSqlExecutor
// of FileMaker queries: fields are read as the host's texts, and every statement is
// recorded as it was sent.
#pragma once

#include <string>
#include <vector>

#include "fmhost/sql_file.h"
#include "fmx/data.h"
#include "library/fm_sql_command.h"

namespace zyl::testing {

class SimulatorFileSql : public FileSqlExecutor {
 public:
  void exec(const std::string& statements) { file_.run_script(statements); }

  int execute_file_sql(const std::string& statement, const std::string& file_name,
                       SqlRows& rows) override {
    sent.push_back(statement);
    files.push_back(file_name);
    fmx::RowVect host_rows;
    const int err = file_.execute(statement, host_rows);
    for (std::uint32_t r = 0; r < host_rows.size(); ++r) {
      const fmx::DataVect& host_row = host_rows.at(r);
      std::vector<std::string>& row = rows.emplace_back();
      for (std::uint32_t f = 0; f < host_row.size(); ++f) row.push_back(host_row.at_as_text(f).utf8());
    }
    return err;
  }

  std::vector<std::string> sent;
  std::vector<std::string> files;

 private:
  fmhost::SqlFile file_;
};

}  // namespace zyl::testing
