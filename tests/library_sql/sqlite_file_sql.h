// A FileSqlExecutor on an in-memory SQLite database standing in for the FileMaker file.
// FileMaker's DATE '…', TIME '…' and TIMESTAMP '…' literals become plain texts, fields
// are read as text (NULL as ""), and every statement is recorded as it was sent.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "library/fm_sql_command.h"

namespace zyl::testing {

class SqliteFileSql : public FileSqlExecutor {
 public:
  static constexpr int kSqlError = 8310;

  SqliteFileSql() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
  }
  ~SqliteFileSql() override { sqlite3_close(db_); }
  SqliteFileSql(const SqliteFileSql&) = delete;
  SqliteFileSql& operator=(const SqliteFileSql&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error("fixture SQL failed: " + text);
    }
  }

  int execute_file_sql(const std::string& statement, const std::string& file_name,
                       SqlRows& rows) override {
    sent.push_back(statement);
    files.push_back(file_name);
    sqlite3_stmt* prepared = nullptr;
    const std::string sqlite_text = without_type_keywords(statement);
    if (sqlite3_prepare_v2(db_, sqlite_text.c_str(), -1, &prepared, nullptr) != SQLITE_OK)
      return kSqlError;
    int step;
    while ((step = sqlite3_step(prepared)) == SQLITE_ROW) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(prepared); ++i) {
        const unsigned char* text = sqlite3_column_text(prepared, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
    }
    sqlite3_finalize(prepared);
    return step == SQLITE_DONE ? 0 : kSqlError;
  }

  std::vector<std::string> sent;
  std::vector<std::string> files;

 private:
  // Drops DATE, TIME and TIMESTAMP in front of a quoted literal, outside literals.
  static std::string without_type_keywords(const std::string& sql) {
    static const char* const kKeywords[] = {"TIMESTAMP '", "DATE '", "TIME '"};
    std::string out;
    bool in_literal = false;
    for (std::size_t i = 0; i < sql.size();) {
      if (sql[i] == '\'') in_literal = !in_literal;
      bool dropped = false;
      for (const char* keyword : kKeywords) {
        const std::string word(keyword);
        if (!in_literal && sql.compare(i, word.size(), word) == 0) {
          i += word.size() - 1;
          dropped = true;
          break;
        }
      }
      if (!dropped) out += sql[i++];
    }
    return out;
  }

  sqlite3* db_ = nullptr;
};

}  // namespace zyl::testing
