// Random programs over everything the machine's layers take, each run with all layers and
// with the handlers only; both must answer alike (the result, and every global of both
// packages afterwards). A program is made of sections in random order, each in its own
// TRY:
// - a nest of loops whose statements read and write locals, typed arrays, an array of
//   texts (compared and swapped), globals of numbers and texts, call functions that write
//   the globals (also in a second package whose first globals have the same index and
//   type), number leaves of ints, longs and doubles and functions just off their shape
//   with arguments of other number classes and beyond the int range, a text leaf given
//   the caller's variables and elements, a recursion up to and past the call-depth limit,
//   texts appended and cut at random places, and errors raised after those stores;
// - a keyed array of ints, doubles or texts, its keys built in a loop (overwrites,
//   growth, stores by index, missing keys), checked against plain lists of its keys and
//   values searched one by one;
// - an array of texts sorted alone and a copy sorted with a second array along
//   (ascending or descending, texts with equal 16-byte heads, non-ASCII letters): both
//   orders must agree, be in order and move the second array with the texts;
// - a text exploded into short and long parts that are then appended to, changed,
//   exploded in turn, held alone once the rest let go of their buffer, and re-read beside
//   the source, which grows too; every part and the source are checked against what the
//   generator computed;
// - a text built by every append form, read by length, mid, substring, left, right and
//   pos at random places (multi-byte characters mixed in), checked against what the
//   generator computed, and upper and lower after the program's set_locale.
// The last four check themselves, since what they test runs under every layer (the key
// index, the prefix sort of texts, slices and character places), and must find nothing.
// (The text limit, 256 MB, is left to the tests that build such a text.)
//
// `make test` runs a fixed seed. ZYL_RANDOM_PROGRAMS=N runs N programs from a fresh seed
// (or ZYL_RANDOM_SEED), and writes each program that disagrees or finds a fault to
// ZYL_RANDOM_KEEP (a directory, "random-vm-failures" by default); `make random-vm
// SEEDS=N` does that.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vm/random_loop_nest.h"
#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

namespace {

using RandomPrograms = VmTest;

// The deepest call nesting in these programs: low, so that a recursion passes it soon.
constexpr int32_t kCallDepth = 40;

// UTF-8 text cut into characters.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(at, size));
    at += size;
  }
  return out;
}

std::string joined(const std::vector<std::string>& chars, size_t from, size_t count) {
  std::string out;
  for (size_t k = from; k < chars.size() && k - from < count; ++k) out += chars[k];
  return out;
}

struct Program {
  std::string other;  // package rp_other
  std::string main;   // package rp_main, function main(int n)
  std::vector<vstack> main_globals;
  std::vector<vstack> other_globals;
};

class ProgramMaker : public LoopNestMaker {
 public:
  explicit ProgramMaker(std::mt19937& random) : LoopNestMaker(random, 4) {}

  Program make() {
    Program program;
    program.other =
        "package rp_other;\nint g;\nstring gs;\nlong gl;\n"
        "function o_step(int by)\n  int o_step;\n  int i;\n  for (i = 1, 3)\n    g = g + by;\n"
        "    gs += \"o\";\n    gl = gl * 3 + g;\n  endfor\n  return g;\nend\n"
        "function o_text(string x)\n  string o_text;\n  gs = gs + x;\n  return gs + g;\nend\n";
    program.main_globals = {int_cell(3), text_cell("g\u00e4"), long_cell(5000000000), double_cell(0.25),
                            int_cell(7), text_cell("t")};
    program.other_globals = {int_cell(11), text_cell("og"), long_cell(-4)};
    // At times a global holds a value of another type than declared.
    switch (below(6)) {
      case 0: program.main_globals[4] = double_cell(2.75); break;
      case 1: program.main_globals[5] = int_cell(9); break;
      case 2: program.main_globals[0] = long_cell(6000000000); break;
      case 3: program.other_globals[0] = text_cell("x"); break;
      default: break;
    }
    text_.clear();
    text_ += "package rp_main;\nuse rp_other;\nint g;\nstring gs;\nlong gl;\ndouble gd;\nint gx;\nstring gt;\n";
    functions();
    text_ += "function main(int n)\n  string main;\n"
             "  int a = 1;\n  int b = 2;\n  int c = -3;\n  long l = 5;\n  double d = 0.5;\n"
             "  int i1;\n  int i2;\n  int i3;\n  int j;\n  int q;\n  int f;\n  int e1;\n  int e2;\n"
             "  array int v = {3, 1, 4, 1, 5};\n  array long w = {7, 8};\n"
             "  array string s = {\"p\", \"\", \"Q\", \"\u00e4b\", \"abcdefghijklmnopq\"};\n"
             "  string u = \"ab\";\n  string t = \"\";\n  string x = \"\";\n  string y = \"\";\n  string kk = \"\";\n"
             "  string out = \"\";\n  string bad = \"\";\n  string err = \"\";\n";
    keyed_type_ = pick({"int", "double", "string"});
    text_ += "  array " + keyed_type_ + " km;\n  array string rk;\n  array " + keyed_type_ + " rv;\n  " +
             keyed_type_ + " ev;\n  " + keyed_type_ + " kv;\n";
    text_ += "  array string st;\n  array string s2;\n  array string s0;\n  array int ix;\n  array string p;\n";
    text_ += "  set_locale \"" + pick({"en_US", "de_DE", "sv_SE", "tr_TR"}) + "\";\n";
    std::vector<int> others = {1, 2, 3, 4};
    std::shuffle(others.begin(), others.end(), random_);
    std::vector<int> sections = {0};
    sections.insert(sections.end(), others.begin(), others.begin() + 1 + below(2));
    if (below(3) == 0) sections.push_back(0);
    std::shuffle(sections.begin(), sections.end(), random_);
    for (const int section : sections) {
      text_ += "  try\n";
      switch (section) {
        case 0: loop(1); break;
        case 1: keyed(); break;
        case 2: sorted(); break;
        case 3: exploded(); break;
        default: places(); break;
      }
      text_ += "  catch\n    err += last_error + \";\";\n  endtry\n";
    }
    text_ += "  for (j = 1, sizeof(v))\n    out += v[j] + \",\";\n  endfor\n"
             "  for (j = 1, sizeof(w))\n    out += w[j] + \",\";\n  endfor\n"
             "  for (j = 1, sizeof(s))\n    out += s[j] + \",\";\n  endfor\n"
             "  return a + \"/\" + b + \"/\" + c + \"/\" + l + \"/\" + d + \"/\" + i1 + \"/\" + i2 + \"/\" + i3 + \"/\" "
             "+ u + \"/\" + t + \"/\" + x + \"/\" + out + \"/\" + err + \"|bad=\" + bad;\nend\n";
    program.main = text_;
    return program;
  }

 private:
  // A statement that may double a text, made only while `target` is short, so that no
  // text grows beyond a few kilobytes.
  void guarded(int indent, const std::string& target, const std::string& statement) {
    line(indent, "if (length(" + target + ") < 100) then");
    line(indent + 1, statement);
    line(indent, "endif");
  }
  static std::string quote(const std::string& text) { return "\"" + text + "\""; }

  // The functions main calls: number leaves of each type (some just off the leaf shape),
  // a straight leaf of mixed parameters, a text leaf, a recursion, a function writing the
  // globals.
  void functions() {
    text_ += "function bump(int by)\n  int bump;\n  g = g + by;\n  gs += \"m\";\n  gd = gd + by;\n  return g;\nend\n";
    text_ += "function rec(int depth)\n  int rec;\n  if (depth <= 0) then\n    return 0;\n  endif\n"
             "  return rec(depth - 1) + 1;\nend\n";
    text_ += "function nmix(int p, long q, double r)\n  double nmix;\n  return p * q + r * 2;\nend\n";
    text_ += "function tpick(string p, string q, int k)\n  string tpick;\n  string r;\n  r = p;\n"
             "  if (k > 1) then\n    r = q;\n  endif\n  return r;\nend\n";
    text_ += "function tfar(string p, string q, int k)\n  string tfar;\n  if (k < 0) then\n    return q;\n  endif\n"
             "  return p;\nend\n";
    text_ += "function tkeep(string p, int k)\n  int tkeep;\n  string r;\n  r = p;\n  p = r;\n  return k + 1;\nend\n";
    for (int k = 0; k < 3; ++k) number_leaf("nf" + std::to_string(k), k == 0 ? "int" : k == 1 ? "long" : "double");
  }

  // function NAME(T p, T q) with a local of T: arithmetic and forward ifs, at times one
  // step off the leaf shape.
  void number_leaf(const std::string& name, const std::string& type) {
    const auto operand = [&] { return pick({"p", "q", "r", "2", "0", "7"}); };
    const auto expression = [&] {
      std::string e = operand();
      for (int count = below(3); count > 0; --count) e += pick({" + ", " - ", " * "}) + operand();
      return e;
    };
    text_ += "function " + name + "(" + type + " p, " + type + " q)\n  " + type + " " + name + ";\n  " + type +
             " r;\n";
    line(0, "r = " + expression() + ";");
    if (below(2) == 0) {
      line(0, "if (" + operand() + pick({" < ", " >= ", " == "}) + operand() + ") then");
      line(1, pick({"r", "p", "q"}) + " = " + expression() + ";");
      line(0, "endif");
    }
    // Just off the shape: a unary minus, a division, a pool constant, sqrt or abs.
    switch (below(7)) {
      case 0: line(0, "r = -r + p;"); break;
      case 1:
        if (type == "double")
          line(0, "r = p / (q * q + 1) + r;");
        else
          line(0, "r = mod(r, 7) + p;");
        break;
      case 2: line(0, type == "double" ? "r = r * 2.5;" : type == "long" ? "r = r + 5000000000;" : "r = r + 100000;"); break;
      case 3: line(0, type == "double" ? "r = sqrt(abs(r)) + p;" : "r = abs(r) - q;"); break;
      default: break;
    }
    line(0, "return " + pick({"r", "r + p", "p * q - r"}) + ";");
    text_ += "end\n";
  }

  std::string number() { return std::to_string(below(7) - 2); }
  std::string int_value() override { return pick({"a", "b", "c", "n", "1", "2", "i1", "sizeof(v)", "g", "gx"}); }
  std::string any_number() {
    return pick({"a", "b", "l", "d", "1", "-4", "3000000000", "-2147483649", "2.5", "v[1]", "i1", "g", "gl",
                 "gd", "w[1]", "n"});
  }
  std::string index() {
    return pick({"i1", "a", "b + 1", "sizeof(v)", "sizeof(v) + 1", "c * 2", "mod(a, 5) + 1", "n"});
  }
  std::string literal() {
    return quote(pick({"", "z", "\u00e9", "Ab", "\u00df\u20ac", "\u3042", "x1-"}));
  }
  std::string text_value() { return pick({"u", "t", "s[1]", "s[i1]", "gs", "gt", "x"}); }

  // One statement that writes a local, a global, an element or a text, calls, or raises.
  void statement(int indent) override {
    const std::string target = pick({"a", "b", "c"});
    switch (below(44)) {
      case 0: line(indent, target + " = " + int_value() + " " + pick({"+", "-", "*"}) + " " + int_value() + ";"); break;
      case 1: line(indent, "l = l * " + number() + " + " + int_value() + ";"); break;
      case 2: line(indent, "d = d + " + int_value() + " / " + pick({"4", "3", "b"}) + ";"); break;
      case 3: line(indent, target + " = mod(" + int_value() + ", " + pick({"3", "0", "-1", "b", "c"}) + ");"); break;
      case 4: line(indent, "v[" + index() + "] = " + int_value() + ";"); break;
      case 5: line(indent, target + " = v[" + index() + "];"); break;
      case 6: line(indent, pick({"v[] = ", "w[] = "}) + int_value() + ";"); break;
      case 7: line(indent, target + " = int(d * " + number() + ") + int(l);"); break;
      case 8: line(indent, "w[" + pick({"1", "2", "a", "sizeof(w)"}) + "] = long(" + int_value() + ") * 3;"); break;
      // Globals.
      case 9: line(indent, "g = g + " + int_value() + ";"); break;
      case 10: line(indent, "gl = gl * " + number() + " + " + pick({"g", "a", "l"}) + ";"); break;
      case 11: line(indent, "gd = gd + " + int_value() + " / 4;"); break;
      case 12: guarded(indent, "gs", pick({"gs += ", "gs = gs + ", "gt = "}) + pick({"u", "s[1]", "\"\u00fc\"", "\"k\""}) + ";"); break;
      case 13: line(indent, target + " = " + pick({"g", "gx", "length(gs)", "length(gt)"}) + ";"); break;
      case 14: line(indent, pick({"gx = ", "g = "}) + pick({"a", "d", "l", "2.5"}) + ";"); break;
      case 15: {
        const std::string text = pick({"u", "t"});
        guarded(indent, text, text + " = " + pick({"gs", "gt", "gs + gt"}) + ";");
        break;
      }
      // Calls: the globals written in this package and in the other one.
      case 16: line(indent, target + " = bump(" + int_value() + ");"); break;
      case 17: line(indent, target + " = o_step(" + int_value() + ");"); break;
      case 18: guarded(indent, "u", "u = o_text(" + pick({"u", "s[1]", "\"\u00e9\""}) + ");"); break;
      // Leaves and the functions just off them.
      case 19: line(indent, target + " = nf0(" + any_number() + ", " + any_number() + ");"); break;
      case 20: line(indent, "l = nf1(" + any_number() + ", " + any_number() + ");"); break;
      case 21: line(indent, "d = nf2(" + any_number() + ", " + any_number() + ");"); break;
      case 22: line(indent, "d = nmix(" + any_number() + ", " + any_number() + ", " + any_number() + ");"); break;
      case 23: line(indent, target + " = rec(" + pick({"3", "30", "37", "38", "39", "45", "a"}) + ");"); break;
      // The text leaf, given the caller's variables and elements.
      case 24:
        line(indent, (below(4) == 0 ? "s[" + index() + "]" : pick({"u", "t", "gt"})) + " = " +
                         pick({"tpick", "tpick", "tfar"}) + "(" + text_value() + ", " + text_value() + ", " +
                         pick({"a", "b", "c", "-9", "2"}) + ");");
        break;
      case 25: line(indent, target + " = tkeep(" + text_value() + ", " + int_value() + ");"); break;
      // Texts: appends of every form, reads at random places.
      case 26: line(indent, pick({"u += ", "t += ", "x += "}) + literal() + ";"); break;
      case 27: guarded(indent, "u", "u = u + " + pick({"t", "s[2]", "\"\u00f6\""}) + ";"); break;
      case 28: line(indent, "t = " + literal() + " + t;"); break;
      case 29: guarded(indent, "x", "x = " + text_value() + " + " + literal() + " + " + text_value() + ";"); break;
      case 30:
        line(indent, target + " = " + pick({"length(u)", "length(t)", "pos(u, \"b\")", "pos(t, \"\u00e9\")", "bytes(x)"}) +
                         ";");
        break;
      case 31:
        line(indent, "x = " + pick({"mid", "substring"}) + "(" + pick({"u", "t"}) + ", " + pick({"a", "1", "0", "b"}) +
                         ", " + pick({"2", "b", "1"}) + ");");
        break;
      case 32: line(indent, "x = " + pick({"left", "right"}) + "(" + pick({"u", "t", "s[4]"}) + ", " + int_value() + ");"); break;
      case 33: line(indent, "x = " + pick({"upper", "lower"}) + "(" + text_value() + ");"); break;
      // The array of texts: loaded, stored, compared and swapped.
      case 34: line(indent, "u = s[" + index() + "];"); break;
      case 35: line(indent, "s[" + index() + "] = " + pick({"u", "s[i1]", "s[a]", "t"}) + ";"); break;
      case 36: line(indent, "s[] = " + pick({"u", "s[1]", "x"}) + ";"); break;
      case 37:
        line(indent, "if (s[" + index() + "] " + pick({"<", ">=", "==", "!="}) + " " + pick({"u", "s[b]"}) + ") then");
        line(indent + 1, target + " = " + int_value() + ";");
        line(indent, "endif");
        break;
      case 38: {
        const std::string k = pick({"1", "2", "3", "i1"});
        line(indent, "if (s[" + k + "] > s[" + k + " + 1]) then");
        line(indent + 1, "y = s[" + k + "];");
        line(indent + 1, "s[" + k + "] = s[" + k + " + 1];");
        line(indent + 1, "s[" + k + " + 1] = y;");
        line(indent, "endif");
        break;
      }
      case 39: line(indent, "s[" + index() + "] = s[" + index() + "] + " + literal() + ";"); break;
      // Errors after the stores of the same turn.
      case 40: line(indent, "if (" + int_value() + " > " + int_value() + ") then"); line(indent + 1, "throw \"thrown \" + a;");
        line(indent, "endif");
        break;
      case 41: line(indent, "u = (" + int_value() + " < " + int_value() + " ? s[" + index() + "] : \"z\") + \"\u00e9\";"); break;
      case 42: line(indent, target + " = length(u) + bytes(s[" + index() + "]);"); break;
      default: line(indent, "d = double(l) / " + pick({"2", "7"}) + " + " + target + ";"); break;
    }
  }

  // The value of keyed element j (j an int local) of the keyed array's type.
  std::string keyed_value() {
    if (keyed_type_ == "int") return pick({"j * 3", "j - 40", "n + j"});
    if (keyed_type_ == "double") return pick({"j * 0.5", "j / 4", "n - j * 1.5"});
    return pick({"\"v\" + j", "\"\u00e9\" + j + \"x\"", "n + \"-\" + j"});
  }
  std::string missing_value() const {
    return keyed_type_ == "int" ? "-1" : keyed_type_ == "double" ? "-1.0" : "\"-\"";
  }

  // The position of key kk in rk into f (0 when it has none).
  void find_reference(int indent) {
    line(indent, "f = 0;");
    line(indent, "for (q = 1, sizeof(rk))");
    line(indent + 1, "if (f == 0 && rk[q] == kk) then");
    line(indent + 2, "f = q;");
    line(indent + 1, "endif");
    line(indent, "endfor");
  }

  // A keyed array km beside the plain lists rk (keys) and rv (values) kept as the keyed
  // stores should leave it.
  void keyed() {
    const std::string prefix = pick({"k", "\u00e9", "key-with-a-long-head-"});
    const std::string turns = std::to_string(5 + below(40));
    const std::string modulus = std::to_string(3 + below(45));
    const std::string step = std::to_string(1 + below(9));
    for (int round = 1 + below(2); round > 0; --round) {
      line(1, "for (j = 1, " + turns + ")");
      line(2, "kk = \"" + prefix + "\" + mod(j * " + step + ", " + modulus + ");");
      line(2, "kv = " + keyed_value() + ";");
      line(2, "km[kk] = kv;");
      find_reference(2);
      line(2, "if (f == 0) then");
      line(3, "rk[] = kk;");
      line(3, "rv[] = kv;");
      line(2, "else");
      line(3, "rv[f] = kv;");
      line(2, "endif");
      if (below(3) == 0) {
        // A store by index over an element takes its key away.
        line(2, "if (mod(j, " + std::to_string(2 + below(5)) + ") == 0 && j <= sizeof(km)) then");
        line(3, "km[j] = kv;");
        line(3, "rk[j] = \"\";");
        line(3, "rv[j] = kv;");
        line(2, "endif");
      }
      line(1, "endfor");
    }
    line(1, "for (j = 0, " + std::to_string(std::stoi(modulus) + 3) + ")");
    line(2, "kk = \"" + prefix + "\" + j;");
    find_reference(2);
    line(2, "ev = " + missing_value() + ";");
    line(2, "if (f > 0) then");
    line(3, "ev = rv[f];");
    line(2, "endif");
    line(2, "if (km[kk] != ev) then");
    line(3, "bad += \"key \" + kk + \";\";");
    line(2, "endif");
    line(1, "endfor");
    line(1, "if (sizeof(km) != sizeof(rk)) then");
    line(2, "bad += \"keyed size;\";");
    line(1, "endif");
    line(1, "for (j = 1, sizeof(rk))");
    line(2, "if (km[j] != rv[j]) then");
    line(3, "bad += \"keyed \" + j + \";\";");
    line(2, "endif");
    line(1, "endfor");
    line(1, "out += sizeof(km) + \";\";");
  }

  // Texts with equal 16-byte heads, non-ASCII letters (lower case, so that bytes and
  // the collation never disagree), sorted alone and, copied, with a second array along.
  void sorted() {
    const int count = 1 + below(24);
    std::vector<std::string> texts;
    for (int k = 0; k < count; ++k) {
      std::string text = pick({"", "abcdefghijklmnop", "abcdefghijklmnopq", "\u00e4bcdefghijklmno", "b"});
      for (int c = below(4); c > 0; --c) text += pick({"a", "b", "\u00e4", "\u00e9", "z", "0", "\u00f6"});
      texts.push_back(text);
    }
    const bool descending = below(2) == 0;
    const std::string direction = descending ? ">" : pick({"<", ""});
    for (const std::string& text : texts) line(1, "st[] = " + quote(text) + ";");
    line(1, "for (j = 1, sizeof(st))");
    line(2, "s2[] = st[j];");
    line(2, "s0[] = st[j];");
    line(2, "ix[] = j;");
    line(1, "endfor");
    line(1, "sort_array(" + direction + "st);");
    line(1, "sort_array(" + direction + "s2, ix);");
    line(1, "e1 = 0;");
    line(1, "e2 = 0;");
    line(1, "for (j = 1, sizeof(st))");
    line(2, "e1 += ix[j];");
    line(2, "e2 += ix[j] * ix[j];");
    line(2, "if (st[j] != s2[j] || s0[ix[j]] != st[j] || bytes(st[j]) != bytes(s2[j])) then");
    line(3, "bad += \"sorted \" + j + \";\";");
    line(2, "endif");
    line(2, "if (j > 1) then");
    line(3, std::string("if (st[j - 1] ") + (descending ? "<" : ">") + " st[j]) then");
    line(4, "bad += \"order \" + j + \";\";");
    line(3, "endif");
    line(2, "endif");
    line(2, "out += st[j] + \",\";");
    line(1, "endfor");
    line(1, "if (e1 != " + std::to_string(count * (count + 1) / 2) + " || e2 != " +
                std::to_string(count * (count + 1) * (2 * count + 1) / 6) + ") then");
    line(2, "bad += \"moved along;\";");
    line(1, "endif");
  }

  // Characters at random, none of them `avoided`.
  std::string piece(bool long_one, const std::string& avoided = "") {
    std::string text;
    for (int c = long_one ? 20 + below(30) : below(5); c > 0; --c) {
      const std::string character = pick({"a", "b", "\u00e9", "\u20ac", "x", "\u3042", "Z"});
      text += character == avoided ? "a" : character;
    }
    return text;
  }

  // The checks that text `name` holds `expected`: its text, bytes and characters.
  void expect_text(int indent, const std::string& name, const std::string& expected) {
    line(indent, "if (" + name + " != " + quote(expected) + " || bytes(" + name + ") != " +
                     std::to_string(expected.size()) + " || length(" + name + ") != " +
                     std::to_string(characters(expected).size()) + ") then");
    line(indent + 1, "bad += \"" + name + ";\";");
    line(indent, "endif");
  }

  // A text exploded into parts, which are then written and read beside the source.
  void exploded() {
    const std::string separator = pick({",", ";", "\u00e9", "--"});
    std::vector<std::string> parts;
    for (int k = 1 + below(6); k > 0; --k) parts.push_back(piece(below(3) == 0, separator));
    std::string source;
    for (size_t k = 0; k < parts.size(); ++k) source += (k == 0 ? "" : separator) + parts[k];
    const size_t half = characters(source).size() / 2;
    // The source built by a join, so that it owns its buffer.
    line(1, "x = " + quote(joined(characters(source), 0, half)) + ";");
    line(1, "x += " + quote(joined(characters(source), half, std::string::npos)) + ";");
    line(1, "p = explode(x, " + quote(separator) + ");");
    std::string copy;  // y
    for (int count = 2 + below(7); count > 0; --count) {
      const int k = 1 + below(static_cast<int>(parts.size()));
      const int k2 = 1 + below(static_cast<int>(parts.size()));
      const std::string at = "p[" + std::to_string(k) + "]";
      const std::string added = piece(below(4) == 0, separator);
      switch (below(11)) {
        case 0:
          line(1, at + " = " + at + " + " + quote(added) + ";");
          parts[k - 1] += added;
          break;
        case 1:
          line(1, at + " = " + at + " + p[" + std::to_string(k2) + "];");
          parts[k - 1] += parts[k2 - 1];
          break;
        case 2:
          line(1, "p[] = " + at + " + " + quote(added) + ";");
          parts.push_back(parts[k - 1] + added);
          break;
        case 3: {
          const int turns = 1 + below(4);
          line(1, "for (j = 1, " + std::to_string(turns) + ")");
          line(2, at + " = " + at + " + " + quote(added) + ";");
          line(1, "endfor");
          for (int t = 0; t < turns; ++t) parts[k - 1] += added;
          break;
        }
        case 4:
          line(1, "y = " + at + ";");
          line(1, "y += " + quote(added) + ";");
          copy = parts[k - 1] + added;
          expect_text(1, "y", copy);
          break;
        case 5:
          line(1, "x += " + quote(added) + ";");
          source += added;
          break;
        case 7: {
          // A part held alone once the source and the other parts let go of their
          // buffer, then appended to.
          std::string again = "q";
          for (int c = below(3); c >= 0; --c) again += piece(false, separator) + (c == 0 ? "" : separator);
          line(1, "y = " + at + ";");
          line(1, "p = explode(" + quote(again) + ", " + quote(separator) + ");");
          line(1, "x = \"\";");
          line(1, "y += " + quote(added) + ";");
          expect_text(1, "y", parts[k - 1] + added);
          parts.clear();
          for (size_t from = 0;;) {
            const size_t found = again.find(separator, from);
            parts.push_back(again.substr(from, found == std::string::npos ? std::string::npos : found - from));
            if (found == std::string::npos) break;
            from = found + separator.size();
          }
          source.clear();
          break;
        }
        case 8: {
          // A part exploded in turn: the new parts are slices of the part's slice.
          const std::string part = parts[k - 1];
          line(1, "y = " + at + ";");
          line(1, "p = explode(y, \"a\");");
          parts.clear();
          for (size_t from = 0;;) {
            const size_t found = part.find('a', from);
            parts.push_back(part.substr(from, found == std::string::npos ? std::string::npos : found - from));
            if (found == std::string::npos) break;
            from = found + 1;
          }
          if (part.empty()) parts = {""};
          break;
        }
        case 6:
          // The source or a part let go of the buffer the parts share.
          if (below(2) == 0) {
            line(1, "x = \"\";");
            source.clear();
          } else {
            line(1, at + " = " + quote(added) + ";");
            parts[k - 1] = added;
          }
          break;
        default:
          line(1, "out += " + at + " + \"|\" + x + \"|\" + length(" + at + ") + \"|\";");
          break;
      }
    }
    line(1, "if (sizeof(p) != " + std::to_string(parts.size()) + ") then");
    line(2, "bad += \"parts;\";");
    line(1, "endif");
    for (size_t k = 0; k < parts.size(); ++k) expect_text(1, "p[" + std::to_string(k + 1) + "]", parts[k]);
    expect_text(1, "x", source);
  }

  // A text t built by every append form and read at random places after each step.
  void places() {
    std::string model;
    line(1, "t = \"\";");
    for (int count = 2 + below(8); count > 0; --count) {
      const std::string added = piece(below(5) == 0);
      const std::string more = piece(false);
      switch (below(6)) {
        case 0: line(1, "t += " + quote(added) + ";"); model += added; break;
        case 1: line(1, "t = t + " + quote(added) + ";"); model += added; break;
        case 2: line(1, "t = " + quote(added) + " + t;"); model = added + model; break;
        case 3: line(1, "t = t + " + quote(added) + " + " + quote(more) + ";"); model += added + more; break;
        case 4: {
          const int turns = 1 + below(5);
          line(1, "for (j = 1, " + std::to_string(turns) + ")");
          line(2, "t += " + quote(added) + ";");
          line(1, "endfor");
          for (int t = 0; t < turns; ++t) model += added;
          break;
        }
        default:
          // A copy shares t's buffer; t grows, the copy keeps its text.
          line(1, "y = t;");
          line(1, "t += " + quote(added) + ";");
          expect_text(1, "y", model);
          model += added;
          break;
      }
      const std::vector<std::string> chars = characters(model);
      const int length = static_cast<int>(chars.size());
      for (int reads = 1 + below(3); reads > 0; --reads) {
        const int from = below(length + 1);
        const int span = below(length - from + 1);
        switch (below(7)) {
          case 0: expect_text(1, "mid(t, " + std::to_string(from) + ", " + std::to_string(span) + ")", joined(chars, from, span)); break;
          case 1: expect_text(1, "substring(t, " + std::to_string(from) + ")", joined(chars, from, std::string::npos)); break;
          case 2:
            expect_text(1, "substring(t, " + std::to_string(from) + ", " + std::to_string(span) + ")",
                        joined(chars, from, span));
            break;
          case 3: {
            const int n = below(length + 3);
            expect_text(1, "left(t, " + std::to_string(n) + ")", joined(chars, 0, n));
            break;
          }
          case 4: {
            const int n = below(length + 3);
            expect_text(1, "right(t, " + std::to_string(n) + ")", n > length ? "" : joined(chars, length - n, n));
            break;
          }
          case 5: {
            const std::string search = joined(chars, from, 1 + below(2));
            if (search.empty()) break;
            line(1, "if (pos(t, " + quote(search) + ") != " + std::to_string(model.find(search)) + ") then");
            line(2, "bad += \"pos;\";");
            line(1, "endif");
            break;
          }
          default:
            line(1, "if (length(t) != " + std::to_string(length) + ") then");
            line(2, "bad += \"length;\";");
            line(1, "endif");
            break;
        }
      }
    }
    // Character by character, each read after the last.
    line(1, "y = \"\";");
    line(1, "for (j = 0, length(t) - 1)");
    line(2, "y += mid(t, j, 1);");
    line(1, "endfor");
    expect_text(1, "y", model);
    line(1, "out += upper(t) + \"|\" + lower(t) + \"|\";");
  }

  std::string keyed_type_;
};

// What one program answers with the layers set as `layers`: main's result for n, and
// every global of both packages afterwards.
std::string answer(const FunctionInfo& main, const FunctionInfo& other, const Program& program,
                   VmLayers layers, int n, const std::function<vstack(const std::string&, const std::vector<vstack>&)>& run) {
  // Fresh cells (an assignment would copy only the payload of the new type's field, and
  // a global of another type would read what the last run left in its own field).
  std::vector<vstack> main_globals = program.main_globals;
  std::vector<vstack> other_globals = program.other_globals;
  globals_of(main).swap(main_globals);
  globals_of(other).swap(other_globals);
  vm_layers() = layers;
  std::string shown = show(run("main", {int_cell(n)}));
  for (const std::string& global : shown_globals(main)) shown += "\nmain " + global;
  for (const std::string& global : shown_globals(other)) shown += "\nother " + global;
  return shown;
}

// The part of main's result after "|bad=" up to the globals: what the program's own
// checks found; "(no result)" when main did not return its text.
std::string faults_found(const std::string& shown) {
  const size_t at = shown.find("|bad=");
  if (at == std::string::npos) return "(no result)";
  const size_t end = shown.find('\n', at);
  return shown.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

uint64_t environment_number(const char* name, uint64_t otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : otherwise;
}

TEST_F(RandomPrograms, AllLayersAnswerAsTheHandlersOnly) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr uint64_t kFixedPrograms = 60;  // the sanitizer run: fewer
#else
  constexpr uint64_t kFixedPrograms = 800;
#endif
  const bool search = std::getenv("ZYL_RANDOM_PROGRAMS") != nullptr;
  const uint64_t programs = environment_number("ZYL_RANDOM_PROGRAMS", kFixedPrograms);
  const uint64_t seed = environment_number("ZYL_RANDOM_SEED", search ? std::random_device{}() : 20261219);
  const char* keep_setting = std::getenv("ZYL_RANDOM_KEEP");
  const std::string keep = keep_setting != nullptr && *keep_setting != '\0' ? keep_setting : "random-vm-failures";
  if (search) std::cout << "random programs: " << programs << " from seed " << seed << "\n";

  const VmLayers setting = vm_layers();
  const int32_t depth = max_call_depth;
  const std::string locale = currentLocale;
  max_call_depth = kCallDepth;
  vm_counters = VmCounters{};
  uint64_t disagreements = 0;
  uint64_t faulty = 0;
  uint64_t errors = 0;
  const auto runner = [this](const std::string& name, const std::vector<vstack>& args) { return run(name, args); };
  for (uint64_t index = 0; index < programs; ++index) {
    std::seed_seq seeds{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), static_cast<uint32_t>(index)};
    std::mt19937 random(seeds);
    ProgramMaker maker(random);
    const Program program = maker.make();
    const FunctionInfo other = compile_function(program.other, "o_step");
    const FunctionInfo main = compile_function(program.main, "main");
    if (other.package_index < 0 || main.package_index < 0) {
      ADD_FAILURE() << program.other << program.main;
      break;
    }
    std::string problem;
    for (const int n : {0, 3}) {
      const std::string all = answer(main, other, program, VmLayers::kAll, n, runner);
      const std::string handlers = answer(main, other, program, VmLayers::kHandlersOnly, n, runner);
      if (all != handlers) {
        ++disagreements;
        problem = "n = " + std::to_string(n) + "\nall layers:\n" + all + "\nhandlers only:\n" + handlers;
        break;
      }
      if (!faults_found(handlers).empty()) {
        ++faulty;
        problem = "n = " + std::to_string(n) + ": the program's checks found: " + faults_found(handlers) + "\n" + all;
        break;
      }
      if (all.find("/|bad=") == std::string::npos) ++errors;
    }
    if (problem.empty()) continue;
    const std::string text = "// seed " + std::to_string(seed) + " program " + std::to_string(index) + "\n// " +
                             problem + "\n" + program.other + program.main;
    if (!search) {
      ADD_FAILURE() << text;
      break;
    }
    std::filesystem::create_directories(keep);
    std::ofstream(keep + "/program-" + std::to_string(seed) + "-" + std::to_string(index) + ".zyl") << text;
    if (disagreements + faulty <= 3) ADD_FAILURE() << text;
  }
  vm_layers() = setting;
  max_call_depth = depth;
  currentLocale = locale;
  EXPECT_EQ(disagreements, 0u) << "programs where the layers and the handlers answered differently";
  EXPECT_EQ(faulty, 0u) << "programs whose own checks found a fault";
  if (search)
    std::cout << "random programs: " << programs << " run, " << disagreements << " disagreed, " << faulty
              << " found a fault, " << errors << " runs caught an error\n"
              << "counters: globals_moved " << vm_counters.globals_moved << ", leaf_calls " << vm_counters.leaf_calls
              << ", text_leaf_calls " << vm_counters.text_leaf_calls << ", plans_run " << vm_counters.plans_run
              << ", plans_stopped " << vm_counters.plans_stopped << ", texts_joined " << vm_counters.texts_joined
              << ", text_element_steps " << vm_counters.text_element_steps << ", keyed_lookups "
              << vm_counters.keyed_lookups << ", texts_sorted_by_heads " << vm_counters.texts_sorted_by_heads
              << ", text_slices " << vm_counters.text_slices << "\n";

  // Each family of the layers ran: global steps, number and text leaves, plans (also
  // stopped ones) over numbers and texts, the call steps; and errors were caught.
  EXPECT_GT(vm_counters.globals_moved, 0u);
  EXPECT_GT(vm_counters.leaf_calls, 0u);
  EXPECT_GT(vm_counters.texts_returned, 0u);
  EXPECT_GT(vm_counters.plans_run, 0u);
  EXPECT_GT(vm_counters.plans_stopped, 0u);
  EXPECT_GT(vm_counters.texts_joined, 0u);
  EXPECT_GT(vm_counters.text_element_steps, 0u);
  EXPECT_GT(vm_counters.number_element_steps, 0u);
  EXPECT_GT(vm_counters.texts_compared, 0u);
  EXPECT_GT(vm_counters.parameters_converted, 0u);
  EXPECT_GT(vm_counters.locals_declared_by_calls, 0u);
  EXPECT_GT(vm_counters.text_leaf_calls, 0u);
  EXPECT_GT(vm_counters.keyed_lookups, 0u);
  EXPECT_GT(vm_counters.texts_sorted_by_heads, 0u);
  EXPECT_GT(vm_counters.text_slices, 0u);
  EXPECT_GT(errors, 0u);
}

}  // namespace
