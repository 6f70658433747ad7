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

#include "tests/vm/random_loop_nest.h"
#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

namespace {

using RandomLoops = VmTest;

// The text of one program: function main(int n) with a loop nest inside a TRY, and the
// leaf it may call.
class ProgramMaker : public LoopNestMaker {
 public:
  explicit ProgramMaker(std::mt19937& random) : LoopNestMaker(random, 3) {}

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
  std::string number() { return std::to_string(below(7) - 2); }
  std::string int_value() override { return pick({"a", "b", "c", "n", "1", "2", "i1", "sizeof(v)"}); }
  std::string index() {
    return pick({"i1", "a", "b + 1", "sizeof(v)", "sizeof(v) + 1", "c * 2", "mod(a, 5) + 1", "n"});
  }

  // One statement that writes a local or an element, or may raise.
  void statement(int indent) override {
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
