// MySQL connections against the private MariaDB server of the test services: text
// results and separators, text forms of values, placeholders and safe escaping, INTO,
// result sets and their ids, server errors, failed logins and servers that are down.
#include "library/mysql_command.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/library/sql/error_message.h"
#include "tests/library/sql/fake_run_context.h"
#include "tests/library/sql/mysql_test_server.h"

namespace zyl::testing {
namespace {

// Closes every connection and result set the test left open, so ids start at 0 and
// 16000 in each test.
void close_everything() {
  // Closing an id that is not open raises an error. error_of catches it, so one closed slot does
  // not end the sweep.
  for (std::size_t i = 0; i < global_mysql.size(); ++i)
    error_of([&] { mysql_setpar(static_cast<int>(i), 0); });
  // Result sets need a sweep of their own, because closing a connection leaves its result sets
  // readable. Slot i has the id kFirstResultSetId + i, so slot 1 is closed as 16001.
  for (std::size_t i = 0; i < global_mysql_resultset.size(); ++i)
    error_of([&] { mysql_setpar(kFirstResultSetId + static_cast<int>(i), 0); });
}

// A loopback TCP listener on `port` (0: any free port) that accepts nothing itself.
class Listener {
 public:
  explicit Listener(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    // Lets bind take a port that still has old connections in TIME_WAIT, which matters for the
    // fixed port 3306 on repeated runs.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // True only when both bind and listen worked. Once listening, the kernel completes TCP
    // handshakes by itself, so a client can connect although nothing here calls accept.
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             listen(fd_, 4) == 0;
    // For port 0 the kernel picks the number during bind, so it has to be read back from the
    // socket before port() can report it.
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  // Frees the port. One test relies on this to get a port number on which nothing listens any
  // more.
  ~Listener() { close(fd_); }
  bool bound() const { return bound_; }
  std::string port() const { return std::to_string(port_); }
  // Accepts one waiting connection and closes it at once; false when none is waiting.
  bool accept_and_drop() {
    // A zero timeout turns select into a poll. Without that check, accept would block the test
    // when no client had come.
    timeval no_wait{0, 0};
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(fd_, &ready);
    if (select(fd_ + 1, &ready, nullptr, nullptr, &no_wait) != 1) return false;
    const int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return false;
    close(client);
    return true;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
  std::uint16_t port_ = 0;
};

// Fixture with a logged-in connection and a table t of two rows, (1, 'a') and (2, 'b'). The table
// is TEMPORARY, so it belongs to the session and goes away with the connection. Each test
// therefore starts from the same rows whatever an earlier one changed.
class MySql : public MysqlServerTest {
 protected:
  void SetUp() override {
    MysqlServerTest::SetUp();
    // GTEST_SKIP and FAIL in the base SetUp return from that function alone. Without this check
    // the code below would go on to connect with empty server data.
    if (IsSkipped() || HasFatalFailure()) return;
    close_everything();
    conn = connect_to_server();
    ASSERT_EQ(global_mysql.checked(conn).is_connected(), true);
    // Statements without a result set give an empty text when they succeed. A server error would
    // come back as text as well, so comparing with "" catches it.
    for (const char* fixture : {
             "CREATE TEMPORARY TABLE t (id INT, a VARCHAR(20))",
             "INSERT INTO t VALUES (1, 'a'), (2, 'b')",
         })
      ASSERT_EQ(text(fixture), "") << fixture;
  }
  void TearDown() override { close_everything(); }

  int connect_to_server() {
    return mysql_connect(server.host, server.port, server.user, server.password, server.database);
  }
  // Separators left at nullopt are not reset to a default: the connection goes on using those it
  // was last given.
  std::string text(const std::string& sql, std::optional<std::string> row_sep = std::nullopt,
                   std::optional<std::string> column_sep = std::nullopt) {
    return executemysql(conn, sql, row_sep, column_sep, context);
  }

  int conn = -1;
  FakeRunContext context;
};

TEST_F(MySql, TextResultsUseTheConnectionsSeparators) {
  // No separators have been set yet, so fields and rows run together: 1, a, 2, b.
  EXPECT_EQ(text("SELECT id, a FROM t ORDER BY id"), "1a2b");
  // With several columns the column separator follows every field, the last one too, while the row
  // separator stands only between rows.
  EXPECT_EQ(text("SELECT id, a FROM t ORDER BY id", ";", "|"), "1|a|;2|b|");
  // The separators passed in the call before are still in force.
  EXPECT_EQ(text("SELECT id, a FROM t ORDER BY id"), "1|a|;2|b|");
  // A row of a single column gets no column separator, so the result is "a;b" and not "a|;b|".
  EXPECT_EQ(text("SELECT a FROM t ORDER BY id"), "a;b");
  // NULL is an empty text but keeps its separator, so later fields stay in their place.
  EXPECT_EQ(text("SELECT id, NULL, a FROM t WHERE id = 1"), "1||a|");
  // Mode 0 asks for the rows and mode 1 for the columns of the last result, here one row of three
  // columns.
  EXPECT_EQ(mysql_getpar(conn, 0), 1u);
  EXPECT_EQ(mysql_getpar(conn, 1), 3u);
  // With no rows found, the column count is 0 as well, although the statement names a column.
  EXPECT_EQ(text("SELECT a FROM t WHERE id = 99"), "");
  EXPECT_EQ(mysql_getpar(conn, 0), 0u);
  EXPECT_EQ(mysql_getpar(conn, 1), 0u);
}

TEST_F(MySql, ValuesHaveTheirTextForms) {
  // One column for each kind of value whose text form could differ, among them fractions of a
  // second, binary data, bits and NULL.
  ASSERT_EQ(text("CREATE TEMPORARY TABLE v (i INT, f FLOAT, dbl DOUBLE, dec_ DECIMAL(5,2), "
                 "d DATE, dt DATETIME, dt3 DATETIME(3), tm TIME, neg TIME(6), s VARCHAR(10), "
                 "bin VARBINARY(10), empty_bin BLOB, bits BIT(8), nothing INT)"),
            "");
  ASSERT_EQ(text("INSERT INTO v VALUES (7, 1.5, 2/3, 12.5, '2024-03-01', '2024-03-01 10:30:00', "
                 "'2024-03-01 10:30:00.123', '10:30:00', '-01:02:03.5', 'text', x'0061ff', '', "
                 "b'101', NULL)"),
            "");
  // Times show six fraction digits even where the column stores none. Binary columns become a list
  // of hex bytes, {} when empty, b'101' prints as the number 5, and the NULL at the end leaves
  // just its separator.
  EXPECT_EQ(text("SELECT * FROM v", "", "|"),
            "7|1.5|0.666666666|12.50|2024-03-01|2024-03-01 10:30:00.000000|"
            "2024-03-01 10:30:00.123000|10:30:00.000000|-01:02:03.500000|text|"
            "{ 0x00, 0x61, 0xff }|{}|5||");

  // Rows read through mysql_getrow carry binary fields as raw bytes, not as the hex list. The
  // expected value needs an explicit length of 3, because its first byte is NUL and would end a C
  // string at once.
  const int rs = mysql_query(conn, "SELECT s, bin, dt, nothing FROM v", context);
  const MysqlLabelledRow row = mysql_getrow(rs);
  EXPECT_EQ(row.fields, (std::vector<std::string>{"text", std::string("\0a\xff", 3),
                                                   "2024-03-01 10:30:00.000000", ""}));
  EXPECT_EQ(row.labels, (std::vector<std::string>{"s", "bin", "dt", "nothing"}));
}

TEST_F(MySql, PlaceholdersBecomeEscapedLiterals) {
  context.declare("k", int_value(2));
  context.declare("s", text_value("It's"));
  context.declare("bs", text_value("\\"));
  // 1709251200 is midnight UTC on 2024-03-01, and 1709289000 is 37800 seconds later, which is
  // 10:30. TYPE_TIME holds seconds since midnight.
  context.declare("d", typed_seconds(TYPE_DATE, 1709251200));
  context.declare("tm", typed_seconds(TYPE_TIME, 10 * 3600 + 30 * 60));
  context.declare("ts", typed_seconds(TYPE_TIMESTAMP, 1709289000));
  // 2^40 does not fit 32 bits, so a narrowing on the way into the statement would show.
  context.declare("big", long_value(1LL << 40));
  context.declare("third", double_value(2.0 / 3.0));
  context.declare("arr", of_type(TYPE_ARRAY), TYPE_INT);

  ZYL_mySQLCommand& connection = global_mysql.checked(conn);
  // Looks at the statement text itself, before any server sees it. Texts and dates become quoted
  // literals and the integer stays bare, while ':k' inside quotes is left as it is.
  EXPECT_EQ(connection.ReplacePlaceholders("SELECT :s, :bs, :tm, :ts, :d, ':k', :k", context),
            "SELECT 'It\\'s', '\\\\', '10:30:00', '2024-03-01 10:30:00', '2024-03-01', ':k', 2");
  // The server has to read the escaped literals back as the original values. :K finds the variable
  // k, so case does not count in placeholder names.
  EXPECT_EQ(text("SELECT :s, :bs, :d, :big, :third, a FROM t WHERE id = :K", "", "|"),
            "It's|\\|2024-03-01|1099511627776|0.6666666666666666|b|");
  // An array has no single literal form, so it is refused. Messages are compared letter by letter
  // here, which makes their spelling part of what callers see.
  EXPECT_EQ(error_of([&] { text("SELECT :arr"); }),
            "ERROR SQL placeholder, :arr has inkompatible type");
  EXPECT_EQ(error_of([&] { text("SELECT :nope"); }),
            "ERROR: SQL placeholder :nope refering to variable name: nope is not found in the "
            "current ZYL-Function: f");
}

TEST_F(MySql, OutsideTextCannotLeaveItsLiteral) {
  // If the quote in this value ended the literal, the condition would be true for both rows and
  // the count would be 2. A count of 0 means the whole value was compared with a.
  const int s = context.declare("s", text_value("x' OR '1'='1"));
  EXPECT_EQ(text("SELECT COUNT(*) FROM t WHERE a = :s"), "0");
  // The value starts with a backslash and a quote. Escaping the quote but not the backslash would
  // give \\', where the quote closes the literal.
  context.local(s).text = "\\' OR 1=1 -- ";
  EXPECT_EQ(text("SELECT COUNT(*) FROM t WHERE a = :s"), "0");

  // Under NO_BACKSLASH_ESCAPES a backslash no longer escapes, and quotes are doubled.
  ASSERT_EQ(text("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'"), "");
  EXPECT_EQ(text("SELECT COUNT(*) FROM t WHERE a = :s"), "0");
  context.local(s).text = "x' OR '1'='1";
  EXPECT_EQ(text("SELECT COUNT(*) FROM t WHERE a = :s"), "0");
  context.local(s).text = "a\\b'c";
  // In this mode 'q\' is a complete literal. A scan that still took \' for an escaped quote would
  // lose track of where literals end and would replace the :s in the alias. The result is a\b'c
  // followed by q\, without separators.
  EXPECT_EQ(text("SELECT :s, 'q\\' AS ':s'"), "a\\b'cq\\");
}

TEST_F(MySql, IntoStoresColumnsInLocals) {
  context.declare("k", int_value(1));
  const int n = context.declare("n", long_value(0));
  const int x = context.declare("x", text_value(""));
  // The array starts with one element, 9. It has two elements after the query, so INTO replaces
  // old contents and does not append to them.
  const int ids = context.declare("ids", of_type(TYPE_ARRAY), TYPE_INT, {int_value(9)});
  const int when = context.declare("when", typed_seconds(TYPE_TIMESTAMP, 0));

  // With INTO the values go to the locals, matched by position, and the text result is just "OK".
  EXPECT_EQ(text("SELECT id, a FROM t WHERE id = :k\nINTO :n, :x"), "OK");
  EXPECT_EQ(context.local(n).lval, 1);
  EXPECT_EQ(context.local(x).text, "a");

  // An array variable takes one element per row, so a result of several rows is allowed here.
  EXPECT_EQ(text("SELECT id FROM t ORDER BY id\nINTO :ids"), "OK");
  ASSERT_EQ(context.array(ids).size(), 2u);
  EXPECT_EQ(context.array(ids)[1].ival, 2);

  // The server's date text is stored as seconds since 1970, read as UTC. INTO is also recognised
  // with spaces before it on its line.
  EXPECT_EQ(text("SELECT CAST('2024-03-01 10:30:00' AS DATETIME)\n  INTO :when"), "OK");
  EXPECT_EQ(context.local(when).lval, 1709289000);

  // Three columns do not fit two variables; the count has to match exactly.
  EXPECT_EQ(error_of([&] { text("SELECT id, a, a FROM t WHERE id = 1\nINTO :n, :x"); }),
            "ERROR: Number of columns does not match number of INTO variables");
  // The table has two rows and n holds a single value, so this raises an error.
  EXPECT_EQ(error_of([&] { text("SELECT id FROM t\nINTO :n"); }),
            "ERROR: SQL-Into list item is not an array, but the result set has more than one "
            "record\nVariable: n\n");
}

TEST_F(MySql, ResultSetsAreReadRowByRow) {
  // A statement that returns no rows still gets a result set id, with 0 rows and 0 columns, and
  // reading from it fails at once.
  const int update = mysql_query(conn, "UPDATE t SET a = 'z' WHERE id = 2", context);
  EXPECT_EQ(update, 16000);
  EXPECT_EQ(mysql_getpar(update, 0), 0u);
  EXPECT_EQ(mysql_getpar(update, 1), 0u);
  EXPECT_EQ(error_of([&] { mysql_getrow(update); }), "No row left in result set 16000 (0 rows, all read)");
  EXPECT_EQ(text("SELECT a FROM t WHERE id = 2"), "z");

  const int one = mysql_query(conn, "SELECT 1 AS k", context);
  EXPECT_EQ(one, 16001);
  const MysqlLabelledRow row = mysql_getrow(one);
  EXPECT_EQ(row.fields, std::vector<std::string>{"1"});
  EXPECT_EQ(row.labels, std::vector<std::string>{"k"});
  EXPECT_EQ(error_of([&] { mysql_getrow(one); }), "No row left in result set 16001 (1 row, all read)");
  // Reading past the end raises std::out_of_range, so a caller can tell it by type as well as by
  // text.
  EXPECT_THROW(mysql_getrow(one), std::out_of_range);

  // Id 16000 is freed while 16001 stays open. The next query gets 16000 again: the lowest free id
  // is used first.
  EXPECT_EQ(mysql_setpar(16000, 0), 0);
  EXPECT_EQ(error_of([] { mysql_getpar(16000, 0); }), "Result-set not active:16000");
  EXPECT_EQ(mysql_query(conn, "SELECT id, a FROM t ORDER BY id", context), 16000);
  EXPECT_EQ(mysql_getpar(16000, 0), 2u);
  EXPECT_EQ(mysql_getpar(16000, 1), 2u);

  // A result set outlives its connection.
  EXPECT_EQ(mysql_setpar(conn, 0), 0);
  EXPECT_EQ(mysql_getrow(16000).fields, (std::vector<std::string>{"1", "a"}));

  // An id below 16000 is not a result set id at all, while 16002 has the right range but lies past
  // the two entries that exist. The messages differ accordingly.
  EXPECT_EQ(error_of([] { mysql_getrow(3); }), "Invalid result-set ID:3");
  EXPECT_EQ(error_of([] { mysql_getrow(16002); }), "Result-set index out of range:16002");
  EXPECT_EQ(error_of([] { mysql_getpar(16002, 0); }), "Result-set index out of range:16002");
  EXPECT_EQ(error_of([] { mysql_getpar(16000, 2); }), "SQL getpar invalid mode:2");
  EXPECT_EQ(error_of([] { mysql_setpar(16000, 1); }), "mySQL setpar invalid mode:1");
}

TEST_F(MySql, ConnectionIdsAreChecked) {
  const int second = connect_to_server();
  EXPECT_EQ(second, 1);
  // An id that was never handed out is "not valid", in contrast to "not active" for one that was
  // closed.
  EXPECT_EQ(error_of([&] { executemysql(7, "SELECT 1", {}, {}, context); }),
            "mySQL ident id is not valid:7");
  EXPECT_EQ(error_of([&] { mysql_query(-1, "SELECT 1", context); }),
            "mySQL ident id is not valid:-1");
  EXPECT_EQ(error_of([] { mysql_getpar(7, 0); }), "MySQL connection id is not valid:7");
  EXPECT_EQ(error_of([] { mysql_getpar(0, 2); }), "SQL getpar invalid mode:2");
  EXPECT_EQ(error_of([] { mysql_setpar(0, 1); }), "mySQL setpar invalid mode:1");

  EXPECT_EQ(mysql_setpar(0, 0), 0);
  EXPECT_EQ(error_of([&] { executemysql(0, "SELECT 1", {}, {}, context); }),
            "mySQL ident id is not active:0");
  EXPECT_EQ(error_of([] { mysql_getpar(0, 0); }), "NySQL connection id is not active:0");
  EXPECT_EQ(error_of([] { mysql_setpar(0, 0); }), "mySQL ident id is not active:0");
  // The freed id 0 is used again although connection 1 is still open.
  EXPECT_EQ(connect_to_server(), 0);
}

TEST_F(MySql, ServerErrorsAreTextForQueriesAndRaisedForResultSets) {
  const std::string missing =
      "ERROR: mysql.common-server:1146\nServer diagnostics: Table '" + server.database +
      ".nope' doesn't exist\n";
  EXPECT_EQ(text("SELECT * FROM nope"), missing);
  // The console gets the same error with the statement added, while the returned text leaves the
  // statement out.
  EXPECT_EQ(context.console(), missing + "In SQL: \nSELECT * FROM nope\n");
  EXPECT_EQ(error_of([&] { mysql_query(conn, "SELECT * FROM nope", context); }), missing);
  // The failed query keeps its entry, so the next result set gets the next id.
  EXPECT_EQ(mysql_query(conn, "SELECT 1", context), 16001);
  // One statement per query.
  EXPECT_EQ(text("SELECT 1; SELECT 2").rfind("ERROR: mysql.common-server:1064\n", 0), 0u);
}

TEST_F(MySql, SessionUsesUtf8mb4AndTls) {
  EXPECT_EQ(text("SELECT @@collation_connection"), "utf8mb4_general_ci");
  EXPECT_EQ(text("SELECT 'Grüße ✓'"), "Grüße ✓");
  // The test server offers TLS, so the connection takes it.
  EXPECT_FALSE(global_mysql.checked(conn).tls_cipher().empty());
  EXPECT_NE(text("SHOW SESSION STATUS LIKE 'Ssl_cipher'", "", "="), "Ssl_cipher=");
}

// Unlike MySql, this fixture opens no connection, so the first one a test makes gets id 0.
class MySqlFailures : public MysqlServerTest {
 protected:
  void SetUp() override {
    MysqlServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    close_everything();
  }
  void TearDown() override { close_everything(); }

  // Connects with `port` and `password`, which must fail; returns the error's text.
  std::string failed_connect(const std::string& port, const std::string& password,
                             MysqlTimeouts timeouts = {}) {
    return error_of([&] {
      mysql_connect(server.host, port, server.user, password, server.database, timeouts);
    });
  }

  FakeRunContext context;
};

// A connection that cannot log in raises the server's reason and hands out no id: its
// entry is free again for the next connection.
TEST_F(MySqlFailures, FailedLoginRaisesTheServersReason) {
  const std::string wrong_password = "not-the-password-4711";
  const std::string error = failed_connect(server.port, wrong_password);
  // rfind with position 0 asks whether the text starts with the prefix, since the rest of the
  // server's message may vary.
  EXPECT_EQ(error.rfind("Error(Connect): mysql.common-server:1045 Access denied for user '" + server.user + "'", 0),
            0u)
      << error;
  // The password must not appear in the error, which may end up in front of users or in logs.
  EXPECT_EQ(error.find(wrong_password), std::string::npos);
  // "Not active" instead of "not valid" shows that entry 0 exists but is closed. The good login
  // that follows then takes that same entry.
  EXPECT_EQ(error_of([&] { executemysql(0, "SELECT 1", {}, {}, context); }), "mySQL ident id is not active:0");
  EXPECT_EQ(mysql_connect(server.host, server.port, server.user, server.password, server.database), 0);
}

TEST_F(MySqlFailures, UnknownHostAndServerThatIsDownRaise) {
  std::string port;
  {
    // The listener picks a free port and gives it up at the end of the block, which leaves a port
    // number where a connection is refused.
    Listener closed_after_scope(0);
    port = closed_after_scope.port();
  }
  EXPECT_EQ(failed_connect(port, server.password).rfind("Error(Connect): mysql.client:2002 ", 0), 0u);
  // The top-level name .invalid is reserved and never resolves, so this does not depend on the
  // network.
  const std::string unknown = error_of([] { mysql_connect("no-such-host.invalid", "3306", "u", "p", "d"); });
  EXPECT_EQ(unknown.rfind("Error(Connect): mysql.client:2005 Unknown server host 'no-such-host.invalid'", 0), 0u)
      << unknown;
}

TEST_F(MySqlFailures, ServerThatNeverAnswersTimesOut) {
  // The TCP connection succeeds, but the greeting that a MySQL server sends first never comes.
  // Only a timeout can end the wait.
  Listener silent(0);
  ASSERT_TRUE(silent.bound());
  const auto start = std::chrono::steady_clock::now();
  const std::string error = failed_connect(silent.port(), server.password, MysqlTimeouts{2, 2, 2});
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error.rfind("Error(Connect): ", 0), 0u) << error;
  // The limit is far above the 2-second timeouts, so that a slow machine does not fail the test
  // while a hanging connect still does.
  EXPECT_LT(waited, std::chrono::seconds(30)) << "the connect did not give up";
}

TEST_F(MySqlFailures, EmptyPortMeansThePortOf3306) {
  EXPECT_EQ(ZYL_mySQLCommand("h", "", "u", "p", "d").port_text, "3306");
  // The port has to be 3306 itself, so the test is skipped if another process holds it.
  Listener standard(3306);
  if (!standard.bound()) GTEST_SKIP() << "port 3306 on 127.0.0.1 is taken on this machine";
  const std::string error = failed_connect("", server.password, MysqlTimeouts{2, 2, 2});
  EXPECT_EQ(error.rfind("Error(Connect): ", 0), 0u) << error;
  // The client has given up by now, but its connection still waits in the listener's queue, which
  // proves which port was dialled.
  EXPECT_TRUE(standard.accept_and_drop()) << "nothing connected to 127.0.0.1:3306";
}

}  // namespace
}  // namespace zyl::testing
