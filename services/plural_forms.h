// The plural rule of a gettext catalogue: the header field
// "Plural-Forms: nplurals=N; plural=EXPRESSION;", where EXPRESSION is a C expression over
// the count n (integer constants, n, parentheses, ! * / % + - < <= > >= == != && || and
// ?:) whose value is the index of the plural form to show.
//
// Parsing is bounded (length, nesting) and reports a malformed rule by an exception with
// the reason; evaluation never fails: arithmetic is unsigned 64-bit with wrap-around as
// in C, and a division or remainder by zero gives no form. Rules are immutable once
// parsed and may be shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zyl {

class PluralRule {
 public:
  // The rule of a "Plural-Forms" value such as "nplurals=3; plural=(n==1 ? 0 : 1);".
  // Throws std::invalid_argument naming what is wrong: a missing or out-of-range
  // nplurals (1 to 100), a missing plural, or an expression that does not parse.
  static PluralRule parse(std::string_view plural_forms);
  // The rule of catalogues without one: nplurals=2; plural=(n != 1).
  static PluralRule germanic();

  // The form index for the count (its magnitude for a negative count); nullopt when the
  // expression divides by zero or gives an index of nplurals or more.
  std::optional<std::size_t> form_for(std::int64_t count) const;
  std::size_t nplurals() const { return nplurals_; }

  struct Expression;  // the parsed expression tree (plural_forms.cpp)

 private:
  PluralRule(std::size_t nplurals, std::shared_ptr<const Expression> expression)
      : nplurals_(nplurals), expression_(std::move(expression)) {}

  std::size_t nplurals_;
  std::shared_ptr<const Expression> expression_;
};

// The value of the "Plural-Forms" field in a catalogue header (the msgstr of the empty
// msgid: "Field: value" lines); nullopt when the header has no such field.
std::optional<std::string> plural_forms_field(std::string_view header);

}  // namespace zyl
