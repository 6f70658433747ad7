// The plural rule of a gettext catalogue: a small recursive-descent parser for the C
// expression of "Plural-Forms" and an evaluator over its tree (see plural_forms.h).
#include "services/plural_forms.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace zyl {

namespace {

// Checked before anything is parsed. Every node stems from at least one character of its own, so
// this cap also bounds the node list and with it the recursion of evaluate(), where a chain such
// as "n+n+n" gives a tree as deep as it has operators.
constexpr std::size_t kLongestRule = 1000;   // characters of a Plural-Forms value
constexpr int kDeepestNesting = 100;         // parentheses, "!" and "?:" inside each other
constexpr std::uint64_t kMostPlurals = 100;  // nplurals

enum class Op { kCount, kConstant, kNot, kMul, kDiv, kMod, kAdd, kSub, kLess, kLessEqual,
                kGreater, kGreaterEqual, kEqual, kNotEqual, kAnd, kOr, kChoice };

// One node of the expression tree, written with designated initializers so that the
// operands read by name: {.op = Op::kNotEqual, .a = 0, .b = 1}.
struct Node {
  Op op = Op::kConstant;
  std::uint64_t value = 0;  // kConstant
  // Operands as indices into the node list, -1 for none: a and b are the left and
  // right of a binary operator (a alone for "!"); a ? b : c for kChoice.
  int a = -1;
  int b = -1;
  int c = -1;
};

constexpr std::string_view kBlanks = " \t\n\r\f\v";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Recursive descent over C's precedence levels, lowest first.
class Parser {
 public:
  // The parser holds a view of the text and a reference to the caller's list, so both must outlive
  // it. The tree stays in that list when the parser is gone.
  Parser(std::string_view text, std::vector<Node>& nodes) : text_(text), nodes_(nodes) {}

  // Answers the index of the root. Text left over after one expression is an error, so "n 1" fails
  // at character 3 instead of being read as "n".
  int parse_all() {
    const int root = choice();
    skip_blanks();
    if (at_ < text_.size()) fail("unexpected '" + std::string(1, text_[at_]) + "'");
    return root;
  }

 private:
  // Positions in messages count from 1. Being noreturn, it lets primary() end in a call of it
  // without a value to return.
  [[noreturn]] void fail(const std::string& why) const {
    throw std::invalid_argument(why + " at character " + std::to_string(at_ + 1) + " of the plural expression");
  }

  void skip_blanks() {
    while (at_ < text_.size() && kBlanks.find(text_[at_]) != std::string_view::npos) ++at_;
  }

  // Takes `token` when it comes next (not when it is the start of a longer operator
  // that `unless` names, so "<" is not taken from "<=").
  bool take(std::string_view token, char unless = '\0') {
    skip_blanks();
    // at_ never passes the end of the text, so compare() stays in range; at the very end it
    // compares with an empty rest and finds no token.
    if (text_.compare(at_, token.size(), token) != 0) return false;
    if (unless != '\0' && at_ + token.size() < text_.size() && text_[at_ + token.size()] == unless) return false;
    at_ += token.size();
    return true;
  }

  // Appends the node and answers its index.
  int add(const Node& node) {
    // Nodes refer to each other by index because push_back may move the list. Operands are parsed,
    // and so added, before their operator: "n != 1" gives the count as node 0, the constant as 1
    // and the comparison as 2.
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size() - 1);
  }
  int add_binary(Op op, int left, int right) { return add({.op = op, .a = left, .b = right}); }

  struct Nesting {
    explicit Nesting(Parser& parser) : parser_(parser) {
      // When this throws, the destructor does not run and depth_ stays raised; that has no effect,
      // since a failed parse abandons its Parser.
      if (++parser_.depth_ > kDeepestNesting) parser_.fail("nested more than 100 deep");
    }
    ~Nesting() { --parser_.depth_; }
    Parser& parser_;
  };

  int choice() {
    // Held until the function returns, so the branch after ":" counts as nested and a chain of
    // "?:" takes one level for each link.
    Nesting nesting(*this);
    const int condition = logical_or();
    if (!take("?")) return condition;
    const int yes = choice();
    if (!take(":")) fail("':' missing after '?'");
    // Recursing on the right groups "a ? b : c ? d : e" as a ? b : (c ? d : e), as C does.
    const int no = choice();
    return add({.op = Op::kChoice, .a = condition, .b = yes, .c = no});
  }

  int logical_or() {
    int left = logical_and();
    while (take("||")) left = add_binary(Op::kOr, left, logical_and());
    return left;
  }

  int logical_and() {
    int left = equality();
    while (take("&&")) left = add_binary(Op::kAnd, left, equality());
    return left;
  }

  int equality() {
    int left = relation();
    for (;;) {
      if (take("==")) {
        left = add_binary(Op::kEqual, left, relation());
      } else if (take("!=")) {
        left = add_binary(Op::kNotEqual, left, relation());
      } else {
        return left;
      }
    }
  }

  int relation() {
    int left = sum();
    for (;;) {
      // The two-character operators are tried first; otherwise "<=" would be taken as "<" and
      // leave "=" where an operand must begin.
      if (take("<=")) {
        left = add_binary(Op::kLessEqual, left, sum());
      } else if (take(">=")) {
        left = add_binary(Op::kGreaterEqual, left, sum());
      } else if (take("<")) {
        left = add_binary(Op::kLess, left, sum());
      } else if (take(">")) {
        left = add_binary(Op::kGreater, left, sum());
      } else {
        return left;
      }
    }
  }

  int sum() {
    int left = product();
    for (;;) {
      if (take("+")) {
        left = add_binary(Op::kAdd, left, product());
      } else if (take("-")) {
        left = add_binary(Op::kSub, left, product());
      } else {
        return left;
      }
    }
  }

  int product() {
    int left = unary();
    for (;;) {
      if (take("*")) {
        left = add_binary(Op::kMul, left, unary());
      } else if (take("/")) {
        left = add_binary(Op::kDiv, left, unary());
      } else if (take("%")) {
        left = add_binary(Op::kMod, left, unary());
      } else {
        return left;
      }
    }
  }

  int unary() {
    // Where an operand is due, "!=" is not a negation: it is left for primary(), which refuses it.
    if (take("!", '=')) {
      Nesting nesting(*this);
      return add({.op = Op::kNot, .a = unary()});
    }
    return primary();
  }

  int primary() {
    skip_blanks();
    if (at_ >= text_.size()) fail("operand missing");
    const char c = text_[at_];
    if (c == '(') {
      // A pair of parentheses takes two levels, this one and that of the choice() inside. With the
      // outermost choice(), 49 nested pairs reach level 99 and a fiftieth goes past the limit.
      Nesting nesting(*this);
      ++at_;
      const int inner = choice();
      if (!take(")")) fail("')' missing");
      return inner;
    }
    // The count must stand alone: "n2" or "nn" is refused as an unexpected 'n'.
    if (c == 'n' && (at_ + 1 >= text_.size() || !std::isalnum(static_cast<unsigned char>(text_[at_ + 1])))) {
      ++at_;
      return add({.op = Op::kCount});
    }
    if (c >= '0' && c <= '9') {
      std::uint64_t value = 0;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        const unsigned digit = static_cast<unsigned>(text_[at_] - '0');
        // Tests before multiplying, as the product would wrap unnoticed. With value
        // 1844674407370955161 a digit 5 still fits and gives UINT64_MAX, while for a digit 6 the
        // bound drops to 1844674407370955160 and the number is refused.
        if (value > (UINT64_MAX - digit) / 10) fail("number too large");
        value = value * 10 + digit;
        ++at_;
      }
      return add({.op = Op::kConstant, .value = value});
    }
    fail("unexpected '" + std::string(1, c) + "'");
  }

  std::string_view text_;
  std::vector<Node>& nodes_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

// The value of node `index` for the count; nullopt after a division by zero.
std::optional<std::uint64_t> evaluate(const std::vector<Node>& nodes, int index, std::uint64_t n) {
  const Node& node = nodes[static_cast<std::size_t>(index)];
  switch (node.op) {
    case Op::kCount: return n;
    case Op::kConstant: return node.value;
    case Op::kNot: {
      const auto operand = evaluate(nodes, node.a, n);
      if (!operand) return std::nullopt;
      return *operand == 0 ? 1 : 0;
    }
    case Op::kChoice: {
      const auto condition = evaluate(nodes, node.a, n);
      if (!condition) return std::nullopt;
      // Just the chosen branch is evaluated, so "n ? 10/n : 0" gives 0 for a count of 0 and not a
      // division by zero.
      return evaluate(nodes, *condition != 0 ? node.b : node.c, n);
    }
    case Op::kAnd:
    case Op::kOr: {
      // Short-circuit as in C: the right side is not evaluated when the left decides.
      const auto left = evaluate(nodes, node.a, n);
      if (!left) return std::nullopt;
      // The left side decides when its truth equals "this is ||": 3 || x is 1 and 0 && x is 0,
      // without a look at x.
      if ((*left != 0) == (node.op == Op::kOr)) return node.op == Op::kOr ? 1 : 0;
      const auto right = evaluate(nodes, node.b, n);
      if (!right) return std::nullopt;
      return *right != 0 ? 1 : 0;
    }
    default: break;
  }
  // The remaining operators need both operands, so a division by zero on either side leaves the
  // whole expression without a value, even in "0 * (1/0)".
  const auto left = evaluate(nodes, node.a, n);
  const auto right = evaluate(nodes, node.b, n);
  if (!left || !right) return std::nullopt;
  const std::uint64_t l = *left, r = *right;
  switch (node.op) {
    case Op::kMul: return l * r;
    case Op::kDiv: return r == 0 ? std::nullopt : std::optional<std::uint64_t>(l / r);
    case Op::kMod: return r == 0 ? std::nullopt : std::optional<std::uint64_t>(l % r);
    case Op::kAdd: return l + r;
    case Op::kSub: return l - r;
    case Op::kLess: return l < r ? 1 : 0;
    case Op::kLessEqual: return l <= r ? 1 : 0;
    case Op::kGreater: return l > r ? 1 : 0;
    case Op::kGreaterEqual: return l >= r ? 1 : 0;
    case Op::kEqual: return l == r ? 1 : 0;
    case Op::kNotEqual: return l != r ? 1 : 0;
    default: return std::nullopt;
  }
}

// The value after "name=" among the ";"-separated settings; nullopt when absent.
std::optional<std::string_view> setting(std::string_view settings, std::string_view name) {
  std::size_t start = 0;
  while (start <= settings.size()) {
    std::size_t end = settings.find(';', start);
    if (end == std::string_view::npos) end = settings.size();
    const std::string_view item = trimmed(settings.substr(start, end - start));
    // Splitting at the first "=" keeps the later ones of "plural=n==1" in the value. The whole
    // name is compared, so a search for "plural" passes over "nplurals", and the first match wins.
    const std::size_t equals = item.find('=');
    if (equals != std::string_view::npos && trimmed(item.substr(0, equals)) == name)
      return trimmed(item.substr(equals + 1));
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

struct PluralRule::Expression {
  // Defined here so that the header need not know Node; its shared_ptr can hold a type that is
  // still incomplete there.
  std::vector<Node> nodes;
  int root = -1;
};

PluralRule PluralRule::parse(std::string_view plural_forms) {
  if (plural_forms.size() > kLongestRule) throw std::invalid_argument("longer than 1000 characters");
  const std::optional<std::string_view> count_text = setting(plural_forms, "nplurals");
  if (!count_text) throw std::invalid_argument("nplurals missing");
  std::uint64_t count = 0;
  // Three digits at most, so the sum below cannot overflow; "007" is accepted as 7.
  if (count_text->empty() || count_text->size() > 3 ||
      count_text->find_first_not_of("0123456789") != std::string_view::npos)
    throw std::invalid_argument("nplurals is not a number from 1 to 100");
  for (const char digit : *count_text) count = count * 10 + static_cast<unsigned>(digit - '0');
  if (count < 1 || count > kMostPlurals) throw std::invalid_argument("nplurals is not a number from 1 to 100");
  const std::optional<std::string_view> expression_text = setting(plural_forms, "plural");
  if (!expression_text || expression_text->empty()) throw std::invalid_argument("plural expression missing");
  auto expression = std::make_shared<Expression>();
  expression->root = Parser(*expression_text, expression->nodes).parse_all();
  return PluralRule(static_cast<std::size_t>(count), std::move(expression));
}

PluralRule PluralRule::germanic() {
  auto expression = std::make_shared<Expression>();
  expression->nodes = {Node{.op = Op::kCount}, Node{.op = Op::kConstant, .value = 1},
                       Node{.op = Op::kNotEqual, .a = 0, .b = 1}};
  expression->root = 2;
  return PluralRule(2, std::move(expression));
}

std::optional<std::size_t> PluralRule::form_for(std::int64_t count) const {
  // Negating in unsigned arithmetic is defined for INT64_MIN too, whose magnitude 2^63 has no
  // std::int64_t. A count of -3 gives 3.
  const std::uint64_t n = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  const std::optional<std::uint64_t> index = evaluate(expression_->nodes, expression_->root, n);
  // An index out of range is not clamped to some other form; the caller learns that there is none.
  if (!index || *index >= nplurals_) return std::nullopt;
  return static_cast<std::size_t>(*index);
}

std::optional<std::string> plural_forms_field(std::string_view header) {
  constexpr std::string_view kField = "Plural-Forms:";
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view line = trimmed(header.substr(start, end - start));
    // A copy, because parsePO() clears the text it passes in. A field without a value gives an
    // empty string, which differs from nullopt for a missing field.
    if (line.compare(0, kField.size(), kField) == 0) return std::string(trimmed(line.substr(kField.size())));
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace zyl
