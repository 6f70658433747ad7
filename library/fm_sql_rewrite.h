// Statement rewriting and INTO binding shared by FileMaker SQL queries and MySQL
// connections.
//
// A statement may carry named placeholders (":name") that stand for local variables of
// the running function, and a trailing INTO clause (":a, :b" on the line that starts
// with INTO and on following lines that start with ":") that stores the result columns
// back into local variables. Rewriting drops the INTO clause and everything after it,
// and writes each placeholder's value into the statement as a literal of the target
// dialect; inserted text is never scanned again. Quoted spans (and, for MySQL,
// comments) are passed over, so a ":word" inside them is not a placeholder.
//
// Errors are std::runtime_error with the texts that ZYL programs see and catch.
// Pure functions over a SqlRunContext; no state of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library/fm_sql_context.h"

namespace zyl {

// Which quoting rules the placeholder scan follows.
enum class SqlQuoting {
  // '...' literals with '' for a quote, "..." identifiers with "" for a quote.
  kFileMaker,
  // As kFileMaker, plus `...` identifiers, backslash escapes inside '...' and "...",
  // and -- , # and /* */ comments.
  kMySql,
  // As kMySql without backslash escapes (server mode NO_BACKSLASH_ESCAPES).
  kMySqlNoBackslashEscapes,
};

// A statement split at its INTO clause.
struct SqlIntoSplit {
  std::string statement;    // text before the clause (the whole text without one)
  std::string into_clause;  // "INTO" as written up to the end of the list; "" without one
  std::string into_list;    // the list after INTO; "" without one
};

// Finds the first INTO clause: at the start of the text or of a line, after blanks and
// tabs, the whole word INTO in any case, then on the same line blanks or tabs and an
// item starting with ":"; each following line whose first non-blank is ":" continues
// the list. The line break in front of INTO and everything after the list are dropped.
SqlIntoSplit split_into_clause(std::string_view sql);

// A placeholder found in a statement: its byte offset and length, colon included.
struct SqlPlaceholder {
  std::size_t pos = 0;
  std::size_t length = 0;
};

// The placeholders of `statement` in order of appearance: a colon followed by one or
// more ASCII letters, digits or underscores, outside quoted spans and comments. A quote
// that is never closed runs to the end of the text.
std::vector<SqlPlaceholder> find_placeholders(std::string_view statement, SqlQuoting quoting);

// The first line that begins with `prefix` (byte-wise), or "".
std::string findMatchingPrefix(const std::vector<std::string>& lines, std::string_view prefix);

// The text with every single quote doubled.
std::string escapeSingleQuote(std::string_view text);

// A double in the shortest form that reads back as the same double, with "." as the
// decimal point whatever the locale (1234567.89, 0.30000000000000004, 1e+300,
// 1.5e-07); "inf", "-inf" and "nan" for values that are no number.
std::string sql_double_text(double value);

// Seconds since 1970-01-01 00:00 UTC broken down in UTC and formatted with strftime.
std::string sql_utc_text(std::int64_t seconds, const char* format);

// The local slot of variable `name` (lower case) of the running function, found through
// its "loc170@/" line. `item` is the placeholder or INTO item as written, for messages.
int find_local_slot(const SqlRunContext& context, std::string_view item, std::string_view name);

// Lower-cases ASCII letters.
std::string sql_ascii_lower(std::string_view text);

// Writes a variable's value as a statement literal; throws for types without one.
using SqlLiteralWriter = std::function<std::string(const SqlValue& value, std::string_view placeholder)>;

// How a dialect writes texts, dates and times. Numbers are the same in both: int and
// bool in decimal, long in decimal, double as sql_double_text writes it.
struct SqlLiteralForms {
  std::string_view date_open;       // before YYYY-MM-DD; the literal ends with "'"
  std::string_view time_open;       // before HH:MM:SS
  std::string_view timestamp_open;  // before YYYY-MM-DD HH:MM:SS
  std::function<std::string(std::string_view)> escape_text;  // the text between the quotes
};

// A variable's value as a statement literal; "ERROR SQL placeholder, <placeholder> has
// inkompatible type" for undefined, arrays, XML, JSON, references and containers.
std::string sql_value_literal(const SqlValue& value, std::string_view placeholder,
                              const SqlLiteralForms& forms);

// The FileMaker forms: texts with quotes doubled, DATE '…', TIME '…', TIMESTAMP '…'.
std::string filemaker_sql_literal(const SqlValue& value, std::string_view placeholder);

// Rewrites `sql`: splits off the INTO clause and replaces each placeholder by the
// literal of its variable's current value.
SqlIntoSplit rewrite_sql_statement(std::string_view sql, const SqlRunContext& context,
                                   SqlQuoting quoting, const SqlLiteralWriter& literal);

// One resolved INTO target.
struct SqlIntoTarget {
  int slot = 0;
  int type = 0;          // the variable's tag
  int element_type = 0;  // for arrays
};

// Resolves the items of an INTO list, in order. With two or more rows every target must
// be an array, and each array is emptied as it is resolved. Every error is raised here,
// before any value is stored.
std::vector<SqlIntoTarget> resolve_into_targets(std::string_view into_list, std::uint64_t nrows,
                                                SqlRunContext& context);

// Stores one row's field texts into the targets (field j into target j): scalars are
// overwritten, arrays get one element appended. The caller has checked the counts.
void store_into_row(const std::vector<SqlIntoTarget>& targets,
                    const std::vector<std::string>& fields, SqlRunContext& context);

// Joins rows: fields by `column_sep`, rows by `row_sep`, nothing after the last.
std::string join_sql_rows(const std::vector<std::vector<std::string>>& rows,
                          std::string_view column_sep, std::string_view row_sep);

}  // namespace zyl
