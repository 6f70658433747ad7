// The interpreter loop's ways of calling a function agree with a call by the handlers:
// a leaf function computed without a frame, a call taking its arguments and declaring
// its number locals in one step, and their fall-backs (arguments to convert, the call
// depth limit, TRY records, local slots a document held).
// Each function below has a twin that declares one local more, which keeps its calls
// off the leaf way; both must answer alike, and as written here.
#include <gtest/gtest.h>

#include <string>

#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

namespace {

using CallPaths = VmTest;

// The source with every '@' dropped (functions that may be leaves), followed by its
// twin: each '@' made "_twin" and each "%" line a declaration of one more local.
std::string with_twins(const std::string& source) {
  std::string leaves = source;
  std::string twins = source;
  for (size_t at = leaves.find("  %\n"); at != std::string::npos; at = leaves.find("  %\n")) leaves.erase(at, 4);
  for (size_t at = leaves.find('@'); at != std::string::npos; at = leaves.find('@')) leaves.erase(at, 1);
  for (size_t at = twins.find('%'); at != std::string::npos; at = twins.find('%')) twins.replace(at, 1, "bool spare;");
  for (size_t at = twins.find('@'); at != std::string::npos; at = twins.find('@')) twins.replace(at, 1, "_twin");
  return "package calls;\n" + leaves + twins;
}

// The leaf every source below calls.
const std::string kBox = R"(
function box@(int w, int h, int d)
  int box@;
  %
  return w * h + d;
end
)";

// Leaves of every number kind and result type, called with arguments of their
// parameters' classes (bool and long arguments of int and long parameters included),
// with numbers of another class (a double for an int, an int for a long) and with texts
// that the handlers convert, pushed by expressions or loaded from locals and constants
// right before the call.
const std::string kLeaves = kBox + R"(function blend@(long a, double b, int c)
  double blend@;
  %
  return a * c + b - 1;
end
function widen@(int a, int b)
  long widen@;
  %
  return a * b;
end
function scaled@(double a, int b)
  double scaled@;
  %
  return a * b;
end
function twice@(long a)
  long twice@;
  %
  return a + a;
end
function calls@(int n)
  string calls@;
  %
  string out = "";
  long big = 3000000000;
  bool yes = true;
  string seven = "7";
  double half = 0.5;
  int i;
  for (i = 1, 3)
    out += box@(n, n + i, 3) + ",";
  endfor
  out += "|" + box@(65536, 65536, n) + "|" + blend@(big, 0.25, n) + "|" + widen@(n, 7) + "|" + scaled@(n, 3);
  out += "|" + twice@(4000000000) + "|" + twice@(n) + "|" + box@(yes, n, 1) + "|" + twice@(yes);
  out += "|" + box@(2.75, "3", n) + "|" + blend@(n, n, 2.5) + "|" + scaled@("1.5", n);
  out += "|" + box@(n, seven, 1) + "|" + box@(half, n, n) + "|" + twice@(seven);
  return out;
end
function converted@(int n)
  string converted@;
  %
  return "" + twice@(n) + "|" + scaled@(n, 2.5) + "|" + box@(2.75, n, 1);
end
)";

TEST_F(CallPaths, LeafCallsAgreeWithCalls) {
  ASSERT_GE(compile_function(with_twins(kLeaves), "calls").package_index, 0);
  const std::string expected =
      "text:23,27,31,|4|11999999999.250000|28|12.000000|8000000000|8|5|2|10|11.000000|6.000000|29|4|14";
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("calls", {int_cell(4)})), expected);
  expect_layer_ran(vm_counters.leaf_calls, "a leaf call");
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("calls_twin", {int_cell(4)})), expected);
  EXPECT_EQ(vm_counters.leaf_calls, 0u) << "the twins are called with frames";
  // Numbers of another class, converted as LDPARX converts them, keep a call a leaf's.
  for (const char* name : {"converted", "converted_twin"}) {
    vm_counters = VmCounters{};
    EXPECT_EQ(show(run(name, {int_cell(4)})), "text:8|8.000000|9") << name;
    const bool leaves = vm_layers() == VmLayers::kAll && std::string(name) == "converted";
    EXPECT_EQ(vm_counters.leaf_calls, leaves ? 3u : 0u) << name;
  }
}

// Number leaves: parameters and locals all of one type (int, long or double), ifs (one
// with a RETURN inside, one with an else), a store into a parameter, int constants in
// their forms and compares, called with arguments of their parameters' classes and with
// numbers LDPARX converts (an int, a bool, a long or a double of another class), pushed
// by expressions or loaded right before the call; a text argument leaves the call to
// the handlers.
const std::string kClamp = R"(
function clamp@(int value, int low, int high)
  int clamp@;
  %
  int result = value;
  if (value < low) then
    result = low;
  endif
  if (result > high) then
    return high;
  endif
  return result;
end
)";
const std::string kIntLeaves = kClamp + R"(function fold@(int n, int k)
  int fold@;
  %
  int unused;
  n = n * 2;
  if (n >= k) then
    n = n - k;
  else
    n = n + k * 65536;
  endif
  return n;
end
function int_calls@(int n)
  string int_calls@;
  %
  long big = 3000000000;
  bool yes = true;
  string seven = "7";
  double half = 2.5;
  int i;
  string out = "";
  for (i = 1, 3)
    out += clamp@(n + i, 5, 6) + ",";
  endfor
  out += "|" + clamp@(n, 5, 9) + "|" + clamp@(n * 3, 5, 9) + "|" + clamp@(yes, 2, n) + "|" + fold@(n, 5);
  out += "|" + fold@(n, 9) + "|" + fold@(1500000000, n) + "|" + fold@(-2000000000, 1) + "|" + fold@(yes, yes);
  out += "|" + clamp@(half, 1, 9) + "|" + clamp@(n, seven, 9) + "|" + clamp@(big, 1, n) + "|" + fold@(n, half);
  return out;
end
)";
// Longs: a sum clamped, products past the longs' range (they wrap), a constant returned
// as the int it is, a local read while a store overwrites it.
const std::string kLongLeaves = R"(
function clamp_long@(long a, long b, long c, long low, long high)
  long clamp_long@;
  %
  long sum = a + b + c;
  if (sum < low) then
    sum = low;
  endif
  if (sum > high) then
    sum = high;
  endif
  return sum;
end
function square@(long a, long b)
  long square@;
  %
  long s = a * a;
  return s + b;
end
function wrap@(long a, long b)
  long wrap@;
  %
  long product = a * b;
  if (product <= 0) then
    return 0;
  endif
  a = product - 1 + b;
  b = a;
  a = a * 3 - b;
  return a + b;
end
function long_calls@(int n)
  string long_calls@;
  %
  long big = 3037000500;
  bool yes = true;
  double frac = 2.75;
  string seven = "7";
  int i;
  string out = "";
  for (i = 1, 3)
    out += clamp_long@(n * i, i, 3, 10, 120) + ",";
  endfor
  out += "|" + clamp_long@(big, big, big, 0, 9000000000) + "|" + square@(big, n) + "|" + square@(big * 2, big);
  out += "|" + wrap@(big, big) + "|" + wrap@(n, 0 - n) + "|" + wrap@(n, 7) + "|" + clamp_long@(yes, frac, n, 1, 100);
  out += "|" + wrap@(frac, n) + "|" + clamp_long@(seven, n, n, 0, 99) + "|" + square@(n, seven);
  return out;
end
function long_value@(int n)
  long long_value@;
  %
  return wrap@(n, n);
end
)";
// Doubles: a sum clamped, compares with NaN and with -0.0 (equal to 0.0), the truth of
// each (a skip on a value), and -0.0 kept through the body.
const std::string kDoubleLeaves = R"(
function clamp_double@(double a, double b, double c, double low, double high)
  double clamp_double@;
  %
  double sum = a + b + c;
  if (sum < low) then
    sum = low;
  endif
  if (sum > high) then
    sum = high;
  endif
  return sum;
end
function judge@(double x, double y)
  double judge@;
  %
  double r = 0;
  if (x != y) then
    r = r + 1;
  endif
  if (x == y) then
    r = r + 2;
  endif
  if (x < y) then
    r = r + 4;
  endif
  if (x >= y) then
    r = r + 8;
  endif
  if (x) then
    r = r + 16;
  endif
  return r;
end
function same@(double x)
  double same@;
  %
  double y = x * 1;
  return y;
end
function double_calls@(int n)
  string double_calls@;
  %
  double z = 0;
  double nan = z / z;
  double nz = z * (0 - 1);
  long big = 3000000000;
  bool yes = true;
  string half = "0.5";
  int i;
  string out = "";
  for (i = 1, 3)
    out += clamp_double@(n * 0.5 * i, i, 3, 10.0, 120.0) + ",";
  endfor
  out += "|" + clamp_double@(nan, 1, 2, 0, 9) + "|" + judge@(nan, 1) + "|" + judge@(nz, 0) + "|" + judge@(1, nz);
  out += "|" + judge@(nan, nan) + "|" + same@(nz) + "|" + clamp_double@(big, big, yes, 0, 10000000000.0);
  out += "|" + judge@(n, half) + "|" + same@(big * big);
  return out;
end
function double_value@(int n)
  double double_value@;
  %
  double z = 0;
  return same@(z * (0 - n));
end
)";

// Text leaves: text and int parameters and locals, the texts only loaded, stored into
// text locals and returned, the ints computing and branching. Called with empty and
// non-ASCII texts, with a text whose variable changes after the call (the text returned
// keeps what it was), into a caller appending to the variable it passed, a text local
// returned as it was declared, and an int returned beside text parameters.
const std::string kTextLeaves = R"(
function pick@(string a, string b, int k)
  string pick@;
  %
  string out = b;
  if (k > 5) then
    out = a;
  endif
  return out;
end
function first@(string a, int k)
  string first@;
  %
  string none;
  if (k > 0) then
    return a;
  endif
  return none;
end
function odd@(string a, int k, string b)
  int odd@;
  %
  string kept = b;
  kept = a;
  k = k * 2 + 1;
  return k;
end
function text_calls@(int n)
  string text_calls@;
  %
  string s = "héllo wörld";
  string empty = "";
  string t = pick@(s, empty, n);
  s = "changed";
  string u = pick@(empty, s, n);
  string acc = "[";
  int i;
  for (i = 1, 3)
    acc += pick@("x" + i, "y", i * 3);
  endfor
  acc += pick@(acc, "z", n);
  acc += first@(s, 0) + "/" + first@(s, 1) + "/" + odd@(s, n, empty) + "/" + pick@(s, empty, 1);
  s += "!";
  return t + "|" + u + "|" + acc + "|" + s + "|" + length(t) + "|" + pick@(n, "b", n);
end
)";

TEST_F(CallPaths, NumberLeafCallsAgreeWithCalls) {
  struct Case {
    const std::string* source;
    const char* function;
    int32_t argument;
    const char* expected;
  };
  const Case cases[] = {
      {&kIntLeaves, "int_calls", 4, "text:5,6,6,|5|9|2|3|589832|-1294705152|294967295|1|2|7|1|6"},
      {&kLongLeaves, "long_calls", 4,
       "text:10,13,18,|9000000000|-9223372036709301612|3618897268|0|0|102|7|33|15|23"},
      {&kLongLeaves, "long_value", 0, "int:0"},
      {&kLongLeaves, "long_value", 5, "long:87"},
      {&kDoubleLeaves, "double_calls", 4,
       "text:10.000000,10.000000,12.000000,|-nan|17.000000|10.000000|25.000000|17.000000|-0.000000|"
       "6000000001.000000|25.000000|9000000000000000000.000000"},
      {&kDoubleLeaves, "double_value", 1, "double:-0"},
      {&kTextLeaves, "text_calls", 9,
       "text:h\xC3\xA9llo w\xC3\xB6rld||[yx2x3[yx2x3/changed/19/|changed!|11|9"},
  };
  for (const Case& c : cases) {
    ASSERT_GE(compile_function(with_twins(*c.source), c.function).package_index, 0) << c.function;
    vm_counters = VmCounters{};
    EXPECT_EQ(show(run(c.function, {int_cell(c.argument)})), c.expected) << c.function;
    expect_layer_ran(vm_counters.leaf_calls, c.function);
    vm_counters = VmCounters{};
    EXPECT_EQ(show(run(std::string(c.function) + "_twin", {int_cell(c.argument)})), c.expected) << c.function;
    EXPECT_EQ(vm_counters.leaf_calls, 0u) << c.function << ": the twins are called with frames";
  }
}

// An int parameter takes the low 32 bits of a long beyond the int range, computed right
// before the call, whether its function is a straight leaf, a number leaf or called
// with a frame.
TEST_F(CallPaths, IntLeavesTakeTheLowBitsOfAComputedLong) {
  const std::string source = R"(
function straight@(int a)
  int straight@;
  %
  return a + 1;
end
function number@(int a)
  int number@;
  %
  int r = a + 1;
  return r;
end
function low_bits@(int n)
  string low_bits@;
  %
  long big = 5000000000;
  return "" + straight@(big + 0) + "|" + number@(big + 0) + "|" + straight@(big * n) + "|" + number@(big * n) +
         "|" + number@(0 - big);
end
)";
  ASSERT_GE(compile_function(with_twins(source), "low_bits").package_index, 0);
  const char* expected = "text:705032705|705032705|-1474836479|-1474836479|-705032703";
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("low_bits", {int_cell(4)})), expected);
  expect_layer_ran(vm_counters.leaf_calls, "an int leaf call");
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("low_bits_twin", {int_cell(4)})), expected);
  EXPECT_EQ(vm_counters.leaf_calls, 0u) << "the twins are called with frames";
}

// Functions of number parameters and locals that are no number leaf: parameters of two
// types, a division, a double constant of the number pool, a local of another type; and
// of texts that are no text leaf: a text joined, two texts compared, a text's length.
// Their calls run with frames, and answer as the handlers do.
const std::string kNoLeaves = R"(
function mixed(long a, double b)
  double mixed;
  double r = 0;
  if (a > 1) then
    r = b;
  endif
  return r;
end
function halves(double a)
  double halves;
  double r = a / 2;
  return r;
end
function scaled(double a)
  double scaled;
  double r = a * 1.5;
  return r;
end
function counted(long a)
  long counted;
  int k = 3;
  if (a > k) then
    a = a - k;
  endif
  return a;
end
function joined(string a, int k)
  string joined;
  string out = a;
  if (k > 0) then
    out = a + "+";
  endif
  return out;
end
function compared(string a, string b)
  string compared;
  string out = b;
  if (a > b) then
    out = a;
  endif
  return out;
end
function measured(string a, int k)
  int measured;
  return length(a) + k;
end
function no_leaves(int n)
  string no_leaves;
  return "" + mixed(n, 2.5) + "|" + halves(n) + "|" + scaled(n) + "|" + counted(n) + "|" + joined("x", n) + "|" +
         compared("b", "a") + "|" + measured("abc", n);
end
)";

TEST_F(CallPaths, CallsOfOtherNumberFunctionsRunWithFrames) {
  ASSERT_GE(compile_function("package others;\n" + kNoLeaves, "no_leaves").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("no_leaves", {int_cell(5)})), "text:2.500000|2.500000|7.500000|2|x+|b|8");
  EXPECT_EQ(vm_counters.leaf_calls, 0u);
}

// A leaf called at the deepest frame the limit allows, and one frame deeper: the error
// is the call's own.
const std::string kDeepLeaf = kBox + kClamp + R"(function deep@(int n)
  int deep@;
  %
  if (n <= 0) then
    return box@(n, 2, 3) + clamp@(n, 1, 5);
  endif
  return deep@(n - 1) + 1;
end
)";

TEST_F(CallPaths, LeafCallsKeepTheCallDepthLimit) {
  ASSERT_GE(compile_function(with_twins(kDeepLeaf), "deep").package_index, 0);
  max_call_depth = 50;
  for (const char* name : {"deep", "deep_twin"}) {
    EXPECT_EQ(show(run(name, {int_cell(48)})), "int:52") << name;
    EXPECT_EQ(error_text(run(name, {int_cell(49)})).value_or("no error"), "Call depth limit exceeded: 50 frames")
        << name;
  }
  max_call_depth = kDefaultMaxCallDepth;
}

// Leaves called inside a TRY of their caller, a callee with a TRY of its own that
// catches, and an error raised after both: the records of each frame stay its own.
const std::string kTries = kBox + kClamp + R"(function tried@(int n)
  int tried@;
  %
  int result = 0;
  try
    throw "inner";
  catch
    result = n * 2;
  endtry
  return result;
end
function guarded@(int n)
  string guarded@;
  %
  string out = "";
  try
    out = "" + box@(n, 2, 1) + "/" + tried@(n) + "/" + box@(n, 3, 0);
    throw "after " + box@(n, n, n);
  catch
    out = out + "/" + last_error + "/" + box@(n, 1, 1) + "/" + tried@(n + 1) + "/" + clamp@(n, 1, 3);
  endtry
  return out;
end
)";

TEST_F(CallPaths, LeafCallsAndTriesOfCallerAndCallee) {
  ASSERT_GE(compile_function(with_twins(kTries), "guarded").package_index, 0);
  vm_counters = VmCounters{};
  for (const std::string name : {"guarded", "guarded_twin"}) {
    std::string shown = show(run(name, {int_cell(5)}));
    const size_t position = shown.find("(pc:");  // where the twins differ
    if (position != std::string::npos) shown.erase(position, shown.find(")\n", position) + 2 - position);
    EXPECT_EQ(shown, "text:11/10/15/ERROR - Exception: Thrown in: " + name + ":after 30\n/6/12/3");
  }
  expect_layer_ran(vm_counters.leaf_calls, "a leaf call");
}

// A function with locals of every number kind and a text, declared plainly and with a
// value, called with
// arguments of its parameters' classes, then with arguments to convert (the frame is
// then opened and every local declared by the instructions one by one), and after a
// function whose locals held documents in the same slots. Recursion, with the locals
// of each level its own.
const std::string kLocals = R"(package locals;
function mixed(int a, long b, double c)
  string mixed;
  int count = a;
  long big;
  double part = c / 2;
  bool seen;
  date day;
  time at;
  string note = "n";
  int after = 7;
  if (a > 2) then
    seen = true;
  endif
  big = b + count;
  return "" + count + "/" + big + "/" + part + "/" + string(seen) + "/" + string(day) + "/" + string(at) + "/" + note + "/" + after;
end
function documents(int a)
  int documents;
  xml d1 = "<a/>";
  json d2;
  xml d3 = "<b/>";
  json d4;
  return a;
end
function levels(int n)
  string levels;
  int mine = n * 10;
  long more;
  if (n > 0) then
    more = mine + 1;
    return levels(n - 1) + "," + mine + ":" + more;
  endif
  return "" + mine + ":" + more;
end
function named(string who, int n)
  string named;
  string out = who + n;
  if (n > 1) then
    out = named(who, n - 1) + "," + out;
  endif
  return out;
end
function plain(int n)
  string plain;
  long five = 5;
  string first = levels(3);
  string names = named("x", 3);
  names += ";";
  return mixed(n, five, 1.5) + "|" + mixed(n + 1, five + 1, 2.5) + "|" + levels(3) + "|" + first + "|" + names;
end
function converted(int n)
  string converted;
  return mixed(2.5, "7", n) + "|" + named(3, "2");
end
function after_documents(int n)
  string after_documents;
  long five = 5;
  string first = levels(3);
  return documents(n) + "|" + mixed(n, five, 1.5) + "|" + levels(3) + "|" + first;
end
)";

TEST_F(CallPaths, LocalsDeclaredWithTheCallAgreeWithTheInstructions) {
  ASSERT_GE(compile_function(kLocals, "plain").package_index, 0);
  const std::string mixed = "4/9/0.750000/T/01.01.1970/00:00:00/n/7";
  const std::string levels = "0:0,10:11,20:21,30:31";
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("plain", {int_cell(4)})),
            "text:" + mixed + "|5/11/1.250000/T/01.01.1970/00:00:00/n/7|" + levels + "|" + levels + "|x1,x2,x3;");
  // The first levels(3) grows the locals by the instructions (a call's step opens a
  // frame only on slots that exist); then mixed twice (count, big, part, seen, day, at,
  // the text note and after), levels four times (mine and more) and named three times
  // (the text out).
  expect_layer_ran(vm_counters.locals_declared_by_calls, "a call declaring its locals");
  if (vm_layers() == VmLayers::kAll) {
    EXPECT_EQ(vm_counters.locals_declared_by_calls, 2u * 8u + 4u * 2u + 3u);
  }
  // The texts mixed and levels give back moved to their callers by the return steps.
  expect_layer_ran(vm_counters.texts_returned, "a text returned by a step");
  vm_counters = VmCounters{};
  // A number for a text parameter and a text for a number one: each converted by its LDPARX.
  EXPECT_EQ(show(run("converted", {int_cell(4)})), "text:2/9/2.000000/F/01.01.1970/00:00:00/n/7|31,32");
  EXPECT_EQ(vm_counters.locals_declared_by_calls, 0u);  // every local declared by its instructions
  expect_layer_ran(vm_counters.text_locals_declared, "a text local declared by its step");  // note in mixed
  EXPECT_EQ(show(run("after_documents", {int_cell(4)})), "text:4|" + mixed + "|" + levels + "|" + levels);
}

// Parameters of each number type given numbers of every class: ints (negative too),
// longs beyond the int range, doubles with fractions, beyond the long range and
// negative, a bool. The calls convert them by LDPARX's kernel, in the call's step (the
// plain functions) or in LDPARX's step (the "_step" twins, whose first parameter is a
// document the handlers take); a text for a number and a number for a text stay with the
// handler.
std::string conversion_source() {
  std::string source = "package conversions;\n";
  std::string plain_calls;
  std::string step_calls;
  for (const std::string type : {"int", "long", "double", "bool", "date"}) {
    for (const std::string twin : {"", "_step"}) {
      const std::string name = "take_" + type + twin;
      std::string parameters = twin.empty() ? "" : "json doc, ";
      std::string shown = "string(p1)";
      for (const char* p : {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"}) {
        parameters += type + " " + p + (p[1] == '8' ? "" : ", ");
        if (p[1] != '1') shown += std::string(" + \",\" + string(") + p + ")";
      }
      source += "function " + name + "(" + parameters + ")\n  string " + name + ";\n  long sum = 0;\n  return " +
                shown + ";\nend\n";
    }
    const std::string arguments = "(n, 0 - n, big, low, frac, neg, yes, huge)";
    plain_calls += " + \"|\" + take_" + type + arguments;
    step_calls += " + \"|\" + take_" + type + "_step(doc, " + arguments.substr(1);
  }
  const std::string locals =
      "  json doc;\n  long big = 3000000000;\n  long low = 0 - 5000000001;\n  double frac = 2.75;\n"
      "  double neg = 0 - 7.5;\n  bool yes = true;\n  double huge = 1.0 * big * big * big;\n";
  source += "function table(int n)\n  string table;\n" + locals + "  return \"\"" + plain_calls + ";\nend\n";
  source += "function table_step(int n)\n  string table_step;\n" + locals + "  return \"\"" + step_calls + ";\nend\n";
  source += "function mixed_kinds(int n)\n  string mixed_kinds;\n  return take_long(n, \"12\", 2.5, n, n, n, n, n) + "
            "\"|\" + take_double(n, n, n, n, n, n, n, \"1.5\");\nend\n";
  return source;
}

TEST_F(CallPaths, NumberArgumentsConvertedForTheirParametersAsTheHandlersDo) {
  ASSERT_GE(compile_function(conversion_source(), "table").package_index, 0);
  // The arguments: n, -n, 3000000000, -5000000001, 2.75, -7.5, true, 2.7e28.
  const std::string expected =
      "text:|4,-4,-1294967296,-705032705,2,-7,1,0|4,-4,3000000000,-5000000001,2,-7,1,-9223372036854775808"
      "|4.000000,-4.000000,3000000000.000000,-5000000001.000000,2.750000,-7.500000,1.000000,"
      "27000000000000001733153521664.000000|T,T,T,T,T,T,T,F"
      "|01.01.1970,31.12.1969,24.01.2065,23.07.1811,01.01.1970,31.12.1969,01.01.1970,01.01.1970";
  for (const char* name : {"table", "table_step"}) {
    vm_counters = VmCounters{};
    EXPECT_EQ(show(run(name, {int_cell(4)})), expected) << name;
    expect_layer_ran(vm_counters.parameters_converted, name);
  }
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("mixed_kinds", {int_cell(4)})),
            "text:4,12,2,4,4,4,4,4|4.000000,4.000000,4.000000,4.000000,4.000000,4.000000,4.000000,1.500000");
  expect_layer_ran(vm_counters.parameters_converted, "a call with texts among its numbers");
}

// Non-leaf recursion over a long and over a double with a local, each compared with int
// constants (which the compiler converts for the long or double operand) and computed
// with them; called with an int for the long parameter, with doubles and with a long for
// the double one, and with longs beyond the int range, whose sums wrap.
TEST_F(CallPaths, RecursionOverLongsAndDoublesAgreesWithTheHandlers) {
  const std::string source = R"(package recursion;
function fib_long(long n)
  long fib_long;
  if (n < 2) then
    return n;
  endif
  return fib_long(n - 1) + fib_long(n - 2);
end
function halves(double x)
  double halves;
  double half = x / 2;
  if (x < 1) then
    return x;
  endif
  return half + halves(half - 1);
end
function thirds(double x, int depth)
  double thirds;
  if (depth == 0) then
    return x;
  endif
  return x + thirds(x * 0.75, depth - 1) - x * 1.5;
end
function step_long(long n)
  long step_long;
  if (n >= 5) then
    return n + 1;
  endif
  return step_long(n + 2) - 1;
end
function recursion(int n)
  string recursion;
  long big = 9223372036854775807;
  double tiny = 0.5 * (0 - 1) * 0;
  return string(fib_long(n)) + "|" + string(halves(n * 10.0)) + "|" + string(halves(big)) + "|" +
         string(halves(tiny)) + "|" + string(step_long(big)) + "|" + string(step_long(0 - n)) + "|" +
         string(thirds(n, 3)) + "|" + string(thirds(tiny, 2));
end
)";
  ASSERT_GE(compile_function(source, "recursion").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("recursion", {int_cell(15)})),
            "text:610|144.000000|9223372036854775808.000000|-0.000000|-9223372036854775808|-4|-11.015625|0.000000");
  expect_layer_ran(vm_counters.constants_converted, "an int constant compared as a long or double");
  expect_layer_ran(vm_counters.parameters_converted, "an int argument for a long parameter");
  expect_layer_ran(vm_counters.wide_expressions, "a local and a pool number computed into a double");
}

}  // namespace
