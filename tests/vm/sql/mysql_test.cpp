// MySQL instructions through assembled code against the private MariaDB server of the
// test services (skipped outside `make test` when no server is running, failed under
// it): connections, separators, NULLs, dates and times, binary columns, placeholders
// and INTO with the function's locals, result sets with column keys, ids and closing.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "library/mysql_command.h"
#include "tests/library/sql/mysql_test_server.h"
#include "tests/vm/sql/sql_test_support.h"

namespace {

// Closes every connection and result set, so that ids start at 0 and 16000.
void close_all_mysql() {
  // Ids are positions in the global tables, so counting up to the size reaches all of them. A
  // throw for one id is swallowed to let the loop go on.
  for (size_t i = 0; i < zyl::global_mysql.size(); ++i) {
    try {
      zyl::mysql_setpar(static_cast<int>(i), 0);
    } catch (const std::exception&) {
    }
  }
  // Result set ids are offset by kFirstResultSetId, so entry 0 is closed as 16000.
  for (size_t i = 0; i < zyl::global_mysql_resultset.size(); ++i) {
    try {
      zyl::mysql_setpar(zyl::kFirstResultSetId + static_cast<int>(i), 0);
    } catch (const std::exception&) {
    }
  }
}

// A loopback port on which nothing listens.
std::string closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero from the initialiser, which makes the kernel choose a free one.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  // The chosen port is known only after the bind, so it is read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The socket was bound but didn't listen, so once it is closed a connection to this port is
  // refused.
  close(fd);
  return std::to_string(ntohs(address.sin_port));
}

// The five values are pushed in the order MYSQL_CONNECT expects, with the database on top.
std::string connect(const std::string& host, const std::string& port, const std::string& user,
                    const std::string& password, const std::string& database) {
  return ldstr(host) + ldstr(port) + ldstr(user) + ldstr(password) + ldstr(database) + "MYSQL_CONNECT\n";
}
// executemysql(0, sql [, row separator [, column separator]]).
std::string executemysql(const std::string& sql, const std::vector<std::string>& separators = {}) {
  std::string text = "LDINT 0\n" + ldstr(sql);
  for (const std::string& separator : separators) text += ldstr(separator);
  // The count includes the connection id and the statement, so two separators give MYSQL_EXECUTE 1
  // 4.
  return text + "MYSQL_EXECUTE 1 " + std::to_string(2 + separators.size()) + "\n";
}

// Each test starts with connection 0 open and a temporary table t in it. That table exists only in
// this session, so statements that need it must go through id 0, as executemysql does.
class MySqlVm : public SqlVmTest {
 protected:
  void SetUp() override {
    SqlVmTest::SetUp();
    server_check.SetUp();
    // A skip or fatal failure in server_check.SetUp returns from that method only. Without this
    // check the setup would go on to connect with no server.
    if (IsSkipped() || HasFatalFailure()) return;
    server = server_check.server;
    // Leftover connections would push the new one past id 0, which executemysql has written into
    // its code.
    close_all_mysql();
    ASSERT_EQ(shown(connect(server.host, server.port, server.user, server.password, server.database)), "int:0");
    // The second row is NULL in every column after a, so one SELECT covers both values and NULLs.
    // Statements without a result set give empty text.
    for (const char* fixture : {"CREATE TEMPORARY TABLE t (id INT, a VARCHAR(20), d DATE, tm TIME, "
                                "dt DATETIME, bin VARBINARY(8))",
                                "INSERT INTO t VALUES (1, 'a', '2024-03-01', '10:30:00', "
                                "'2024-03-01 10:30:00', x'00ff'), (2, 'b', NULL, NULL, NULL, NULL)"})
      ASSERT_EQ(shown(executemysql(fixture)), "text:") << fixture;
  }
  void TearDown() override {
    close_all_mysql();
    SqlVmTest::TearDown();
  }

  struct ServerCheck : zyl::testing::MysqlServerTest {
    using MysqlServerTest::server;
    using MysqlServerTest::SetUp;
    void TestBody() override {}
  } server_check;
  zyl::testing::MysqlTestServer server;
};

TEST_F(MySqlVm, TextResultsSeparatorsNullsDatesAndBinary) {
  EXPECT_EQ(shown(executemysql("SELECT id, a FROM t ORDER BY id")), "text:1a2b");
  EXPECT_EQ(shown(executemysql("SELECT id, a FROM t ORDER BY id", {";"})), "text:1a;2b");
  // The column separator follows every value, the last one too, while the row separator stands
  // between rows. The NULL row below therefore ends in five bars: one after b and one for each of
  // the four NULLs.
  EXPECT_EQ(shown(executemysql("SELECT id, a FROM t ORDER BY id", {";", "|"})), "text:1|a|;2|b|");
  // The separators stay with the connection.
  EXPECT_EQ(shown(executemysql("SELECT * FROM t ORDER BY id")),
            "text:1|a|2024-03-01|10:30:00.000000|2024-03-01 10:30:00.000000|{ 0x00, 0xff }|;"
            "2|b|||||");
  // This reads the counts of the connection's last result. Mode 0 gives 2 rows and mode 1 gives 6
  // columns; SWAP puts the columns first, hence 62.
  EXPECT_EQ(shown("LDINT 0\nMYSQL_GETPAR 0\nLDINT 0\nMYSQL_GETPAR 1\nI2A\nSWAP\nI2A\nCONC"), "text:62");
}

TEST_F(MySqlVm, PlaceholdersAndIntoUseTheFunctionsLocals) {
  const std::string locals = declare_locals({{"k", TYPE_INT}, {"s", TYPE_STRING}, {"x", TYPE_STRING},
                                             {"ids", TYPE_ARRAY, TYPE_INT}, {"day", TYPE_DATE}});
  // The value for s contains quotes that have to be escaped. If they ended the literal, '1'='1'
  // would be true for both rows, but the query below finds none.
  const std::string set = "LDINT 2\nSTOREL 0\n" + ldstr("x' OR '1'='1") + "STOREL 1\n";
  // With k at 2 the query finds b. POP 1 drops the statement's own result before slot 2, x, is
  // loaded.
  EXPECT_EQ(shown(locals + set + executemysql("SELECT a FROM t WHERE id = :k\nINTO :x") + "POP 1\nLDVARL 2"),
            "text:b");
  EXPECT_EQ(shown(locals + set + executemysql("SELECT a FROM t WHERE a = :s")), "text:");
  EXPECT_EQ(array_texts(run_main(locals + executemysql("SELECT id FROM t\nINTO :ids\nORDER BY id") +
                                 "POP 1\nLDVARL 3")),
            (std::vector<std::string>{"", ""}));  // int elements: no text
  // The array is the first one declared, so it has index 0 although its local is in slot 3. The
  // numbers are checked in the cell values themselves.
  EXPECT_EQ(show(runtime->user_arrays.at(0).cells().at(1).value), "int:2");
  // A DATE column arrives in a date local as seconds since 1970: 19783 days * 86400 = 1709251200,
  // midnight of 2024-03-01.
  EXPECT_EQ(shown(locals + executemysql("SELECT d FROM t WHERE id = 1\nINTO :day") + "POP 1\nLDVARL 4"),
            "date:1709251200");
}

TEST_F(MySqlVm, ResultSetsRowsWithColumnKeysAndClosing) {
  // The operand 0 returns a result set id instead of text. These ids start at 16000, which keeps
  // them apart from connection ids.
  EXPECT_EQ(shown("LDINT 0\n" + ldstr("SELECT id, a AS name FROM t ORDER BY id") + "MYSQL_EXECUTE 0"),
            "int:16000");
  EXPECT_EQ(shown("LDNUM num:16000\nMYSQL_GETPAR 0"), "int:2");
  // MYSQL_GETROW takes no row number; each call moves on to the next row. The keys are the column
  // names of the result, so the alias name replaces a.
  const vstack first = run_main("LDNUM num:16000\nMYSQL_GETROW");
  EXPECT_EQ(array_texts(first), (std::vector<std::string>{"1", "a"}));
  EXPECT_EQ(array_keys(first), (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(array_texts(run_main("LDNUM num:16000\nMYSQL_GETROW")), (std::vector<std::string>{"2", "b"}));
  // Closing the set frees 16000, and the UPDATE that follows gets the same id.
  EXPECT_EQ(shown("LDNUM num:16000\nMYSQL_SETPAR 0"), "int:0");

  // An UPDATE through mysql_query.
  EXPECT_EQ(shown("LDINT 0\n" + ldstr("UPDATE t SET a = 'z' WHERE id = 1") + "MYSQL_EXECUTE 0"), "int:16000");
  // The change is visible at once, so the UPDATE ran when it was issued and didn't wait for its
  // result to be read or closed.
  EXPECT_EQ(shown(executemysql("SELECT a FROM t WHERE id = 1")), "text:z");

  EXPECT_EQ(shown("LDINT 0\nMYSQL_SETPAR 0"), "int:0");
  // Connection 0 existed and is closed, so it is not active. Id 5 was not handed out, so it is not
  // valid.
  EXPECT_EQ(error_of(run_main(executemysql("SELECT 1"))), "mySQL ident id is not active:0");
  EXPECT_EQ(error_of(run_main("LDINT 5\n" + ldstr("SELECT 1") + "MYSQL_EXECUTE 0")), "mySQL ident id is not valid:5");
}

TEST_F(MySqlVm, PasswordDoesNotStayOnTheStack) {
  // The fixture already holds id 0, so this second login gets 1. It also makes the runtime's last
  // run one that had the password among its operands.
  ASSERT_EQ(shown(connect(server.host, server.port, server.user, server.password, server.database)), "int:1");
  // The whole stack container of that run is searched, not just its top cell.
  for (const vstack& cell : runtime->stack) EXPECT_NE(cell.text, server.password);
}

TEST_F(MySqlVm, ServerThatIsDownIsAnErrorOfTheConnect) {
  const std::string error = error_of(run_main(connect("127.0.0.1", closed_port(), "nobody", "secret", "none")));
  // Only the start is compared: 2002 is the client library's code for a failed connection, and the
  // text after it may differ between systems.
  EXPECT_EQ(error.rfind("Error(Connect): mysql.client:2002 ", 0), 0u) << error;
  // No id was handed out: the next connection takes the one the failed connect had.
  EXPECT_EQ(shown(connect(server.host, server.port, server.user, server.password, server.database)), "int:1");
}

}  // namespace
