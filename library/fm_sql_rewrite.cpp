// Statement rewriting and INTO binding shared by FileMaker SQL queries and MySQL connections.
#include "library/fm_sql_rewrite.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "core/value_types.h"
#include "library/date_time.h"
#include "library/text_functions.h"

namespace zyl {
namespace {

// Turns a statement with named placeholders into plain SQL text and carries result fields back
// into local variables. On the way in, rewrite_sql_statement cuts off the INTO clause, scans the
// rest for placeholders, looks up each variable's slot and splices in the literal that the
// dialect's writer returns. On the way out, resolve_into_targets turns the INTO list into slots
// and types, and store_into_row writes one row through them. Resolve once per result, before the
// first row is stored: with two or more rows it empties the arrays that storing appends to. Both
// directions find variables through find_local_slot, and variable values are reached only through
// the SqlRunContext.
constexpr std::size_t kNoMatch = std::string_view::npos;
constexpr std::string_view kLocalLinePrefix = "loc170@/";

// Plain byte ranges keep this independent of the locale. A byte above 127 is no word character, so
// a placeholder name ends in front of it.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Line breaks are left out on purpose: the INTO matcher skips blanks with this and must not slide
// onto the next line.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so `lower_word` must already be lower case.
bool iequals_ascii(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ascii_lower(text[i]) != lower_word[i]) return false;
  return true;
}

// First CR or LF at or after `pos`, or the end.
std::size_t line_end(std::string_view s, std::size_t pos) {
  while (pos < s.size() && s[pos] != '\r' && s[pos] != '\n') ++pos;
  return pos;
}

// Matches the INTO clause whose line starts at `line`. Returns the end of the match or
// kNoMatch; sets the offsets of the word INTO and of the list.
std::size_t match_into_line(std::string_view s, std::size_t line, std::size_t& into_pos,
                            std::size_t& list_pos) {
  const std::size_t n = s.size();
  std::size_t p = line;
  while (p < n && is_blank(s[p])) ++p;
  // `p` never passes `n`, so the subtraction cannot wrap, even for an empty last line.
  if (n - p < 4 || !iequals_ascii(s.substr(p, 4), "into")) return kNoMatch;
  into_pos = p;
  p += 4;
  // Rejects longer words such as "into_x". A colon directly after the word, as in "INTO:a", still
  // matches.
  if (p < n && is_word_char(s[p])) return kNoMatch;
  while (p < n && is_blank(s[p])) ++p;
  if (p >= n || s[p] != ':') return kNoMatch;
  list_pos = p;
  p = line_end(s, p);
  // Extends the match line by line while the next line starts with a colon. `p` moves only once
  // such a line is confirmed, so the break after the last item stays outside the match. For "INTO
  // :a,\n  :b\nORDER" the match ends right after ":b".
  for (;;) {
    std::size_t q = p;
    // A CR counts only as part of CR LF; a CR alone ends the list.
    if (q < n && s[q] == '\r') ++q;
    if (q >= n || s[q] != '\n') break;
    ++q;
    while (q < n && is_blank(s[q])) ++q;
    if (q >= n || s[q] != ':') break;
    p = line_end(s, q);
  }
  return p;
}

// End of the quoted span that starts with the quote at `open`: a doubled quote stands
// for one, a backslash escapes the next byte when allowed. Unclosed: the end.
std::size_t skip_quoted(std::string_view s, std::size_t open, bool backslash_escapes) {
  const char quote = s[open];
  std::size_t j = open + 1;
  while (j < s.size()) {
    const char c = s[j];
    if (backslash_escapes && c == '\\') {
      // Steps over the escaped byte, so \' does not close the span. A backslash as the last byte
      // pushes `j` past the end, which ends the loop and returns the text size.
      j += 2;
      continue;
    }
    if (c != quote) {
      ++j;
      continue;
    }
    // Must be tested before the span is closed: in 'it''s' the second quote is followed by
    // another, so both are skipped and the span ends at the last quote.
    if (j + 1 < s.size() && s[j + 1] == quote) {
      j += 2;
      continue;
    }
    return j + 1;
  }
  return s.size();
}

// For MySQL: the end of a comment starting at `pos`, or `pos` when none starts there.
std::size_t skip_mysql_comment(std::string_view s, std::size_t pos) {
  const std::size_t n = s.size();
  if (s[pos] == '#') return line_end(s, pos);
  // Two dashes open a comment only before a space, a control character or the end of the text, so
  // "5--:x" still yields the placeholder ":x". The unsigned cast keeps bytes above 127 from
  // comparing as negative and passing as control characters.
  if (s[pos] == '-' && pos + 1 < n && s[pos + 1] == '-' &&
      (pos + 2 >= n || static_cast<unsigned char>(s[pos + 2]) <= ' '))
    return line_end(s, pos);
  if (s[pos] == '/' && pos + 1 < n && s[pos + 1] == '*') {
    const std::size_t close = s.find("*/", pos + 2);
    return close == std::string_view::npos ? n : close + 2;
  }
  return pos;
}

std::string_view trim_space(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The value a field's text gives for a target of `type` (scalar conversion rules).
SqlValue value_from_text(int type, const std::string& text, const SqlRunContext& context) {
  SqlValue value;
  value.type = type;
  switch (type) {
    case TYPE_UNDEFINED:
    case TYPE_INT:
    case TYPE_BOOL:
      // strtol reads the leading number and ignores the rest: "12abc" gives 12, "3.7" gives 3, and
      // empty or non-numeric text gives 0 without an error.
      value.ival = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
      break;
    case TYPE_LONG:
      value.lval = std::strtol(text.c_str(), nullptr, 10);
      break;
    case TYPE_DOUBLE:
      value.dval = std::strtod(text.c_str(), nullptr);
      break;
    case TYPE_STRING:
      value.text = text;
      break;
    case TYPE_DATE:
    case TYPE_TIME:
    case TYPE_TIMESTAMP:
      value.lval = context.datetime_from_text(text, type);
      break;
    default:
      break;
  }
  return value;
}

// Relies on the numeric order of the type tags: whatever lies between undefined and timestamp is
// taken as scalar, so value_from_text needs a case for each tag in that range.
bool is_scalar_into_type(int type) { return type >= TYPE_UNDEFINED && type <= TYPE_TIMESTAMP; }

[[noreturn]] void throw_incompatible_placeholder(std::string_view placeholder) {
  throw std::runtime_error("ERROR SQL placeholder, " + std::string(placeholder) +
                           " has inkompatible type");
}

// `open` + `body` + "'".
std::string quoted_literal(std::string_view open, std::string_view body) {
  std::string out;
  out.reserve(open.size() + body.size() + 1);
  out.append(open).append(body).append("'");
  return out;
}

}  // namespace

SqlIntoSplit split_into_clause(std::string_view sql) {
  std::size_t into_pos = 0;
  std::size_t list_pos = 0;
  // Captures the offsets by reference, so it must be called right after a successful match; a
  // later attempt may overwrite them.
  auto split_at_match = [&](std::size_t start, std::size_t end) {
    return SqlIntoSplit{std::string(sql.substr(0, start)),
                        std::string(sql.substr(into_pos, end - into_pos)),
                        std::string(sql.substr(list_pos, end - list_pos))};
  };
  std::size_t end = match_into_line(sql, 0, into_pos, list_pos);
  if (end != kNoMatch) return split_at_match(0, end);
  for (std::size_t i = sql.find('\n'); i != std::string_view::npos; i = sql.find('\n', i + 1)) {
    end = match_into_line(sql, i + 1, into_pos, list_pos);
    if (end == kNoMatch) continue;
    // Drops the CR of a CR LF along with the LF. In "SELECT a\r\nINTO :x" the LF is at 9 and the
    // CR at 8, so the statement is the first 8 bytes, "SELECT a".
    const std::size_t start = (i > 0 && sql[i - 1] == '\r') ? i - 1 : i;
    return split_at_match(start, end);
  }
  return SqlIntoSplit{std::string(sql), {}, {}};
}

std::vector<SqlPlaceholder> find_placeholders(std::string_view s, SqlQuoting quoting) {
  const bool mysql = quoting != SqlQuoting::kFileMaker;
  const bool backslashes = quoting == SqlQuoting::kMySql;
  std::vector<SqlPlaceholder> found;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      i = skip_quoted(s, i, backslashes);
      continue;
    }
    if (mysql && c == '`') {
      // Backslashes are ordinary bytes between backticks in either MySQL mode; only a doubled
      // backtick stands for one.
      i = skip_quoted(s, i, false);
      continue;
    }
    if (mysql) {
      const std::size_t after_comment = skip_mysql_comment(s, i);
      // A comment is at least one byte long, so an unchanged offset can only mean that none starts
      // here.
      if (after_comment != i) {
        i = after_comment;
        continue;
      }
    }
    // A colon without a word character after it is copied as ordinary text. In "WHERE id=:Id" the
    // placeholder is at 9 with length 3.
    if (c == ':' && i + 1 < s.size() && is_word_char(s[i + 1])) {
      std::size_t j = i + 1;
      while (j < s.size() && is_word_char(s[j])) ++j;
      found.push_back({i, j - i});
      i = j;
      continue;
    }
    ++i;
  }
  return found;
}

std::string findMatchingPrefix(const std::vector<std::string>& lines, std::string_view prefix) {
  // A line shorter than the prefix compares as unequal, so it is passed over without a length
  // check.
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  return {};
}

std::string escapeSingleQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string sql_double_text(double value) {
  char buffer[32];  // the shortest form of a double needs at most 24 characters
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// When utc_text yields no value the result is an empty string, not an error.
std::string sql_utc_text(std::int64_t seconds, const char* format) {
  return utc_text(seconds, format).value_or(std::string());
}

std::string sql_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

int find_local_slot(const SqlRunContext& context, std::string_view item, std::string_view name) {
  const std::string function = context.current_function_name();
  std::string prefix(kLocalLinePrefix);
  // The closing slash makes the name match whole: the prefix "loc170@/main/id/" does not match the
  // line of a variable "id2".
  prefix.append(function).append("/").append(name).append("/");
  const std::string line = findMatchingPrefix(context.current_string_literals(), prefix);
  if (line.empty()) {
    throw std::runtime_error("ERROR: SQL placeholder " + std::string(item) +
                             " refering to variable name: " + std::string(name) +
                             " is not found in the current ZYL-Function: " + function);
  }
  const std::vector<std::string> pieces = explode(line, "/");
  if (pieces.size() < 5) {
    throw std::runtime_error("ERROR: SQL placeholder " + std::string(item) +
                             ": Loocup on variable formatting wrong " + line);
  }
  // Splitting "loc170@/main/total/4/2" at the slashes gives five pieces, and piece 3 is the slot,
  // here 4.
  return static_cast<int>(std::strtol(pieces[3].c_str(), nullptr, 10));
}

std::string sql_value_literal(const SqlValue& value, std::string_view placeholder,
                              const SqlLiteralForms& forms) {
  switch (value.type) {
    case TYPE_INT:
    case TYPE_BOOL:
      return std::to_string(value.ival);
    case TYPE_LONG:
      return std::to_string(value.lval);
    case TYPE_DOUBLE:
      return sql_double_text(value.dval);
    case TYPE_STRING:
      return quoted_literal("'", forms.escape_text(value.text));
    case TYPE_DATE:
      return quoted_literal(forms.date_open, sql_utc_text(value.lval, "%Y-%m-%d"));
    case TYPE_TIME:
      return quoted_literal(forms.time_open, sql_utc_text(value.lval, "%H:%M:%S"));
    case TYPE_TIMESTAMP:
      return quoted_literal(forms.timestamp_open, sql_utc_text(value.lval, "%Y-%m-%d %H:%M:%S"));
    // An undefined variable lands here too: it can be an INTO target but has no literal to write.
    default:
      throw_incompatible_placeholder(placeholder);
  }
}

std::string filemaker_sql_literal(const SqlValue& value, std::string_view placeholder) {
  // Built once and reused. The opening texts are views of string literals, which live as long as
  // the program.
  static const SqlLiteralForms kFileMakerForms{
      "DATE '", "TIME '", "TIMESTAMP '",
      [](std::string_view text) { return escapeSingleQuote(text); }};
  return sql_value_literal(value, placeholder, kFileMakerForms);
}

SqlIntoSplit rewrite_sql_statement(std::string_view sql, const SqlRunContext& context,
                                   SqlQuoting quoting, const SqlLiteralWriter& literal) {
  SqlIntoSplit split = split_into_clause(sql);
  const std::vector<SqlPlaceholder> placeholders = find_placeholders(split.statement, quoting);
  if (placeholders.empty()) return split;

  std::string rewritten;
  rewritten.reserve(split.statement.size() + 16 * placeholders.size());
  std::size_t copied = 0;
  // The offsets and `written` refer to split.statement, so it must stay unchanged until the loop
  // and the tail copy are done. With "id=:Id AND x" and the value 7, the loop appends "id=" and
  // "7" and sets `copied` to 6; the tail adds " AND x".
  for (const SqlPlaceholder& placeholder : placeholders) {
    const std::string_view written =
        std::string_view(split.statement).substr(placeholder.pos, placeholder.length);
    const std::string name = sql_ascii_lower(written.substr(1));
    const int slot = find_local_slot(context, written, name);
    rewritten.append(split.statement, copied, placeholder.pos - copied);
    rewritten += literal(context.local_value(slot), written);
    copied = placeholder.pos + placeholder.length;
  }
  rewritten.append(split.statement, copied, std::string::npos);
  split.statement = std::move(rewritten);
  return split;
}

std::vector<SqlIntoTarget> resolve_into_targets(std::string_view into_list, std::uint64_t nrows,
                                                SqlRunContext& context) {
  const std::vector<std::string> items = explode(into_list, ",");
  if (items.empty()) throw std::runtime_error("ERROR: SQL Into-part lack variable list");

  std::vector<SqlIntoTarget> targets;
  targets.reserve(items.size());
  for (const std::string& raw_item : items) {
    const std::string_view item = trim_space(raw_item);
    if (item.empty() || item.front() != ':') {
      throw std::runtime_error("ERROR: SQL INTO List items must be prefixed with a colon (:): " +
                               std::string(item));
    }
    const std::string name = sql_ascii_lower(item.substr(1));
    SqlIntoTarget target;
    target.slot = find_local_slot(context, item, name);
    target.type = context.local_value(target.slot).type;
    // With no row or one row, scalars are allowed and arrays keep their contents, so a single row
    // is appended to what is already there.
    if (nrows >= 2) {
      if (target.type != TYPE_ARRAY) {
        throw std::runtime_error(
            "ERROR: SQL-Into list item is not an array, but the result set has more than one "
            "record\nVariable: " + name + "\n");
      }
      context.clear_array(target.slot);
    }
    if (target.type == TYPE_ARRAY) target.element_type = context.array_element_type(target.slot);
    targets.push_back(target);
  }
  return targets;
}

void store_into_row(const std::vector<SqlIntoTarget>& targets,
                    const std::vector<std::string>& fields, SqlRunContext& context) {
  // Stops at the shorter of the two lists, so surplus targets stay unchanged and surplus fields
  // are ignored. If a scalar is listed twice, the later field wins.
  for (std::size_t j = 0; j < targets.size() && j < fields.size(); ++j) {
    const SqlIntoTarget& target = targets[j];
    if (target.type == TYPE_ARRAY) {
      SqlValue element;
      element.type = target.element_type;
      // For other element types a cell with just the tag is still appended, so target arrays grow
      // by one element per row and their indexes stay aligned.
      if (is_scalar_into_type(target.element_type))
        element = value_from_text(target.element_type, fields[j], context);
      context.append_to_array(target.slot, element);
      continue;
    }
    if (is_scalar_into_type(target.type))
      context.store_local(target.slot, value_from_text(target.type, fields[j], context));
  }
}

std::string join_sql_rows(const std::vector<std::vector<std::string>>& rows,
                          std::string_view column_sep, std::string_view row_sep) {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Separators go in front of every entry but the first, so empty fields keep their place: rows
    // (a, b) and (c, empty) joined with "," and ";" give "a,b;c,".
    if (r > 0) out += row_sep;
    const std::vector<std::string>& row = rows[r];
    for (std::size_t f = 0; f < row.size(); ++f) {
      if (f > 0) out += column_sep;
      out += row[f];
    }
  }
  return out;
}

}  // namespace zyl
