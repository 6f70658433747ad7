// A small adapter over the MariaDB client library for the MySQL connections of the
// language: one RAII connection, text queries whose results are copied into our own
// rows (so they outlive the connection), the text forms of values, and the error-code
// texts ("category:number") that results and messages show.
//
// Connections always use TCP (also for "localhost"), a utf8mb4_general_ci connection
// collation, one statement per query, TLS whenever the server offers it (servers that
// do not are still accepted), and connect, read and write time limits so a server that
// is down or stops answering cannot freeze the caller. The password is handed to the
// client library and nowhere else.
//
// Calls block until the server answers or a time limit passes. Not thread-safe: one
// connection belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;

namespace zyl {

// How a column's values are written as text.
enum class MysqlValueKind : std::uint8_t {
  kText,      // bytes as they are
  kInteger,   // decimal, as the server sends it
  kFloat,     // re-written in the shortest form that reads back as the same double
  kDecimal,   // as the server sends it
  kDate,      // YYYY-MM-DD
  kDateTime,  // YYYY-MM-DD HH:MM:SS.ffffff (always six fraction digits)
  kTime,      // [-]HH:MM:SS.ffffff
  kBinary,    // "{ 0x61, 0x62 }", "{}" when empty
  kBit,       // the bits as an unsigned decimal number
};

struct MysqlColumn {
  std::string name;  // the column's name or alias
  MysqlValueKind kind = MysqlValueKind::kText;
};

// One field as the server sent it; no value for NULL.
using MysqlCell = std::optional<std::string>;

// A complete, self-contained query result. A statement without a result set (UPDATE,
// INSERT, …) gives no columns and no rows.
struct MysqlResult {
  std::vector<MysqlColumn> columns;
  std::vector<std::vector<MysqlCell>> rows;
};

// The text form of a non-NULL field.
std::string mysql_text_form(MysqlValueKind kind, const std::string& raw);

// An error of the client library or the server.
struct MysqlError {
  unsigned code = 0;
  std::string category;        // "mysql.client", "mysql.common-server", …
  std::string server_message;  // "" when the error did not come from the server
  std::string message;         // the client library's text (for connect errors)
};

// "category:number", as results and console lines show an error code.
std::string mysql_error_code_text(const MysqlError& error);

struct MysqlTimeouts {
  unsigned connect_seconds = 10;
  unsigned read_seconds = 120;
  unsigned write_seconds = 120;
};

struct MysqlConnectParams {
  std::string host;
  std::string port;  // decimal or a service name; "" means 3306
  std::string user;
  std::string password;
  std::string database;  // "" for none
  MysqlTimeouts timeouts;
};

class MysqlConnection {
 public:
  MysqlConnection();
  ~MysqlConnection();
  MysqlConnection(const MysqlConnection&) = delete;
  MysqlConnection& operator=(const MysqlConnection&) = delete;

  // Connects and logs in. On failure returns false and sets `error`; the connection
  // stays unconnected for good.
  bool open(const MysqlConnectParams& params, MysqlError& error);
  bool connected() const { return connected_; }

  // Runs one statement and copies its whole result. On failure returns false and sets
  // `error`; on an unconnected connection that is the client's "server has gone away".
  bool run(std::string_view sql, MysqlResult& result, MysqlError& error);

  // The connection's own escaping of a text for use between single quotes; it follows
  // the server's NO_BACKSLASH_ESCAPES mode. Unconnected: backslash and quote escaped.
  std::string escape_string(std::string_view text) const;
  // True when the server runs with NO_BACKSLASH_ESCAPES.
  bool no_backslash_escapes() const;
  // The TLS cipher in use, "" for a plain connection.
  std::string tls_cipher() const;

  // Closes the network connection; errors while closing are ignored.
  void close();

 private:
  struct HandleDeleter {
    void operator()(st_mysql* handle) const noexcept;
  };
  std::unique_ptr<st_mysql, HandleDeleter> handle_;
  bool connected_ = false;
  bool mariadb_server_ = false;
};

}  // namespace zyl
