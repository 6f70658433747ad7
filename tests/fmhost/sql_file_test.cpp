// The SQLite stand-in for the FileMaker file: typed literals, rows, errors.
#include "fmhost/sql_file.h"

#include <gtest/gtest.h>

namespace {

// Flattens a result to UTF-8 strings in row and column order so one EXPECT_EQ compares it whole; a
// NULL cell comes out as "", just like an empty string.
std::vector<std::vector<std::string>> texts(const fmx::RowVect& rows) {
  std::vector<std::vector<std::string>> out;
  for (std::uint32_t r = 0; r < rows.size(); ++r) {
    std::vector<std::string> row;
    for (std::uint32_t f = 0; f < rows.at(r).size(); ++f)
      row.push_back(rows.at(r).at_as_text(f).utf8());
    out.push_back(row);
  }
  return out;
}

TEST(SqlLiterals, TypedLiteralsBecomePlainTextOutsideQuotes) {
  struct Case {
    const char* statement;
    const char* expected;
  };
  // The keyword goes, in either case, only as a whole word before a quote: mydate 'x' keeps its
  // date, and so does text inside quotes, even with doubled ones.
  const Case cases[] = {
      {"SELECT a FROM t WHERE d = DATE '2024-03-01'", "SELECT a FROM t WHERE d = '2024-03-01'"},
      {"where t = time '10:30:00' and s = TIMESTAMP '2024-03-01 10:30:00'",
       "where t = '10:30:00' and s = '2024-03-01 10:30:00'"},
      {"SELECT 'DATE ''x''' FROM t", "SELECT 'DATE ''x''' FROM t"},
      {"SELECT update_date FROM t", "SELECT update_date FROM t"},
      {"SELECT mydate 'x'", "SELECT mydate 'x'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fmhost::plain_sql_literals(c.statement), c.expected) << c.statement;
}

TEST(SqlFile, RunsStatementsAndAnswersRowsAsHostValues) {
  fmhost::SqlFile file;
  // SQLite has no DATE '...' literal, so the script must be rewritten too, not only queries.
  file.run_script("CREATE TABLE t (id INTEGER, name TEXT, born TEXT, score REAL);"
                  "INSERT INTO t VALUES (1, 'a', DATE '2024-03-01', 1.5);"
                  "INSERT INTO t VALUES (2, NULL, NULL, 2);");
  fmx::RowVect rows;
  ASSERT_EQ(file.execute("SELECT id, name, born, score FROM t ORDER BY id", rows), 0);
  // The 2 stored in a REAL column must read back as "2", not "2.0".
  EXPECT_EQ(texts(rows), (std::vector<std::vector<std::string>>{{"1", "a", "2024-03-01", "1.5"}, {"2", "", "", "2"}}));
  // Text alone cannot show the type, hence this check.
  EXPECT_EQ(rows.at(0).at(0).native_type(), fmx::DataType::kNumber);

  // Reuses the filled rows: the old two must be replaced, not appended to.
  ASSERT_EQ(file.execute("SELECT id FROM t WHERE born = DATE '2024-03-01'", rows), 0);
  EXPECT_EQ(texts(rows), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST(SqlFile, ErrorsAnswerTheSqlErrorCodeAndNoRows) {
  fmhost::SqlFile file;
  fmx::RowVect rows;
  // A leftover row, so that the empty check proves a failed query clears the result.
  rows.push_back(fmx::DataVect());
  EXPECT_EQ(file.execute("SELECT nothing FROM missing", rows), fmhost::SqlFile::kSqlError);
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(file.last_error().empty());
  EXPECT_THROW(file.run_script("NOT SQL"), std::runtime_error);
}

} // namespace
