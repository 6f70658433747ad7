// The simulator's SQLite stand-in for a FileMaker file.
#include "fmhost/sql_file.h"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace fmhost {
namespace {

// Runs SQL text on an SQLite connection and turns the rows into host values. Both execute and
// run_script first send their text through plain_sql_literals, which drops the keywords that
// typed_literal_keyword finds outside quotes. A failed execute answers a code and keeps the
// message, while run_script throws. The connection and the prepared statement have owners that
// release them on early returns and exceptions.
struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Length of the typed-literal keyword (DATE, TIME, TIMESTAMP) that starts at `at` and
// is followed by blanks and a quote; 0 when there is none.
std::size_t typed_literal_keyword(const std::string& text, std::size_t at) {
  static constexpr std::array<std::string_view, 3> kKeywords = {"timestamp", "date", "time"};
  // Keeps the tail of a longer word from matching, such as the "date" in update.
  if (at > 0 && is_word_char(text[at - 1]))
    return 0;
  // The order of the keywords does not matter: "time" tried on TIMESTAMP '…' is followed by an s,
  // not a blank or quote, and fails.
  for (std::string_view keyword : kKeywords) {
    if (text.size() - at < keyword.size())
      continue;
    bool same = true;
    for (std::size_t i = 0; i < keyword.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(text[at + i])) == keyword[i];
    if (!same)
      continue;
    std::size_t next = at + keyword.size();
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
      ++next;
    // The length covers the blanks but not the quote: DATE '2024-03-01' gives 4 + 1 = 5.
    if (next < text.size() && text[next] == '\'')
      return next - at;
  }
  return 0;
}

} // namespace

std::string plain_sql_literals(const std::string& statement) {
  std::string out;
  out.reserve(statement.size());
  bool quoted = false;
  for (std::size_t i = 0; i < statement.size();) {
    const char c = statement[i];
    if (c == '\'') {
      // A doubled quote inside a literal flips the state twice, so 'it''s' is still quoted after
      // it.
      quoted = !quoted;
      out += c;
      ++i;
      continue;
    }
    if (!quoted) {
      if (const std::size_t skip = typed_literal_keyword(statement, i)) {
        i += skip;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

void SqlFile::Closer::operator()(sqlite3* db) const { sqlite3_close(db); }

SqlFile::SqlFile(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open(path.c_str(), &raw);
  // SQLite can hand back a handle even when opening fails; owning it before the check gets it
  // closed when the throw unwinds.
  db_.reset(raw);
  if (rc != SQLITE_OK)
    throw std::runtime_error("cannot open SQL file " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
}

SqlFile::~SqlFile() = default;

fmx::errcode SqlFile::execute(const std::string& statement, fmx::RowVect& rows) {
  rows.clear();
  last_error_.clear();
  const std::string sql = plain_sql_literals(statement);
  sqlite3_stmt* raw = nullptr;
  // Only the first statement is compiled; the null tail argument means text after it is ignored.
  if (sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    last_error_ = sqlite3_errmsg(db_.get());
    return kSqlError;
  }
  const Statement prepared(raw);
  if (!prepared) // only blanks or a comment
    return 0;
  int rc;
  while ((rc = sqlite3_step(prepared.get())) == SQLITE_ROW) {
    fmx::DataVect row;
    const int columns = sqlite3_column_count(prepared.get());
    for (int i = 0; i < columns; ++i) {
      switch (sqlite3_column_type(prepared.get(), i)) {
      case SQLITE_INTEGER:
      case SQLITE_FLOAT:
        row.push_back(fmx::Data::host_number(sqlite3_column_double(prepared.get(), i)));
        break;
      case SQLITE_NULL:
        row.push_back(fmx::Data::host_text(""));
        break;
      default: {
        // The text is fetched before its length, so the length is that of the UTF-8 form; it also
        // keeps zero bytes inside the value.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(prepared.get(), i));
        row.push_back(fmx::Data::host_text(
            std::string_view(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(prepared.get(), i)))));
      }
      }
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    last_error_ = sqlite3_errmsg(db_.get());
    // A failure after some rows discards them, so the caller never gets a partial result.
    rows.clear();
    return kSqlError;
  }
  return 0;
}

void SqlFile::run_script(const std::string& statements) {
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), plain_sql_literals(statements).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before it is freed.
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error("SQL set-up failed: " + text);
  }
}

} // namespace fmhost
