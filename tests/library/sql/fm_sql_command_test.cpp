// FileMaker SQL queries run on a SQLite stand-in for the FileMaker file: text results,
// INTO binding, host errors and the query table behind the ids.
#include "library/fm_sql_command.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/library/sql/error_message.h"
#include "tests/library/sql/fake_run_context.h"
#include "tests/library/sql/simulator_file_sql.h"

namespace zyl::testing {
namespace {

// Runs SQL texts through executesql and sql_query against a two-row table and checks three
// outcomes: the text or error that comes back, the statement that reached the file, and the locals
// that changed. Placeholders and INTO targets are looked up by name in the context, so a test
// declares its locals before it runs a statement that uses them. The ids from sql_query index
// global_sql, which outlives a fixture object and is therefore cleared around each test.
class FileMakerSql : public ::testing::Test {
 protected:
  void SetUp() override {
    // The id test expects its first query to get 0, which holds only when the table starts empty.
    global_sql.clear();
    // The two rows differ in every column, so a value taken from the wrong row shows up in the
    // comparison. Dates and timestamps are stored as text, which leaves the conversion to seconds
    // to the INTO binding.
    file.exec("CREATE TABLE t (id INTEGER, a TEXT, n REAL, d TEXT, ts TEXT);"
              "INSERT INTO t VALUES (1, 'a', 2.5, '2024-03-01', '2024-03-01 10:30:00');"
              "INSERT INTO t VALUES (2, 'b', 7, '2024-03-02', '2024-03-02 11:00:00');");
  }
  void TearDown() override { global_sql.clear(); }

  // An omitted separator is passed on as nullopt, and executesql then falls back to a tab between
  // columns and a carriage return between rows.
  std::string run(const std::string& sql, std::optional<std::string> row_sep = std::nullopt,
                  std::optional<std::string> column_sep = std::nullopt) {
    return executesql(sql, row_sep, column_sep, context, file);
  }

  SimulatorFileSql file;
  FakeRunContext context;
};

TEST_F(FileMakerSql, JoinsRowsWithDefaultOrGivenSeparators) {
  EXPECT_EQ(run("SELECT id, a FROM t ORDER BY id"), "1\ta\r2\tb");
  EXPECT_EQ(run("SELECT id, a FROM t ORDER BY id", ";", "|"), "1|a;2|b");
  EXPECT_EQ(run("SELECT a FROM t ORDER BY id", ";"), "a;b");
  EXPECT_EQ(run("SELECT a FROM t WHERE id = 99"), "");
  EXPECT_EQ(file.files.back(), "");
}

TEST_F(FileMakerSql, BindsPlaceholdersAndIntoScalars) {
  context.declare("k", int_value(2));
  const int x = context.declare("x", text_value("old"));
  const int n = context.declare("n", double_value(0));
  const int id = context.declare("id", long_value(0));
  const int d = context.declare("d", typed_seconds(TYPE_DATE, 0));
  const int ts = context.declare("ts", typed_seconds(TYPE_TIMESTAMP, 0));
  // With k = 2 the second row is fetched. The target :N reaches the local n because case is
  // ignored, the list may run over several lines, and the ORDER BY after it is dropped along with
  // the INTO part. The date text 2024-03-02 becomes 1709337600, midnight UTC, and 11:00 on that
  // day adds 39600 seconds to give 1709377200.
  EXPECT_EQ(run("SELECT a, n, id, d, ts FROM t WHERE id = :k\nINTO :x, :N,\n :id, :d, :ts\nORDER BY a"),
            "OK");
  EXPECT_EQ(file.sent.back(), "SELECT a, n, id, d, ts FROM t WHERE id = 2");
  EXPECT_EQ(context.local(x).text, "b");
  EXPECT_DOUBLE_EQ(context.local(n).dval, 7.0);
  EXPECT_EQ(context.local(id).lval, 2);
  EXPECT_EQ(context.local(d).lval, 1709337600);
  EXPECT_EQ(context.local(ts).lval, 1709377200);
}

TEST_F(FileMakerSql, LiteralsReachTheFileIntact) {
  context.declare("name", text_value("O'Brien"));
  context.declare("s", text_value(":k"));
  context.declare("k", int_value(3));
  context.declare("d", typed_seconds(TYPE_DATE, 1709251200));
  context.declare("ts", typed_seconds(TYPE_TIMESTAMP, 1709289000));
  EXPECT_EQ(run("INSERT INTO t (id, a, d, ts) VALUES (:k, :name, :d, :ts)"), "");
  EXPECT_EQ(file.sent.back(),
            "INSERT INTO t (id, a, d, ts) VALUES (3, 'O''Brien', DATE '2024-03-01', "
            "TIMESTAMP '2024-03-01 10:30:00')");
  EXPECT_EQ(run("SELECT a, d, ts FROM t WHERE id = :k", "", "|"), "O'Brien|2024-03-01|2024-03-01 10:30:00");
  // The local s holds the text ":k", which must not be scanned again after insertion. Otherwise
  // the 3 from k would land inside the quoted literal.
  EXPECT_EQ(run("SELECT COUNT(*) FROM t WHERE a = :s OR a = ':k'"), "0");
  EXPECT_EQ(file.sent.back(), "SELECT COUNT(*) FROM t WHERE a = ':k' OR a = ':k'");
}

TEST_F(FileMakerSql, IntoArraysAppendForOneRowAndRefillForSeveral) {
  const std::vector<SqlValue> three = {text_value("p"), text_value("q"), text_value("r")};
  const int one = context.declare("one", of_type(TYPE_ARRAY), TYPE_STRING, three);
  const int many = context.declare("many", of_type(TYPE_ARRAY), TYPE_INT, three);
  const int blobs = context.declare("blobs", of_type(TYPE_ARRAY), TYPE_JSON);

  // One result row is appended, so the three starting elements become four.
  EXPECT_EQ(run("SELECT a FROM t WHERE id = 1\nINTO :one"), "OK");
  ASSERT_EQ(context.array(one).size(), 4u);
  EXPECT_EQ(context.array(one).back().text, "a");

  // Two rows replace the old content, leaving two elements instead of five. Values take the
  // element type of their array: the id 2 arrives as an int, and the text column is stored as
  // JSON.
  EXPECT_EQ(run("SELECT id, a FROM t ORDER BY id\nINTO :many, :blobs"), "OK");
  ASSERT_EQ(context.array(many).size(), 2u);
  EXPECT_EQ(context.array(many)[0].type, TYPE_INT);
  EXPECT_EQ(context.array(many)[1].ival, 2);
  ASSERT_EQ(context.array(blobs).size(), 2u);
  EXPECT_EQ(context.array(blobs)[0].type, TYPE_JSON);
}

TEST_F(FileMakerSql, ColumnCountMismatchDropsTheIntoPart) {
  const int x = context.declare("x", text_value("keep"));
  const int y = context.declare("y", text_value("keep"));
  // Three columns meet two variables, so nothing is bound. The call goes on as if no INTO had been
  // written and returns the row as text instead of "OK"; the mismatch is reported on the console.
  EXPECT_EQ(run("SELECT id, a, n FROM t WHERE id = 1\nINTO :x, :y"), "1\ta\t2.5");
  EXPECT_EQ(context.console(),
            "\nERROR: Number of columns does not match number of INTO variables"
            "\nIgnoring the INTO part of the SQL");
  EXPECT_EQ(context.local(x).text, "keep");
  EXPECT_EQ(context.local(y).text, "keep");
}

TEST_F(FileMakerSql, RejectsBadIntoTargetsBeforeStoringAnything) {
  const int x = context.declare("x", text_value("keep"));
  const int arr = context.declare("arr", of_type(TYPE_ARRAY), TYPE_STRING, {text_value("e")});
  EXPECT_EQ(error_of([&] { run("SELECT a FROM t\nINTO :x"); }),
            "ERROR: SQL-Into list item is not an array, but the result set has more than one "
            "record\nVariable: x\n");
  // The first item is valid and the second lacks its colon. All items are checked before a value
  // is stored, so x still holds "keep" afterwards.
  EXPECT_EQ(error_of([&] { run("SELECT a, a FROM t WHERE id = 1\nINTO :x, y"); }),
            "ERROR: SQL INTO List items must be prefixed with a colon (:): y");
  // Items are resolved from left to right. The two-row result empties arr before the lookup of
  // nope fails, so an error here leaves scalars alone but not arrays.
  EXPECT_EQ(error_of([&] { run("SELECT a, a FROM t\nINTO :arr, :nope"); }),
            "ERROR: SQL placeholder :nope refering to variable name: nope is not found in the "
            "current ZYL-Function: f");
  EXPECT_EQ(context.local(x).text, "keep");
  EXPECT_TRUE(context.array(arr).empty());  // emptied while its item was resolved
}

TEST_F(FileMakerSql, HostErrorIsRaisedAfterIntoBinding) {
  EXPECT_EQ(error_of([&] { run("SELECT nope FROM missing"); }), "SQL execution error: 8310\n");
  // The failing statement is written to the console, while the exception carries just the error
  // code.
  EXPECT_EQ(context.console(), "\nSQL Query: SELECT nope FROM missing\n");
}

TEST_F(FileMakerSql, QueryIdsLiveInTheTableUntilClosed) {
  EXPECT_EQ(sql_query("SELECT id, a FROM t ORDER BY id", context, file), 0);
  EXPECT_EQ(sql_query("SELECT a FROM t WHERE id = 99", context, file), 1);
  EXPECT_EQ(sql_query("SELECT a FROM t", context, file), 2);

  // The first query has two rows of two columns, so both modes give 2. Mode 1 gives 0 for the
  // second query, whose result has no rows.
  EXPECT_EQ(sql_getpar(0, 0), 2u);
  EXPECT_EQ(sql_getpar(0, 1), 2u);
  EXPECT_EQ(sql_getpar(1, 1), 0u);
  EXPECT_EQ(sql_getrow(0, 1), (std::vector<std::string>{"2", "b"}));
  // Rows count from 0, and an index outside the result yields an empty row rather than an
  // exception.
  EXPECT_TRUE(sql_getrow(0, -1).empty());
  EXPECT_TRUE(sql_getrow(0, 2).empty());

  EXPECT_EQ(error_of([] { sql_getpar(7, 0); }), "SQL ident id is not valid:7");
  EXPECT_EQ(error_of([] { sql_getpar(-1, 0); }), "SQL ident id is not valid:-1");
  EXPECT_EQ(error_of([] { sql_getpar(0, 2); }), "SQL getpar invalid mode:2");
  EXPECT_EQ(error_of([] { sql_setpar(0, 1); }), "SQL getpar invalid mode:1");

  // Mode 0 closes the query. Its id stays within the table, so later calls report it as not active
  // rather than not valid, and the next query takes the free id 0 again.
  EXPECT_EQ(sql_setpar(0, 0), 0);
  EXPECT_EQ(error_of([] { sql_getpar(0, 0); }), "SQL ident id is not active:0");
  EXPECT_EQ(error_of([] { sql_getrow(0, 0); }), "SQL ident id is not active:0");
  EXPECT_EQ(sql_query("SELECT a FROM t", context, file), 0);

  // A query whose run failed keeps its entry: its id was never handed out.
  EXPECT_THROW(sql_query("SELECT nope FROM missing", context, file), std::runtime_error);
  // Ids 0 to 2 are in use and the failed run holds 3, so the next query gets 4.
  EXPECT_EQ(sql_query("SELECT a FROM t", context, file), 4);
}

}  // namespace
}  // namespace zyl::testing
