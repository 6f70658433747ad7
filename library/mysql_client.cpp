// The adapter over the MariaDB client library: connections, text queries and rows copied out.
#include "library/mysql_client.h"

#include <mysql.h>
#include <errmsg.h>
#include <netdb.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zyl {
namespace {

// Connects to a MySQL or MariaDB server, runs one statement at a time and turns field values into
// text. MysqlConnection owns the client handle: the constructor allocates it, open() sets the
// options and logs in, and run() needs that login first. run() has the client library store the
// whole result, and copy_result() copies it into a MysqlResult, tagging each column through
// kind_of(). mysql_text_form() later takes that kind with the raw bytes and picks the formatter.
// Client and server errors are returned in a MysqlError, not thrown.
constexpr unsigned kDefaultPort = 3306;
constexpr unsigned kBinaryCharset = 63;
constexpr unsigned kFirstClientError = 2000;
constexpr unsigned kLastClientError = 2999;
constexpr unsigned kLastCommonServerError = 1879;

struct ResultDeleter {
  void operator()(MYSQL_RES* result) const noexcept { mysql_free_result(result); }
};
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultDeleter>;

struct ColumnTypeKind {
  enum_field_types type;
  MysqlValueKind kind;  // kText: bytes, or kBinary when the column's charset is binary
};

// Searched from the top by kind_of(). String and blob types are entered as kBinary and become
// kText only there, once the column's charset is known, because the server uses the same type
// codes for both. A type with no entry counts as kText.
constexpr ColumnTypeKind kColumnTypeKinds[] = {
    {MYSQL_TYPE_TINY, MysqlValueKind::kInteger},       {MYSQL_TYPE_SHORT, MysqlValueKind::kInteger},
    {MYSQL_TYPE_LONG, MysqlValueKind::kInteger},       {MYSQL_TYPE_INT24, MysqlValueKind::kInteger},
    {MYSQL_TYPE_LONGLONG, MysqlValueKind::kInteger},   {MYSQL_TYPE_YEAR, MysqlValueKind::kInteger},
    {MYSQL_TYPE_FLOAT, MysqlValueKind::kFloat},        {MYSQL_TYPE_DOUBLE, MysqlValueKind::kFloat},
    {MYSQL_TYPE_DECIMAL, MysqlValueKind::kDecimal},    {MYSQL_TYPE_NEWDECIMAL, MysqlValueKind::kDecimal},
    {MYSQL_TYPE_DATE, MysqlValueKind::kDate},          {MYSQL_TYPE_NEWDATE, MysqlValueKind::kDate},
    {MYSQL_TYPE_DATETIME, MysqlValueKind::kDateTime},  {MYSQL_TYPE_TIMESTAMP, MysqlValueKind::kDateTime},
    {MYSQL_TYPE_DATETIME2, MysqlValueKind::kDateTime}, {MYSQL_TYPE_TIMESTAMP2, MysqlValueKind::kDateTime},
    {MYSQL_TYPE_TIME, MysqlValueKind::kTime},          {MYSQL_TYPE_TIME2, MysqlValueKind::kTime},
    {MYSQL_TYPE_BIT, MysqlValueKind::kBit},
    {MYSQL_TYPE_STRING, MysqlValueKind::kBinary},      {MYSQL_TYPE_VAR_STRING, MysqlValueKind::kBinary},
    {MYSQL_TYPE_VARCHAR, MysqlValueKind::kBinary},     {MYSQL_TYPE_TINY_BLOB, MysqlValueKind::kBinary},
    {MYSQL_TYPE_MEDIUM_BLOB, MysqlValueKind::kBinary}, {MYSQL_TYPE_LONG_BLOB, MysqlValueKind::kBinary},
    {MYSQL_TYPE_BLOB, MysqlValueKind::kBinary},        {MYSQL_TYPE_GEOMETRY, MysqlValueKind::kBinary},
};

// How a column's values are written: by its type; byte-string types are binary only
// when their charset is the binary one.
MysqlValueKind kind_of(const MYSQL_FIELD& field) {
  for (const ColumnTypeKind& entry : kColumnTypeKinds) {
    if (entry.type != field.type) continue;
    if (entry.kind == MysqlValueKind::kBinary && field.charsetnr != kBinaryCharset)
      return MysqlValueKind::kText;
    return entry.kind;
  }
  return MysqlValueKind::kText;
}

// "HH:MM:SS" or "YYYY-MM-DD HH:MM:SS", with or without a fraction, given exactly six
// fraction digits.
std::string with_six_fraction_digits(const std::string& raw) {
  const std::size_t point = raw.rfind('.');
  if (point == std::string::npos) return raw + ".000000";
  std::string digits = raw.substr(point + 1);
  // resize() both pads and cuts: .5 becomes .500000, and .1234567 becomes .123456 without
  // rounding.
  digits.resize(6, '0');
  return raw.substr(0, point + 1) + digits;
}

std::string binary_text(const std::string& raw) {
  if (raw.empty()) return "{}";
  std::string out = "{ ";
  char byte_text[8];
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (i > 0) out += ", ";
    // The cast keeps bytes from 0x80 up at two digits; where char is signed, 0xff would otherwise
    // widen to 0xffffffff and overrun the buffer's limit.
    std::snprintf(byte_text, sizeof byte_text, "0x%02x", static_cast<unsigned char>(raw[i]));
    out += byte_text;
  }
  return out + " }";
}

// Reads the bytes as one number, highest byte first: 0x01 0x02 gives 1 * 256 + 2 = 258. Eight
// bytes, the widest BIT column, just fill the 64-bit value.
std::string bit_text(const std::string& raw) {
  std::uint64_t value = 0;
  for (const char c : raw) value = (value << 8) | static_cast<unsigned char>(c);
  return std::to_string(value);
}

// The value in the shortest form that reads back as the same double (the server's
// text is read whatever the process locale); a text that is no number stays as sent.
std::string float_text(const std::string& raw) {
  double value = 0;
  const auto [rest, read_error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
  // Trailing characters, or a number outside the range of a double such as 1e400, also end here.
  if (read_error != std::errc() || rest != raw.data() + raw.size()) return raw;
  char buffer[32];  // the shortest form of a double needs at most 24 characters
  // Takes the shorter notation, so 0.10 becomes 0.1 and 1000000 becomes 1e+06.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : raw;
}

// The port number of a port text: decimal digits or a TCP service name; 0 when invalid.
unsigned port_number(const std::string& text) {
  if (text.empty()) return kDefaultPort;
  if (text.find_first_not_of("0123456789") == std::string::npos) {
    // Five digits are enough for 65535 and keep strtoul() from overflowing. 70000 passes here but
    // fails the range check, and a port of 0 counts as invalid too.
    if (text.size() > 5) return 0;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    return value <= 65535 ? static_cast<unsigned>(value) : 0;
  }
  servent entry{};
  servent* found = nullptr;
  char buffer[1024];
  // An unknown name can return 0 with found left null, so both are tested.
  if (getservbyname_r(text.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found)
    return 0;
  return ntohs(static_cast<std::uint16_t>(found->s_port));
}

// Client library numbers are tested first. Numbers up to 1879 are shared by both server kinds, so
// 1045 is mysql.common-server on either; above that the flag decides, so 1927 becomes
// mysql.mariadb-server or mysql.mysql-server.
std::string category_of(unsigned code, bool mariadb_server) {
  if (code >= kFirstClientError && code <= kLastClientError) return "mysql.client";
  if (code <= kLastCommonServerError) return "mysql.common-server";
  return mariadb_server ? "mysql.mariadb-server" : "mysql.mysql-server";
}

// Needs a result from mysql_store_result(): the row count used for the reservation is complete
// only when all rows are already on the client. Columns are copied even when there are no rows.
void copy_result(MYSQL_RES* source, MysqlResult& result) {
  const unsigned field_count = mysql_num_fields(source);
  const MYSQL_FIELD* fields = mysql_fetch_fields(source);
  result.columns.reserve(field_count);
  for (unsigned i = 0; i < field_count; ++i)
    result.columns.push_back({std::string(fields[i].name, fields[i].name_length), kind_of(fields[i])});
  result.rows.reserve(mysql_num_rows(source));
  while (MYSQL_ROW row = mysql_fetch_row(source)) {
    // The lengths belong to the row just fetched, so they are asked for again each time. A value
    // can contain zero bytes and could not be copied as a C string.
    const unsigned long* lengths = mysql_fetch_lengths(source);
    std::vector<MysqlCell>& copy = result.rows.emplace_back();
    copy.reserve(field_count);
    for (unsigned i = 0; i < field_count; ++i) {
      // NULL arrives as a null pointer and an empty string as length 0; the empty optional keeps
      // them apart.
      if (row[i] == nullptr)
        copy.emplace_back(std::nullopt);
      else
        copy.emplace_back(std::string(row[i], lengths[i]));
    }
  }
}

}  // namespace

std::string mysql_text_form(MysqlValueKind kind, const std::string& raw) {
  switch (kind) {
    case MysqlValueKind::kFloat:
      return float_text(raw);
    case MysqlValueKind::kDateTime:
    case MysqlValueKind::kTime:
      return with_six_fraction_digits(raw);
    case MysqlValueKind::kBinary:
      return binary_text(raw);
    case MysqlValueKind::kBit:
      return bit_text(raw);
    default:
      return raw;
  }
}

std::string mysql_error_code_text(const MysqlError& error) {
  return error.category + ":" + std::to_string(error.code);
}

void MysqlConnection::HandleDeleter::operator()(st_mysql* handle) const noexcept {
  mysql_close(handle);
}

// mysql_init() returns null when memory runs out; that is reported by open(), not here.
MysqlConnection::MysqlConnection() : handle_(mysql_init(nullptr)) {}

MysqlConnection::~MysqlConnection() = default;

bool MysqlConnection::open(const MysqlConnectParams& params, MysqlError& error) {
  error = MysqlError{};
  if (!handle_) {
    error = {CR_OUT_OF_MEMORY, "mysql.client", "", "out of memory"};
    return false;
  }
  const unsigned port = port_number(params.port);
  if (port == 0) {
    error = {CR_CONN_HOST_ERROR, "mysql.client", "", "Service not found: " + params.port};
    return false;
  }
  MYSQL* handle = handle_.get();
  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  const my_bool no = 0;
  const my_bool yes = 1;
  // These options act on a connection made afterwards, so they must be set before
  // mysql_real_connect(). Without the TCP setting, the host localhost would use a Unix socket and
  // ignore the port.
  mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &params.timeouts.connect_seconds);
  mysql_optionsv(handle, MYSQL_OPT_READ_TIMEOUT, &params.timeouts.read_seconds);
  mysql_optionsv(handle, MYSQL_OPT_WRITE_TIMEOUT, &params.timeouts.write_seconds);
  // An automatic reconnect would start a new session and silently lose transactions, temporary
  // tables and session variables.
  mysql_optionsv(handle, MYSQL_OPT_RECONNECT, &no);
  mysql_optionsv(handle, MYSQL_OPT_LOCAL_INFILE, &no);
  // TLS when the server offers it; a server without TLS is still accepted.
  mysql_optionsv(handle, MYSQL_OPT_SSL_ENFORCE, &yes);
  mysql_optionsv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &no);

  const char* database = params.database.empty() ? nullptr : params.database.c_str();
  if (!mysql_real_connect(handle, params.host.c_str(), params.user.c_str(),
                          params.password.c_str(), database, port, nullptr, 0)) {
    error.code = mysql_errno(handle);
    error.message = mysql_error(handle);
    // The kind of server is not known before login, so a number above the shared range is filed
    // under MySQL here.
    error.category = category_of(error.code, false);
    if (error.code < kFirstClientError || error.code > kLastClientError)
      error.server_message = error.message;
    return false;
  }
  connected_ = true;
  const char* server_info = mysql_get_server_info(handle);
  mariadb_server_ = server_info && std::strstr(server_info, "MariaDB") != nullptr;
  return true;
}

bool MysqlConnection::run(std::string_view sql, MysqlResult& result, MysqlError& error) {
  result = MysqlResult{};
  error = MysqlError{};
  if (!connected_) {
    error = {CR_SERVER_GONE_ERROR, "mysql.client", "", "not connected"};
    return false;
  }
  MYSQL* handle = handle_.get();
  // Must run straight after the failing call, because a later call on the handle can replace the
  // stored error.
  auto fail = [&] {
    error.code = mysql_errno(handle);
    error.message = mysql_error(handle);
    error.category = category_of(error.code, mariadb_server_);
    if (error.code < kFirstClientError || error.code > kLastClientError)
      error.server_message = error.message;
    return false;
  };
  if (mysql_real_query(handle, sql.data(), sql.size()) != 0) return fail();
  ResultPtr stored(mysql_store_result(handle));
  // A null result has two meanings: the statement returns no result set, such as an UPDATE, and
  // the field count is 0, or fetching the result failed.
  if (!stored) return mysql_field_count(handle) == 0 ? true : fail();
  copy_result(stored.get(), result);
  return true;
}

std::string MysqlConnection::escape_string(std::string_view text) const {
  if (!connected_) {
    std::string out;
    for (const char c : text) {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out;
  }
  // In the worst case each byte becomes two, plus the terminator the library writes: 3 bytes of
  // text need 7. The string is then cut to the length written.
  std::string out(text.size() * 2 + 1, '\0');
  const unsigned long length =
      mysql_real_escape_string(handle_.get(), out.data(), text.data(), text.size());
  out.resize(length);
  return out;
}

// Read from the handle's status flags at each call instead of being remembered from open().
// connected_ is tested first because handle_ is null after close().
bool MysqlConnection::no_backslash_escapes() const {
  return connected_ && (handle_->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

std::string MysqlConnection::tls_cipher() const {
  if (!connected_) return {};
  const char* cipher = mysql_get_ssl_cipher(handle_.get());
  return cipher ? cipher : "";
}

// The object cannot be opened again: with the handle gone, open() fails at its first check and
// run() reports "not connected". A second call does nothing more.
void MysqlConnection::close() {
  handle_.reset();
  connected_ = false;
}

}  // namespace zyl
