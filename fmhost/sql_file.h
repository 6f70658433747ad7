// The simulator's stand-in for the FileMaker file that ExecuteFileSQL queries: an SQLite
// database (a file, or in memory). FileMaker's DATE '…', TIME '…' and TIMESTAMP '…'
// literals are accepted and passed to SQLite as plain text literals, so dates are
// stored and returned in ISO form.
#pragma once

#include "fmx/data.h"

#include <memory>
#include <string>

struct sqlite3;

namespace fmhost {

class SqlFile {
 public:
  // Opens (or creates) the database at path; ":memory:" for a private in-memory one.
  // Throws std::runtime_error when it cannot be opened.
  explicit SqlFile(const std::string& path = ":memory:");
  ~SqlFile();
  SqlFile(const SqlFile&) = delete;
  SqlFile& operator=(const SqlFile&) = delete;

  // Runs one statement; rows go to `rows` (each field: number, text, or empty text for
  // NULL). Answers 0, or kSqlError with the message kept in last_error().
  fmx::errcode execute(const std::string& statement, fmx::RowVect& rows);
  // Runs statements for set-up (several separated by ";"); throws on error.
  void run_script(const std::string& statements);

  const std::string& last_error() const { return last_error_; }

  // The error code FileMaker answers for an SQL statement it cannot run.
  static constexpr fmx::errcode kSqlError = 8310;

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> db_;
  std::string last_error_;
};

// The statement with DATE '…', TIME '…' and TIMESTAMP '…' (any letter case, outside
// quoted text) written as plain '…' literals.
std::string plain_sql_literals(const std::string& statement);

} // namespace fmhost
