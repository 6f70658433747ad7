// Statement rewriting shared by FileMaker queries and MySQL connections: the INTO split,
// the placeholder scan and the FileMaker literal forms.
#include "library/fm_sql_rewrite.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/library/sql/fake_run_context.h"

namespace zyl::testing {
namespace {

// Checks statement rewriting without running any SQL, from cutting off the INTO clause, through
// finding placeholders, to replacing them with literals. The split and the scan work on text
// alone, while the rewrite also needs a run context that resolves names to values. The quoting
// mode decides which colons count as placeholders, so FileMaker and MySQL rules are tested
// separately. Most tests are tables of input and expected output, and a new rule is best covered
// by a new row.
struct IntoCase {
  const char* sql;
  const char* statement;
  const char* clause;
  const char* list;
};

TEST(SqlIntoSplit, FindsTheClauseOnItsOwnLines) {
  // A clause needs INTO in any case at the start of a line, after optional blanks, followed by
  // white space and an item with a colon. INSERT INTO, INTOx, INTO x and an INTO in mid-line
  // therefore stay in the statement, and the other two parts are empty. The clause ends with its
  // last item: in the second case ORDER BY b appears in none of the three parts.
  const IntoCase cases[] = {
      {"SELECT a FROM t WHERE id = :k\nINTO :x", "SELECT a FROM t WHERE id = :k", "INTO :x", ":x"},
      {"SELECT a, b FROM t\r\n  into :x,\r\n\t:y\nORDER BY a", "SELECT a, b FROM t",
       "into :x,\r\n\t:y", ":x,\r\n\t:y"},
      {"INTO :a", "", "INTO :a", ":a"},
      {"SELECT 1\nINSERT INTO t\nInTo\t:a , :b\n", "SELECT 1\nINSERT INTO t", "InTo\t:a , :b",
       ":a , :b"},
      {"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (1)", "", ""},
      {"SELECT a FROM t\nINTO x", "SELECT a FROM t\nINTO x", "", ""},
      {"SELECT a FROM t\nINTOx :a", "SELECT a FROM t\nINTOx :a", "", ""},
      {"SELECT a FROM t WHERE x = 1 INTO :a", "SELECT a FROM t WHERE x = 1 INTO :a", "", ""},
  };
  for (const IntoCase& c : cases) {
    const SqlIntoSplit split = split_into_clause(c.sql);
    EXPECT_EQ(split.statement, c.statement) << c.sql;
    EXPECT_EQ(split.into_clause, c.clause) << c.sql;
    EXPECT_EQ(split.into_list, c.list) << c.sql;
  }
}

class FileMakerRewrite : public ::testing::Test {
 protected:
  void SetUp() override {
    context.declare("k", int_value(5));
    context.declare("name", text_value("O'Brien"));
    // A value that looks like a placeholder itself, to show that inserted text is not scanned
    // again.
    context.declare("s", text_value(":k"));
    context.declare("d", typed_seconds(TYPE_DATE, 1709251200));         // 2024-03-01
    // Seconds since midnight: 36000 + 1800 = 37800, written as 10:30:00.
    context.declare("tm", typed_seconds(TYPE_TIME, 10 * 3600 + 30 * 60));
    context.declare("ts", typed_seconds(TYPE_TIMESTAMP, 1709289000));   // 2024-03-01 10:30:00
    context.declare("l", long_value(42));
    context.declare("b", bool_value(true));
    context.declare("third", double_value(2.0 / 3.0));
    context.declare("big", double_value(1e7));
    context.declare("tenth", double_value(0.1));
    context.declare("exact", double_value(1234567.89));
    context.declare("tiny", double_value(1.5e-7));
    // Arrays and JSON values have no literal form; these two locals serve the error cases.
    context.declare("arr", of_type(TYPE_ARRAY), TYPE_STRING);
    context.declare("j", of_type(TYPE_JSON));
  }

  // Returns the statement part alone. The INTO targets are not resolved on this path, which is why
  // a case can name :x although no such local is declared.
  std::string rewrite(const std::string& sql) {
    return rewrite_sql_statement(sql, context, SqlQuoting::kFileMaker, filemaker_sql_literal)
        .statement;
  }

  FakeRunContext context;
};

TEST_F(FileMakerRewrite, WritesValuesAsFileMakerLiterals) {
  // Quoted text is copied unchanged: a doubled quote does not end it, and an unclosed quote runs
  // to the end of the statement. A colon followed by a blank is not a placeholder, and two
  // placeholders may touch, so :k:k gives 55.
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT a FROM t WHERE id = :k", "SELECT a FROM t WHERE id = 5"},
      {"SELECT a FROM t WHERE id = :K", "SELECT a FROM t WHERE id = 5"},
      {"WHERE n = ':k'", "WHERE n = ':k'"},
      {"WHERE n = 'it''s :k' AND m = :k", "WHERE n = 'it''s :k' AND m = 5"},
      {"WHERE n = :name", "WHERE n = 'O''Brien'"},
      {"WHERE n = :s AND id = :k", "WHERE n = ':k' AND id = 5"},
      {"VALUES (:d, :tm, :ts)", "VALUES (DATE '2024-03-01', TIME '10:30:00', TIMESTAMP '2024-03-01 10:30:00')"},
      {":l, :b", "42, 1"},
      // Doubles in the shortest form that reads back as the same value.
      {":third :big :tenth :exact :tiny", "0.6666666666666666 1e+07 0.1 1234567.89 1.5e-07"},
      {":k:k", "55"},
      {"SELECT \"col:k\" FROM t WHERE x = :k", "SELECT \"col:k\" FROM t WHERE x = 5"},
      {"WHERE a = 'never closed :k", "WHERE a = 'never closed :k"},
      {"SELECT a FROM t WHERE id = :k\nINTO :x\nORDER BY a", "SELECT a FROM t WHERE id = 5"},
      {"no placeholders: here", "no placeholders: here"},
  };
  for (const auto& [sql, expected] : cases) EXPECT_EQ(rewrite(sql), expected) << sql;
}

TEST_F(FileMakerRewrite, ReportsPlaceholdersItCannotBind) {
  // A regular line has a slot and a type after the variable name and ends in a newline. This one
  // has a single field there, so the name is found but the line is rejected.
  context.add_pool_line("loc170@/f/broken/3");
  const std::pair<const char*, const char*> cases[] = {
      {"WHERE x = :Missing",
       "ERROR: SQL placeholder :Missing refering to variable name: missing is not found in the "
       "current ZYL-Function: f"},
      {"WHERE x = :broken",
       "ERROR: SQL placeholder :broken: Loocup on variable formatting wrong loc170@/f/broken/3"},
      {"WHERE x = :arr", "ERROR SQL placeholder, :arr has inkompatible type"},
      {"WHERE x = :j", "ERROR SQL placeholder, :j has inkompatible type"},
  };
  for (const auto& [sql, message] : cases) {
    // Catching std::runtime_error checks the type as well as the text, which error_of would not,
    // since it accepts any std::exception.
    try {
      rewrite(sql);
      // ADD_FAILURE records the failure without leaving the loop, so the remaining cases still
      // run.
      ADD_FAILURE() << "no error for " << sql;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST(SqlPlaceholderScan, MySqlPassesOverQuotesEscapesAndComments) {
  // Double quotes, backticks and the three comment forms hide placeholders. Two dashes open a
  // comment only when white space follows, so --:x still yields :x.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a = :x AND b = 'it\\'s :no' AND c = :y", {":x", ":y"}},
      {"a = \":no\" AND `col:no` = :x", {":x"}},
      {"a = :x -- :no\n AND b = :y # :no\n /* :no */ :z", {":x", ":y", ":z"}},
      {"a = 1 --:x", {":x"}},
  };
  for (const auto& [sql, expected] : cases) {
    std::vector<std::string> found;
    const std::string_view text(sql);
    // Positions refer to the scanned text and the length includes the colon, so the substring is
    // the placeholder as written.
    for (const SqlPlaceholder& p : find_placeholders(text, SqlQuoting::kMySql))
      found.emplace_back(text.substr(p.pos, p.length));
    EXPECT_EQ(found, expected) << sql;
  }
  // Without backslash escapes the backslash does not escape the quote.
  const std::string_view plain = "a = 'x\\' AND b = :y";
  ASSERT_EQ(find_placeholders(plain, SqlQuoting::kMySqlNoBackslashEscapes).size(), 1u);
  // With escapes on, the quote after the backslash belongs to the string, which then never closes
  // and swallows :y.
  EXPECT_TRUE(find_placeholders(plain, SqlQuoting::kMySql).empty());
}

}  // namespace
}  // namespace zyl::testing
