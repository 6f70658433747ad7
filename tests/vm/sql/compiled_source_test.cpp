// FileMaker SQL and MySQL built-ins written in ZYL source, compiled, installed and run:
// the compiler's argument layout and its pool lines for locals meet the handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/mysql_command.h"
#include "tests/library/sql/mysql_test_server.h"
#include "tests/vm/sql/sql_test_support.h"

namespace {

// The fixture gives the simulator's SQLite file three people with distinct ages, so ORDER BY age
// has one possible result. O'Neil carries a quote that has to survive both directions: doubled in
// a statement, single in a result.
class CompiledSql : public SqlVmTest {
 protected:
  // The base SetUp comes first because it clears the global runtime data, which includes the query
  // ids. A test can therefore count on its first sql_query getting id 0.
  void SetUp() override {
    SqlVmTest::SetUp();
    host.file.run_script(
        "CREATE TABLE people (name TEXT, age INTEGER);"
        "INSERT INTO people VALUES ('Ann', 30), ('Bob', 25), ('O''Neil', 40);");
  }

  // Compiles `source` (which must compile without errors), runs function `name` with
  // `args` and the host, and returns the package's globals, shown; the run's own
  // result is kept in `run_result`.
  std::vector<std::string> compile_and_run(const std::string& source, const std::string& name,
                                           const std::vector<vstack>& args = {}) {
    FunctionInfo fi = compile_function(source, name);
    // The new runtime replaces that of an earlier call, so globals and arrays don't carry over
    // from one run to the next.
    runtime = std::make_unique<ZYL_Runtime>();
    runtime->initRuntime();
    // A negative index means the function was not found. The empty vector then differs from any
    // list of expected globals, and the test fails without running anything.
    if (fi.package_index < 0) return {};
    // Arguments go on in parameter order, so the last one ends up on top of the stack.
    for (const vstack& arg : args) runtime->push(arg);
    // An error comes back as the result cell, not as a C++ exception. Keeping its text lets an
    // assertion print why the globals are wrong.
    run_result = show(runtime->execute_Function(fi, env));
    return shown_globals(fi);
  }

  std::string run_result;
};

// Placeholders and INTO name the function's parameters: the machine does not run local
// declarations yet, and parameters are locals with the same pool lines.
TEST_F(CompiledSql, PlaceholdersIntoAndQueryIds) {
  // The INTO query fills name with Bob and age with 25, matching :AGE to age without regard to
  // case, and returns OK. So n becomes 3 rows * 100 + 25 = 325. The function adds ok and name to g
  // after that query, so g shows the parameter as the query left it.
  const std::string source =
      "package t;\nstring g;\nint n;\nstring ok;\nint q;\n"
      "function f(string who, string name, int age)\n"
      "  g = executesql(\"SELECT age FROM people WHERE name = :who\");\n"
      "  ok = executesql(\"SELECT name, age FROM people WHERE age = 25\\nINTO :name, :AGE\");\n"
      "  g = g + \"|\" + ok + \"|\" + name + \"|\" + executesql(\"SELECT name, age FROM people ORDER BY age\", \";\", \",\");\n"
      "  q = sql_query(\"SELECT name FROM people\");\n"
      "  n = sql_getrowcount(q) * 100 + age;\n"
      "  q = sql_close(q);\n"
      "end\n";
  // The globals are listed in the order they are declared: g, n, ok, q. The last one is 0 because
  // q takes the return value of sql_close.
  EXPECT_EQ(compile_and_run(source, "f", {text_cell("O'Neil"), text_cell(""), int_cell(0)}),
            (std::vector<std::string>{"text:40|OK|Bob|Bob,25;Ann,30;O'Neil,40", "int:325", "text:OK", "int:0"}))
      << run_result;
  // The host logs statements in the order they arrive, so the front entry is the :who query, with
  // the value already put in as a quoted literal.
  EXPECT_EQ(host.sent.front(), "SELECT age FROM people WHERE name = 'O''Neil'");
}

class CompiledMySql : public CompiledSql {
 protected:
  // A skip or fatal failure raised by server_check counts for the running test, because googletest
  // keeps that state per test and not per fixture object.
  void SetUp() override {
    CompiledSql::SetUp();
    server_check.SetUp();
  }
  // Connections are closed while the base fixture is still up. The try is inside the loop so that
  // an exception for one id doesn't keep the later ones open.
  void TearDown() override {
    for (size_t i = 0; i < zyl::global_mysql.size(); ++i) {
      try {
        zyl::mysql_setpar(static_cast<int>(i), 0);
      } catch (const std::exception&) {
      }
    }
    CompiledSql::TearDown();
  }

  // The server fixture is held as a member, so its server lookup can be used without a second
  // fixture base. The using lines make its members reachable from here, and the empty TestBody
  // makes the class concrete, since googletest declares that method pure virtual.
  struct ServerCheck : zyl::testing::MysqlServerTest {
    using MysqlServerTest::server;
    using MysqlServerTest::SetUp;
    void TestBody() override {}
  } server_check;
};

// The column separator follows each value, also an empty one for NULL: k, then |, nothing, |, 7,
// |. With a single row the ; doesn't appear. The UNION has 2 rows and 1 column, so n is 2 * 10 + 1
// = 21.
TEST_F(CompiledMySql, ConnectQueryEscapeAndClose) {
  if (IsSkipped() || HasFatalFailure()) return;
  const zyl::testing::MysqlTestServer& server = server_check.server;
  const std::string source =
      "package t;\nstring g;\nint n;\nint c;\nint rs;\n"
      "function f(string host, string port, string user, string password, string db, string k)\n"
      "  c = mysql_connect(host, port, user, password, db);\n"
      "  g = executemysql(c, \"SELECT :k, NULL, 7\", \";\", \"|\");\n"
      "  rs = mysql_query(c, \"SELECT 1 UNION SELECT 2\");\n"
      "  n = mysql_getrowcount(rs) * 10 + mysql_getcolumncount(rs);\n"
      "  rs = mysql_close(rs);\n"
      "  c = mysql_close(c);\n"
      "end\n";
  // The order must match the parameter list of f, since the values are bound by position.
  const std::vector<vstack> args = {text_cell(server.host), text_cell(server.port), text_cell(server.user),
                                    text_cell(server.password), text_cell(server.database),
                                    text_cell("x' OR '1'='1")};
  EXPECT_EQ(compile_and_run(source, "f", args),
            (std::vector<std::string>{"text:x' OR '1'='1||7|", "int:21", "int:0", "int:0"}))
      << run_result;
}

// A failed login and a read past the last row reach CATCH with what went wrong, and
// doubles sent through placeholders read back equal, as text and INTO a double.
TEST_F(CompiledMySql, FailuresAreCaughtAndDoublesReadBackEqual) {
  if (IsSkipped() || HasFatalFailure()) return;
  const zyl::testing::MysqlTestServer& server = server_check.server;
  // The temporary table n belongs to the session, so closing c at the end lets the next value
  // create it again. The first two results in back are overwritten; the SELECT result and the OK
  // of the INTO query remain.
  const std::string source =
      "package t;\nstring login;\nstring rows;\nstring back;\nbool same;\nint c;\n"
      "function f(string host, string port, string user, string password, string db, double d, double into)\n"
      "  c = -1;\n"
      "  try\n"
      "    c = mysql_connect(host, port, user, password + \"-wrong\", db);\n"
      "  catch\n"
      "    login = between(last_error, \"Exception: \", \"(pc\");\n"
      "  endtry\n"
      "  c = mysql_connect(host, port, user, password, db);\n"
      "  int rs = mysql_query(c, \"SELECT 1\");\n"
      "  array string row = mysql_getrow(rs);\n"
      "  try\n"
      "    row = mysql_getrow(rs);\n"
      "  catch\n"
      "    rows = between(last_error, \"Exception: \", \"(pc\");\n"
      "  endtry\n"
      "  back = executemysql(c, \"CREATE TEMPORARY TABLE n (d DOUBLE)\");\n"
      "  back = executemysql(c, \"INSERT INTO n VALUES (:d)\");\n"
      "  back = executemysql(c, \"SELECT d, COUNT(*) FROM n WHERE d = :d\", \";\", \"|\");\n"
      "  back = back + executemysql(c, \"SELECT d FROM n\\nINTO :into\");\n"
      "  same = into == d;\n"
      "  c = mysql_close(c);\n"
      "end\n";
  // The sum 0.1 + 0.2 needs 17 significant digits. Sent as 0.3 it would be another double, and
  // same would be false. The other values cover a plain decimal and exponents of both signs.
  const std::pair<double, std::string> values[] = {
      {1234567.89, "1234567.89"}, {0.1 + 0.2, "0.30000000000000004"}, {1.5e-7, "1.5e-07"}, {-2.5e300, "-2.5e+300"}};
  for (const auto& [value, text] : values) {
    // The function leaves its result set open, and the expected message names id 16000. Closing
    // the sets of the previous round makes that id free again.
    for (size_t i = 0; i < zyl::global_mysql_resultset.size(); ++i) {
      try {
        zyl::mysql_setpar(zyl::kFirstResultSetId + static_cast<int>(i), 0);
      } catch (const std::exception&) {
      }
    }
    const std::vector<vstack> args = {text_cell(server.host),     text_cell(server.port),
                                      text_cell(server.user),     text_cell(server.password),
                                      text_cell(server.database), double_cell(value),
                                      double_cell(0)};
    const std::vector<std::string> globals = compile_and_run(source, "f", args);
    // This has to be an ASSERT, because the checks below index up to 4 and a failed compile
    // returns an empty vector.
    ASSERT_EQ(globals.size(), 5u) << run_result;
    // Calling rfind with position 0 tests for a prefix. The rest of the server's message names the
    // client host, which depends on the setup.
    EXPECT_EQ(globals[0].rfind("text:Error(Connect): mysql.common-server:1045 Access denied for user '" +
                                   server.user + "'",
                               0),
              0u)
        << globals[0];
    EXPECT_EQ(globals[1], "text:No row left in result set 16000 (1 row, all read)");
    // For 0.1 + 0.2 this is 0.30000000000000004|1|OK. The count of 1 shows that the value sent in
    // the WHERE clause equals the stored one.
    EXPECT_EQ(globals[2], "text:" + text + "|1|OK") << run_result;
    EXPECT_EQ(globals[3] + " " + globals[4], "bool:1 int:0");
  }
}

}  // namespace
