// The nest of loops that the random-program tests make: `for`, `while` and `repeat`
// loops up to three deep, counted by the locals i1 to i3 (at most four turns each,
// whatever the body does: it never writes the counters), their bodies of statements,
// `if`s (with a `break` at times) and inner loops. A test's program maker derives from
// LoopNestMaker and gives the statements and the int values the `if`s compare; for the
// same random numbers it makes the same text.
#pragma once

#include <initializer_list>
#include <random>
#include <string>

class LoopNestMaker {
 public:
  virtual ~LoopNestMaker() = default;

 protected:
  // `most_statements`: the most statements, `if`s and inner loops one body holds.
  LoopNestMaker(std::mt19937& random, int most_statements) : random_(random), most_statements_(most_statements) {}

  // One statement at `indent` (it must not write i1 to i3).
  virtual void statement(int indent) = 0;
  // An int expression the `if`s of a body compare.
  virtual std::string int_value() = 0;

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + below(static_cast<int>(choices.size())));
  }
  void line(int indent, const std::string& statement) { text_ += std::string(2 * indent + 2, ' ') + statement + "\n"; }

  // A loop at `level` (1 to 3) counted by i<level>.
  void loop(int level) {
    const std::string counter = {'i', static_cast<char>('0' + level)};
    const std::string turns = std::to_string(1 + below(4));
    switch (below(3)) {
      case 0:
        line(level, "for (" + counter + " = 1, " + turns + ")");
        body(level);
        line(level, "endfor");
        break;
      case 1:
        line(level, counter + " = 0;");
        line(level, "while (" + counter + " < " + turns + ")");
        line(level + 1, counter + "++;");
        body(level);
        line(level, "endwhile");
        break;
      default:
        line(level, counter + " = 0;");
        line(level, "repeat");
        line(level + 1, counter + "++;");
        body(level);
        line(level, "until (" + counter + " >= " + turns + ");");
        break;
    }
  }

  std::mt19937& random_;
  std::string text_;

 private:
  // The body of a loop at `level`: statements, `if`s and, above the third level, inner
  // loops.
  void body(int level) {
    const int indent = level + 1;
    for (int count = 1 + below(most_statements_); count > 0; --count) {
      const int what = below(level < 3 ? 7 : 5);
      if (what < 3 || what == 4) {
        statement(indent);
      } else if (what == 3) {
        line(indent, "if (" + int_value() + " " + pick({"<", ">=", "==", "!="}) + " " + int_value() + ") then");
        if (below(3) == 0)
          line(indent + 1, "break;");
        else
          statement(indent + 1);
        if (below(2) == 0) {
          line(indent, "else");
          statement(indent + 1);
        }
        line(indent, "endif");
      } else {
        loop(level + 1);
      }
    }
  }

  const int most_statements_;
};
