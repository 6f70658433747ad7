// Random loop programs of the language's shapes (nested `for`, `while` and `repeat`
// loops, `if`s and `break`s, typed arrays at computed indexes, an array of texts and a
// text local loaded, stored, appended, joined with literals, chosen by inline ifs,
// counted and compared, `sizeof`, conversions, MOD, leaf calls, and errors caught after
// a turn wrote) run with all the machine's layers and with its handlers only must answer
// alike; the layers above the handlers must have run plans (also stopped ones) and leaf
// calls on the way.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

namespace {

using RandomLoops = VmTest;

// The text of one program: function main(int n) with a loop nest inside a TRY, and the
// leaf it may call.
class ProgramMaker {
 public:
  explicit ProgramMaker(std::mt19937& random) : random_(random) {}

  std::string make() {
    text_.clear();
    text_ += "package random_loops;\n"
             "function leaf(int p, int q)\n  int leaf;\n  return p * q - 3;\nend\n"
             "function main(int n)\n  string main;\n"
             "  int a = 1;\n  int b = 2;\n  int c = -3;\n  long l = 5;\n  double d = 0.5;\n"
             "  int i1;\n  int i2;\n  int i3;\n  int k;\n"
             "  array int v = {3, 1, 4, 1, 5};\n  array long w = {7, 8};\n"
             "  array string s = {\"p\", \"\", \"Q\", \"\u00e4b\"};\n  string u = \"ab\";\n"
             "  string out = \"\";\n  string err = \"\";\n  try\n";
    for (int count = 1 + below(2); count > 0; --count) loop(1);
    text_ += "  catch\n    err = last_error;\n  endtry\n"
             "  for (k = 1, sizeof(v))\n    out += v[k] + \",\";\n  endfor\n"
             "  for (k = 1, sizeof(w))\n    out += w[k] + \",\";\n  endfor\n"
             "  for (k = 1, sizeof(s))\n    out += s[k] + \",\";\n  endfor\n"
             "  return a + \"/\" + b + \"/\" + c + \"/\" + l + \"/\" + d + \"/\" + i1 + \"/\" + i2 + \"/\" + i3 + \"/\" "
             "+ u + \"/\" + out + \"/\" + err;\nend\n";
    return text_;
  }

 private:
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + below(static_cast<int>(choices.size())));
  }
  std::string number() { return std::to_string(below(7) - 2); }
  std::string int_value() { return pick({"a", "b", "c", "n", "1", "2", "i1", "sizeof(v)"}); }
  std::string index() {
    return pick({"i1", "a", "b + 1", "sizeof(v)", "sizeof(v) + 1", "c * 2", "mod(a, 5) + 1", "n"});
  }
  void line(int indent, const std::string& statement) { text_ += std::string(2 * indent + 2, ' ') + statement + "\n"; }

  // One statement that writes a local or an element, or may raise.
  void statement(int indent) {
    const std::string target = pick({"a", "b", "c"});
    switch (below(20)) {
      case 12: line(indent, "u = s[" + index() + "];"); break;
      case 13: line(indent, "s[" + index() + "] = " + pick({"u", "s[i1]", "s[a]"}) + ";"); break;
      case 14: line(indent, "s[] = " + pick({"u", "s[1]"}) + ";"); break;
      case 15:
        line(indent, "if (s[" + index() + "] " + pick({"<", ">=", "==", "!="}) + " " + pick({"u", "s[b]"}) + ") then");
        line(indent + 1, target + " = " + int_value() + ";");
        line(indent, "endif");
        break;
      case 16:
        if (below(2) == 0)
          line(indent, "u = s[" + index() + "] + " + pick({"\"\u00e9\"", "\"\"", "\"z\""}) + ";");
        else
          line(indent, "u = (" + int_value() + " < " + int_value() + " ? s[" + index() + "] : \"z\") + \"\u00e9\";");
        break;
      case 17: line(indent, "u += " + pick({"\"\u00f6\"", "\"\"", "\"Zz\""}) + ";"); break;
      case 18: {
        const std::string element = below(2) == 0 ? "s[" + index() + "]" : "s[]";
        line(indent, element + " = u + " + pick({"\"\"", "\"-\""}) + ";");
        break;
      }
      case 19: line(indent, target + " = length(u) + bytes(s[" + index() + "]);"); break;
      case 0: line(indent, target + " = " + int_value() + " " + pick({"+", "-", "*"}) + " " + int_value() + ";"); break;
      case 1: line(indent, "l = l * " + number() + " + " + int_value() + ";"); break;
      case 2: line(indent, "d = d + " + int_value() + " / " + pick({"4", "3", "b"}) + ";"); break;
      case 3: line(indent, target + " = mod(" + int_value() + ", " + pick({"3", "0", "-1", "b", "c"}) + ");"); break;
      case 4: line(indent, "v[" + index() + "] = " + int_value() + ";"); break;
      case 5: line(indent, target + " = v[" + index() + "];"); break;
      case 6: line(indent, target + " = sizeof(" + pick({"v", "w"}) + ");"); break;
      case 7: line(indent, pick({"v[] = ", "w[] = "}) + int_value() + ";"); break;
      case 8: line(indent, target + " = int(d * " + number() + ") + int(l);"); break;
      case 9: line(indent, "w[" + pick({"1", "2", "a", "sizeof(w)"}) + "] = long(" + int_value() + ") * 3;"); break;
      case 10: line(indent, target + " = leaf(" + int_value() + ", " + int_value() + ");"); break;
      default: line(indent, "d = double(l) / " + pick({"2", "7"}) + " + " + target + ";"); break;
    }
  }

  // The body of a loop at `level`: statements, `if`s (with a `break` at times) and,
  // above the third level, inner loops.
  void body(int level) {
    const int indent = level + 1;
    for (int count = 1 + below(3); count > 0; --count) {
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

  // A loop at `level` (1 to 3) counted by i<level>: at most four turns, whatever the
  // body does (it never writes the counters).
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
};

TEST_F(RandomLoops, AllLayersAnswerAsTheHandlersOnly) {
  std::mt19937 random(20261218);
  ProgramMaker maker(random);
  const VmLayers setting = vm_layers();
  vm_counters = VmCounters{};
  int errors = 0;
  for (int program = 0; program < 2400; ++program) {
    const std::string source = maker.make();
    ASSERT_GE(compile_function(source, "main").package_index, 0) << source;
    for (const int n : {0, 3}) {
      vm_layers() = VmLayers::kAll;
      const std::string all = show(run("main", {int_cell(n)}));
      vm_layers() = VmLayers::kHandlersOnly;
      const std::string handlers = show(run("main", {int_cell(n)}));
      ASSERT_EQ(all, handlers) << "n = " << n << "\n" << source;
      if (all.back() != '/') ++errors;
    }
  }
  vm_layers() = setting;

  // The programs met the layers they check: plans that ran, plans stopped by an error
  // in a turn, and leaf calls; and errors were caught.
  EXPECT_GT(vm_counters.plans_run, 1000u);
  EXPECT_GT(vm_counters.plans_stopped, 50u);
  EXPECT_GT(vm_counters.leaf_calls, 100u);
  EXPECT_GT(errors, 100);
}

}  // namespace
