// The host simulator's calculation engine.
#include "fmhost/evaluator.h"

#include "fmx/host_link.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fmhost {
namespace {

// Thrown at any depth of the parser and caught in Evaluator::evaluate, which answers "?".
// Exceptions of other types pass through to the caller.
struct CalcError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Tells which member of Value counts: text, number, date_time for the three date and time kinds,
// or stored.
enum class Kind { kText, kNumber, kDate, kTime, kTimeStamp, kStored };

// One intermediate value of a calculation.
struct Value {
  Kind kind = Kind::kText;
  std::string text;
  double number = 0.0;
  fmx::DateTime date_time;
  fmx::Data stored; // a variable's or field's value, kept as the host holds it
};

Value text_value(std::string text) { return Value{Kind::kText, std::move(text), 0.0, {}, {}}; }
Value number_value(double number) { return Value{Kind::kNumber, {}, number, {}, {}}; }

// Turns an intermediate value into the host's form. A stored value comes back unchanged, so a
// calculation that is just a variable or field name keeps that value's type.
fmx::Data to_data(const Value& value) {
  switch (value.kind) {
  case Kind::kText:
    return fmx::Data::host_text(value.text);
  case Kind::kNumber:
    return fmx::Data::host_number(value.number);
  case Kind::kDate:
    return fmx::Data::host_date_time(value.date_time, fmx::DataType::kDate);
  case Kind::kTime:
    return fmx::Data::host_date_time(value.date_time, fmx::DataType::kTime);
  case Kind::kTimeStamp:
    return fmx::Data::host_date_time(value.date_time, fmx::DataType::kTimeStamp);
  case Kind::kStored:
    break;
  }
  return value.stored;
}

// Values other than text are converted by fmx::Data, so the parser has no number or date
// formatting of its own.
std::string as_text(const Value& value) {
  if (value.kind == Kind::kText)
    return value.text;
  return to_data(value).get_as_text().utf8();
}

// The counterpart of as_text: text, dates and stored values take their number from fmx::Data.
double as_number(const Value& value) {
  if (value.kind == Kind::kNumber)
    return value.number;
  return to_data(value).get_as_number().as_float();
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Adds a slash only where one is lacking; an empty path becomes "/".
std::string with_slash(std::string path) {
  if (path.empty() || path.back() != '/')
    path += '/';
  return path;
}

// A variable that is set but empty counts as unset and gives the fallback.
std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// The fixed moment wins over the clock, which makes results repeatable; otherwise it is the
// machine's local time.
fmx::DateTime current_moment(const FileInfo& file) {
  if (file.now)
    return *file.now;
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return fmx::DateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

// Clears the half that the kind does not use. At 2024-03-01 10:30:00 a date keeps 2024-03-01 with
// time 0:0:0, a time keeps 10:30:00 with date fields 0, and a timestamp keeps both.
Value moment_value(Kind kind, const FileInfo& file) {
  Value value{kind, {}, 0.0, current_moment(file), {}};
  if (kind == Kind::kDate)
    value.date_time.hour = value.date_time.minute = value.date_time.second = 0;
  if (kind == Kind::kTime)
    value.date_time.year = value.date_time.month = value.date_time.day = 0;
  return value;
}

} // namespace

// A path set in FileInfo comes first, then the environment, then the fixed fallback; with_slash
// runs on whichever was chosen.
std::string temporary_path(const FileInfo& file) {
  return with_slash(file.temporary_path.empty() ? env_or("TMPDIR", "/tmp") : file.temporary_path);
}
std::string desktop_path(const FileInfo& file) {
  return with_slash(file.desktop_path.empty() ? env_or("HOME", ".") + "/Desktop" : file.desktop_path);
}
std::string documents_path(const FileInfo& file) {
  return with_slash(file.documents_path.empty() ? env_or("HOME", ".") + "/Documents" : file.documents_path);
}

// Recursive-descent reader of one calculation.
class ExpressionParser {
 public:
  // Keeps a reference and a view, not copies, so the evaluator and the text must outlive the
  // parser.
  ExpressionParser(Evaluator& owner, std::string_view text) : owner_(owner), text_(text) {}

  Value parse_all() {
    Value value = expression();
    skip_blanks();
    // expression() stops quietly at the first character it cannot use, so this test is what makes
    // "1 2" an error instead of 1.
    if (pos_ != text_.size())
      throw CalcError("trailing text");
    return value;
  }

 private:
  using Locals = std::map<std::string, Value>;

  void skip_blanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
      ++pos_;
  }
  // Skips blanks even when the answer is false, but consumes the character only on a match, so
  // callers can try one character after another.
  bool accept(char c) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!accept(c))
      throw CalcError(std::string("expected ") + c);
  }

  // The operators &, + and - share one level and are applied from left to right: 8 - 3 - 2 is 3,
  // and 1 + 2 & 3 joins 3 and 3 into the text "33".
  Value expression() {
    Value left = term();
    for (;;) {
      if (accept('&')) {
        left = text_value(as_text(left) + as_text(term()));
      } else if (accept('+')) {
        left = number_value(as_number(left) + as_number(term()));
      } else if (accept('-')) {
        left = number_value(as_number(left) - as_number(term()));
      } else {
        return left;
      }
    }
  }

  // Binds tighter than expression(), which takes its operands from here: 2 + 3 * 4 is 14.
  Value term() {
    Value left = factor();
    for (;;) {
      if (accept('*')) {
        left = number_value(as_number(left) * as_number(factor()));
      } else if (accept('/')) {
        const double divisor = as_number(factor());
        // Checked before dividing, since a floating-point division by zero would give infinity or
        // NaN rather than an error.
        if (divisor == 0.0)
          throw CalcError("division by zero");
        left = number_value(as_number(left) / divisor);
      } else {
        return left;
      }
    }
  }

  // Chooses the reader by the next character. Whatever fits no other case goes to name_or_call,
  // whose identifier() raises the error if no name starts there.
  Value factor() {
    skip_blanks();
    if (pos_ >= text_.size())
      throw CalcError("missing value");
    const char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      Value inner = expression();
      expect(')');
      return inner;
    }
    if (c == '-') {
      ++pos_;
      // The minus applies to the next factor alone and may be repeated: 5 - -2 is 7, and -2 * 3 is
      // (-2) * 3.
      return number_value(-as_number(factor()));
    }
    if (c == '"')
      return string_literal();
    // The file's decimal point may start a number as well, so ",5" is read as 0.5 in a
    // decimal-comma file.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == fmx::text_formats().decimal_point)
      return number_literal();
    if (c == '$')
      return variable_read();
    return name_or_call();
  }

  Value string_literal() {
    std::string out;
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"')
        return text_value(std::move(out));
      // A backslash makes the next character literal, whatever it is: \" gives a quote that does
      // not end the text, and \n gives the letter n.
      if (c == '\\' && pos_ < text_.size()) {
        out += text_[pos_++];
        continue;
      }
      out += c;
    }
    throw CalcError("unterminated text");
  }

  // Digits with "." or the file's own decimal point (a decimal-comma file writes 2,5).
  Value number_literal() {
    const char point = fmx::text_formats().decimal_point;
    const std::size_t start = pos_;
    // Takes any run of digits and points; whether they form a number is settled by strtod below.
    // Exponents are not part of it, so "1e5" stops after the 1.
    while (pos_ < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' || text_[pos_] == point))
      ++pos_;
    std::string digits(text_.substr(start, pos_ - start));
    std::replace(digits.begin(), digits.end(), point, '.');
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    // strtod stops at a second point, so "1.2.3" ends early and is refused, as is a point standing
    // alone.
    if (end != digits.c_str() + digits.size())
      throw CalcError("bad number");
    return number_value(value);
  }

  std::string variable_name() {
    skip_blanks();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] == '$')
      ++pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                                   text_[pos_] == '.'))
      ++pos_;
    std::string name(text_.substr(start, pos_ - start));
    // Needs one or two dollar signs and at least one character after them. In "$$$x" the first
    // other character is at index 3, which is over 2; for dollar signs alone the search gives
    // npos, which is too.
    if (name.empty() || name == "$" || name == "$$" || name.find_first_not_of('$') > 2)
      throw CalcError("bad variable name");
    return name;
  }

  // A variable that was never set reads as empty text, unlike an unknown plain name, which is an
  // error.
  Value variable_read() {
    const std::string name = variable_name();
    if (const fmx::Data* stored = owner_.variable(name))
      return Value{Kind::kStored, {}, 0.0, {}, *stored};
    return text_value("");
  }

  // Colons belong to the name, so "Table::Field" is read in one piece and can match a placed
  // field.
  std::string identifier() {
    skip_blanks();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                                   text_[pos_] == ':'))
      ++pos_;
    if (start == pos_)
      throw CalcError("unexpected character");
    return std::string(text_.substr(start, pos_ - start));
  }

  // An opening parenthesis makes the name a call, and it is consumed here, so the function readers
  // start just behind it and consume the closing one themselves. Only function names are lowered;
  // locals and fields must match in case.
  Value name_or_call() {
    const std::string name = identifier();
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == '(') {
      ++pos_;
      return call(lower(name));
    }
    // Searched from the innermost Let outwards, so an inner name hides an outer one of the same
    // name, and locals hide fields.
    for (auto it = locals_.rbegin(); it != locals_.rend(); ++it)
      if (auto found = it->find(name); found != it->end())
        return found->second;
    if (auto field = owner_.fields_.find(name); field != owner_.fields_.end())
      return Value{Kind::kStored, {}, 0.0, {}, field->second};
    throw CalcError("unknown name");
  }

  // Starts behind the opening parenthesis and consumes the closing one; "()" gives an empty list.
  std::vector<Value> arguments() {
    std::vector<Value> values;
    if (accept(')'))
      return values;
    do {
      values.push_back(expression());
    } while (accept(';'));
    expect(')');
    return values;
  }

  Value call(const std::string& name) {
    // Get and Let are handled before arguments() runs, because Get takes a bare word and Let takes
    // assignments, neither of which expression() could evaluate.
    if (name == "get")
      return get_function();
    if (name == "let")
      return let_function();
    const std::vector<Value> args = arguments();
    if (name == "date" && args.size() == 3)
      return date_value(args);
    if (name == "time" && args.size() == 3)
      return time_value(args);
    if (name == "timestamp" && args.size() == 2)
      return timestamp_value(args);
    // Also reached when a known function is given the wrong number of arguments.
    throw CalcError("unknown function");
  }

  Value get_function() {
    const std::string what = lower(identifier());
    expect(')');
    using Answer = std::function<Value(const FileInfo&)>;
    // Wraps a plain path function so that its string result becomes a Value; the function pointer
    // is captured by value, so the wrapper can outlive this call.
    const auto text = [](std::string (*of)(const FileInfo&)) {
      return [of](const FileInfo& file) { return text_value(of(file)); };
    };
    static const std::map<std::string, Answer> kGetAnswers = {
        // built once: the Get functions the simulator knows
        {"temporarypath", text(temporary_path)},
        {"desktoppath", text(desktop_path)},
        {"documentspath", text(documents_path)},
        {"filename", [](const FileInfo& f) { return text_value(f.file_name); }},
        {"applicationversion", [](const FileInfo& f) { return text_value(f.application_version); }},
        {"currentdate", [](const FileInfo& f) { return moment_value(Kind::kDate, f); }},
        {"currenttime", [](const FileInfo& f) { return moment_value(Kind::kTime, f); }},
        {"currenttimestamp", [](const FileInfo& f) { return moment_value(Kind::kTimeStamp, f); }},
        {"activemodifierkeys", [](const FileInfo&) { return number_value(0); }},
    };
    const auto found = kGetAnswers.find(what);
    if (found == kGetAnswers.end())
      throw CalcError("unknown Get function");
    // The table is shared, but the FileInfo is handed over with each call, so changes made through
    // Evaluator::file() show up in the next calculation.
    return found->second(owner_.file());
  }

  // Let ( name = value ; body ) and Let ( [ name = value ; ... ] ; body ).
  Value let_function() {
    // Added before the assignments are read, so each one sees those before it: Let ( [ a = 2 ; b =
    // a * 3 ] ; b + 1 ) gives 7.
    locals_.emplace_back();
    const bool list = accept('[');
    do {
      assignment();
    } while (list && accept(';'));
    if (list)
      expect(']');
    expect(';');
    Value body = expression();
    expect(')');
    // Ends the life of the names once the body is evaluated. A CalcError skips this, which does no
    // harm because the parser is thrown away with its locals_.
    locals_.pop_back();
    return body;
  }

  void assignment() {
    skip_blanks();
    const bool global = pos_ < text_.size() && text_[pos_] == '$';
    const std::string name = global ? variable_name() : identifier();
    expect('=');
    // Evaluated before the name is bound, so in a = a + 1 the right side reads the earlier a.
    Value value = expression();
    if (global)
      owner_.set_variable(name, to_data(value));
    else
      locals_.back()[name] = std::move(value);
  }

  // Cuts the fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
  static int whole(const Value& value) { return static_cast<int>(std::trunc(as_number(value))); }

  static Value date_value(const std::vector<Value>& args) {
    Value value{Kind::kDate, {}, 0.0, {}, {}};
    // Arguments come as month, day, year, while fmx::DateTime starts with the year: Date ( 3; 1;
    // 2024 ) becomes 2024, 3, 1.
    value.date_time = fmx::DateTime{whole(args[2]), whole(args[0]), whole(args[1]), 0, 0, 0};
    if (value.date_time.month < 1 || value.date_time.month > 12 || value.date_time.day < 1 || value.date_time.day > 31)
      throw CalcError("bad date");
    return value;
  }

  static Value time_value(const std::vector<Value>& args) {
    Value value{Kind::kTime, {}, 0.0, {}, {}};
    value.date_time = fmx::DateTime{0, 0, 0, whole(args[0]), whole(args[1]), whole(args[2])};
    return value;
  }

  // Values made by Date, Time, Timestamp or Get carry their fields already; text, numbers and
  // stored values are converted by fmx::Data.
  static fmx::DateTime date_time_of(const Value& value) {
    if (value.kind == Kind::kDate || value.kind == Kind::kTime || value.kind == Kind::kTimeStamp)
      return value.date_time;
    return to_data(value).get_as_date_time();
  }

  // Takes only the date fields of the first argument and only the time fields of the second, so
  // either may itself be a timestamp.
  static Value timestamp_value(const std::vector<Value>& args) {
    const fmx::DateTime date = date_time_of(args[0]);
    const fmx::DateTime time = date_time_of(args[1]);
    Value value{Kind::kTimeStamp, {}, 0.0, {}, {}};
    value.date_time = fmx::DateTime{date.year, date.month, date.day, time.hour, time.minute, time.second};
    return value;
  }

  Evaluator& owner_;
  std::string_view text_;
  // Index of the next unread character, shared by all the readers; none of them moves it back.
  std::size_t pos_ = 0;
  // One map for each Let being read, the innermost last.
  std::vector<Locals> locals_;
};

// Each call gets a new parser, so only the variables and fields of the evaluator carry over from
// one calculation to the next.
fmx::Data Evaluator::evaluate(std::string_view expression) {
  try {
    return to_data(ExpressionParser(*this, expression).parse_all());
  } catch (const CalcError&) {
    return fmx::Data::host_text("?");
  }
}

// Null when the name was never set. The pointer leads into the map itself: setting the same
// variable again changes the value behind it, and clear_variables() makes it invalid.
const fmx::Data* Evaluator::variable(const std::string& name) const {
  const auto found = variables_.find(name);
  return found == variables_.end() ? nullptr : &found->second;
}

} // namespace fmhost
