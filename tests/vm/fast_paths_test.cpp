// The interpreter loop's fast paths and combined runs give the same results as the
// single instructions: plain numbers, mixed kinds, values that are not numbers, and
// jumps into the middle of a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/instruction_set.h"
#include "tests/vm/vm_test_support.h"
#include "vm/dispatch_entries.h"
#include "vm/runtime_state.h"

namespace {

// A call of a function of a source run beside its twin (see planned_source and
// twin_source below): the function's name and its arguments.
struct TwinCall {
  std::string name;
  std::vector<vstack> arguments;
};

// Loops building texts, one chosen by `kind` (see expect_text_builds).
constexpr const char* kTextBuilds = R"(package text_builds;
function build(int kind, int n)
  string build;
  array string names = {"x", "", "öl", "Yz"};
  string s = "";
  string t = "";
  string u = "aé";
  long total = 0;
  int i;
  string err = "";
  string size;
  try
    if (kind == 0) then
      for (i = 1, n)
        s = s + u + "-";
        total += length(s) * 1000 + bytes(s);
      endfor
    endif
    if (kind == 1) then
      for (i = 1, n)
        s += names[mod(i - 1, 4) + 1] + ",";
        t = "<" + s;
        total += length(t);
      endfor
    endif
    if (kind == 2) then
      for (i = 1, n)
        s = s + "ä";
        t = t + s;
        names[2] = names[2] + "é";
        total += mod(length(s), 3 - i);
      endfor
    endif
    if (kind == 3) then
      for (i = 1, n)
        s = s + names[i];
        t = s + "|";
        names[i] = t + names[i];
        total += length(names[i + 2]);
      endfor
    endif
    if (kind == 4) then
      for (i = 1, n)
        s = s + "" + names[2];
        t = "" + t;
        total += length(s) + length(t) + 1;
      endfor
    endif
    if (kind == 5) then
      while (length(s) < n)
        s = s + "é" + s;
      endwhile
      s = s + "|" + (length(s) + "");
    endif
    if (kind == 7) then
      for (i = 1, n)
        s = s + (mod(i, 3) == 0 ? "ä" : names[i]) + ",";
        t = (i > 2 ? t : u) + (i < 3 ? "" : s);
      endfor
    endif
    if (kind == 6) then
      s = "a" * (268435456 - 5);
      for (i = 1, n)
        s += "é";
        total += 1;
      endfor
    endif
  catch
    err = last_error;
  endtry
  size = length(s) + ":";
  if (kind == 6) then
    s = right(s, 3);
  endif
  return size + s + ":" + t + ":" + names[1] + names[2] + ":" + total + ":" + err;
end
)";

class FastPaths : public VmTest {
 protected:
  // The program kTextBuilds: function build(kind, n) answers each case's text, and its
  // loop ran as a plan (or, for a case that stops, a turn of the plan stopped).
  struct TextBuild {
    int kind;
    int n;
    std::string expected;
    bool stops;
  };
  void expect_text_builds(const std::vector<TextBuild>& cases) {
    ASSERT_GE(compile_function(kTextBuilds, "build").package_index, 0);
    for (const TextBuild& each : cases) {
      vm_counters = VmCounters{};
      std::string shown = show(run("build", {int_cell(each.kind), int_cell(each.n)}));
      if (const size_t at = shown.find("(pc:"); at != std::string::npos) shown.erase(at);
      EXPECT_EQ(shown, each.expected) << each.kind;
      if (each.stops)
        expect_layer_ran(vm_counters.plans_stopped, "a stopped plan");
      else
        expect_layer_ran(vm_counters.plans_run, "a plan");
    }
  }

  // Compiles `planned` (which holds function `first`) and then `twin`, runs every call
  // on both and expects the same answers, leaving out an error's code address (the end
  // of the text), which differs in the twin; gives the planned source's answers.
  std::vector<std::string> twin_answers(const std::string& planned, const std::string& twin,
                                        const std::string& first, const std::vector<TwinCall>& calls) {
    const auto answer = [&](const TwinCall& call, const std::string& name) {
      std::string text = show(run(name, call.arguments));
      if (const size_t at = text.find("(pc:"); at != std::string::npos) text.erase(at);
      return text;
    };
    std::vector<std::string> results;
    EXPECT_GE(compile_function(planned, first).package_index, 0);
    vm_counters = VmCounters{};
    for (const TwinCall& call : calls) results.push_back(answer(call, call.name));
    planned_counters = vm_counters;
    expect_layer_ran(planned_counters.plans_run + planned_counters.plans_stopped, "a plan");
    EXPECT_GE(compile_function(twin, first + "_twin").package_index, 0);
    for (size_t k = 0; k < calls.size(); ++k) {
      const VmLayers setting = vm_layers();
      vm_layers() = VmLayers::kHandlersOnly;
      const std::string twin_answer = answer(calls[k], calls[k].name + "_twin");
      vm_layers() = setting;
      EXPECT_EQ(twin_answer, results[k]) << k;
    }
    return results;
  }
  // Runs a twin with the handlers only, so that its answer is the handlers'.
  std::string run_twin(const std::string& name, const std::vector<vstack>& args) {
    const VmLayers setting = vm_layers();
    vm_layers() = VmLayers::kHandlersOnly;
    vm_counters = VmCounters{};
    std::string shown = show(run(name, args));
    EXPECT_EQ(vm_counters.plans_run + vm_counters.plans_stopped + vm_counters.leaf_calls, 0u) << name;
    vm_layers() = setting;
    return shown;
  }
  VmCounters planned_counters;  // what the layers did in the planned calls of twin_answers
};

int16_t word(mnemoinic m, int operands) { return codeWord(opcodeNumber(m), operands); }

TEST(DispatchEntries, MarksRunsOnlyWhereTheWholeShapeFits) {
  using M = mnemoinic;
  const std::vector<int16_t> code = {
      word(M::LDVARL, 1), 0, word(M::LDINT, 1), 5, word(M::SKP_LEQ, 0), word(M::JMP, 1), 15,  // 0
      word(M::LDVARL, 1), 1, word(M::LDNUM, 1), 0, word(M::CMP_LE, 0), word(M::SKP_One, 0),  // 7
      word(M::JMP, 1), 15,                                                                     // 13
      word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::ADD_LL, 0), word(M::STOREL, 1), 2, // 15
      word(M::LDVARL, 1), 0, word(M::MUL_IF, 0), word(M::STOREL, 1), 0,                        // 22
      word(M::LDINT, 1), 1, word(M::LDINT, 1), 2, word(M::SUB_II, 0),                          // 27
      -4, word(M::LDVARL, 1), 0, word(M::LDVARL, 1)};                                          // 32
  const std::vector<uint16_t> entries = decode_dispatch_entries(code.data(), static_cast<int32_t>(code.size()));
  ASSERT_EQ(entries.size(), code.size());
  EXPECT_EQ(entries[0], kEntryCondSkip);
  EXPECT_EQ(entries[2], opcodeNumber(M::LDINT));  // a run may not start at its second load
  EXPECT_EQ(entries[7], kEntryCondTest);
  EXPECT_EQ(entries[15], kEntryExprStore);
  EXPECT_EQ(entries[17], kEntryUpdate);
  EXPECT_EQ(entries[22], kEntryUpdate);
  EXPECT_EQ(entries[27], kEntryExpr);
  EXPECT_EQ(entries[32], kEntryGeneral);                  // negative word
  EXPECT_EQ(entries[33], opcodeNumber(M::LDVARL));        // run cut off by the end
  EXPECT_EQ(entries[35], opcodeNumber(M::LDVARL));

  const std::vector<int16_t> local_and_int = {word(M::LDVARL, 1), 0, word(M::LDINT, 1), 2, word(M::CMP_LE, 0),
                                              word(M::SKP_One, 0), word(M::JMP, 1), 8,
                                              word(M::LDVARL, 1), 0, word(M::LDINT, 1), 1, word(M::SUB_II, 0)};
  const std::vector<uint16_t> local_and_int_entries =
      decode_dispatch_entries(local_and_int.data(), static_cast<int32_t>(local_and_int.size()));
  EXPECT_EQ(local_and_int_entries[0], kEntryCondTest);
  EXPECT_EQ(local_and_int_entries[8], kEntryExpr);

  // An int constant converted for a long or double operand (LDINT c, I2L|I2F) after a
  // load: compared into a jump by CMP_cc and a truth skip, or by SKP_cc.
  const std::vector<int16_t> converted = {word(M::LDVARL, 1), 0, word(M::LDINT, 1), 2, word(M::I2L, 0),
                                          word(M::CMP_LE, 0), word(M::SKP_One, 0), word(M::JMP, 1), 9,
                                          word(M::LDVARL, 1), 0, word(M::LDINT, 1), 2, word(M::I2F, 0),
                                          word(M::SKP_GE, 0), word(M::JMP, 1), 25,
                                          word(M::LDVARL, 1), 0, word(M::LDINT, 1), 2, word(M::L2F, 0),
                                          word(M::SKP_GE, 0), word(M::JMP, 1), 25};
  const std::vector<uint16_t> converted_entries =
      decode_dispatch_entries(converted.data(), static_cast<int32_t>(converted.size()));
  EXPECT_EQ(converted_entries[0], kEntryCondTestConverted);
  EXPECT_EQ(converted_entries[9], kEntryCondSkipConverted);
  EXPECT_EQ(converted_entries[17], opcodeNumber(M::LDVARL));  // L2F of an int is no constant's conversion

  // Two loads compared without a test after them: the truth is pushed (x == 0 || y == 0).
  const std::vector<int16_t> compares = {word(M::LDVARL, 1), 0, word(M::LDINT, 1), 0, word(M::CMP_EQ, 0),
                                         word(M::LDVARL, 1), 1, word(M::LDNUM, 1), 0, word(M::CMP_GE, 0),
                                         word(M::OR, 0)};
  const std::vector<uint16_t> compare_entries =
      decode_dispatch_entries(compares.data(), static_cast<int32_t>(compares.size()));
  EXPECT_EQ(compare_entries[0], kEntryCompareLoads);
  EXPECT_EQ(compare_entries[5], kEntryCompareLoads);
  EXPECT_EQ(compare_entries[10], opcodeNumber(M::OR));

  // A local given another local's value.
  const std::vector<int16_t> copy = {word(M::LDVARL, 1), 1, word(M::STOREL, 1), 3, word(M::LDVARL, 1), 3,
                                     word(M::STOREL, 2), 0, 1};
  const std::vector<uint16_t> copy_entries = decode_dispatch_entries(copy.data(), static_cast<int32_t>(copy.size()));
  EXPECT_EQ(copy_entries[0], kEntryCopyLocal);
  EXPECT_EQ(copy_entries[4], opcodeNumber(M::LDVARL));  // a STOREL of two operands is not the run's

  const std::vector<int16_t> after_call = {word(M::CALL, 2), 0, 1, word(M::ADD_LI, 0), word(M::STOREL, 1), 1};
  EXPECT_EQ(decode_dispatch_entries(after_call.data(), static_cast<int32_t>(after_call.size()))[3],
            kEntryArithmeticStore);

  const std::vector<int16_t> accumulate = {word(M::LDVARL, 1), 1, word(M::LDVARL, 1), 0, word(M::LDNUM, 1), 0,
                                           word(M::MUL_IF, 0), word(M::ADD_FF, 0), word(M::STOREL, 1), 1};
  EXPECT_EQ(decode_dispatch_entries(accumulate.data(), static_cast<int32_t>(accumulate.size()))[0],
            kEntryAccumulate);

  const std::vector<int16_t> mod_and_dates = {word(M::LDVARL, 1), 0, word(M::LDINT, 1), 7, word(M::MOD, 0),  // 0
                                              word(M::POP, 1), 1, word(M::DATED, 0), word(M::PUSH, 1), 1,    // 5
                                              word(M::DATED, 0), word(M::SUB_LL, 0),                         // 10
                                              word(M::POP, 1), 2, word(M::DATED, 0), word(M::PUSH, 1), 2,    // 12
                                              word(M::DATED, 0), word(M::SUB_LL, 0)};
  const std::vector<uint16_t> mod_and_dates_entries =
      decode_dispatch_entries(mod_and_dates.data(), static_cast<int32_t>(mod_and_dates.size()));
  EXPECT_EQ(mod_and_dates_entries[0], kEntryModLocalInt);
  EXPECT_EQ(mod_and_dates_entries[5], kEntryDateDifference);
  EXPECT_EQ(mod_and_dates_entries[12], opcodeNumber(M::POP));  // two cells: not a date difference

  // head: i <= n or leave to 15; body: i = i + 1; back to the head.
  std::vector<int16_t> loop = {word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::SKP_LEQ, 0),
                               word(M::JMP, 1), 15, word(M::LDVARL, 1), 0, word(M::ADDC, 1), 1,
                               word(M::STOREL, 1), 0, word(M::JMP, 1), 0};
  EXPECT_EQ(decode_dispatch_entries(loop.data(), static_cast<int32_t>(loop.size()))[0], kEntryLoop);
  EXPECT_EQ(loop_head_entry(loop.data(), static_cast<int32_t>(loop.size()), 0), kEntryCondSkip);  // without its plan
  loop[6] = 3;  // an exit elsewhere than after the jump back: not a simple loop
  EXPECT_EQ(decode_dispatch_entries(loop.data(), static_cast<int32_t>(loop.size()))[0], kEntryCondSkip);

  // head: i < n or leave to 34; body: j = 0, an inner loop (head at 11: j < i or leave to
  // 26; j = j + 1; back to 11), i = i + 1; back to the head.
  std::vector<int16_t> nested = {
      word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::SKP_LE, 0), word(M::JMP, 1), 34,  // 0
      word(M::LDINT, 1), 0, word(M::STOREL, 1), 2,                                            // 7
      word(M::LDVARL, 1), 2, word(M::LDVARL, 1), 0, word(M::SKP_LE, 0), word(M::JMP, 1), 26,  // 11
      word(M::LDVARL, 1), 2, word(M::ADDC, 1), 1, word(M::STOREL, 1), 2, word(M::JMP, 1), 11, // 18
      word(M::LDVARL, 1), 0, word(M::ADDC, 1), 1, word(M::STOREL, 1), 0, word(M::JMP, 1), 0}; // 26
  const auto nested_entries = [&] {
    return decode_dispatch_entries(nested.data(), static_cast<int32_t>(nested.size()));
  };
  EXPECT_EQ(nested_entries()[0], kEntryLoop);
  EXPECT_EQ(nested_entries()[11], kEntryLoop);
  nested[25] = 13;  // back into the middle of the inner head, where a value waits: no plan
  EXPECT_EQ(nested_entries()[0], kEntryCondSkip);

  // j <= n - i or leave; if (names[j] > names[j + 1]) ...: a load tested against two
  // computed, and a compare of the two top cells deciding a jump.
  const std::vector<int16_t> tests = {
      word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::LDVARL, 1), 2, word(M::SUB_II, 0),  // 0
      word(M::SKP_LEQ, 0), word(M::JMP, 1), 18,                                                 // 7
      word(M::LDVARL, 1), 0, word(M::LDARRVAL, 1), 3, word(M::CMP_GE, 0), word(M::SKP_One, 0),  // 10
      word(M::JMP, 1), 18, word(M::CMP_GE, 0), word(M::SKP_One, 0), word(M::JMP, 1)};           // 16
  const std::vector<uint16_t> test_entries = decode_dispatch_entries(tests.data(), static_cast<int32_t>(tests.size()));
  EXPECT_EQ(test_entries[0], kEntryCondSkipExpr);
  EXPECT_EQ(test_entries[2], kEntryExpr);
  EXPECT_EQ(test_entries[10], kEntryLoadElementLocal);
  EXPECT_EQ(test_entries[14], kEntryCompareJump);
  EXPECT_EQ(test_entries[18], opcodeNumber(M::CMP_GE));  // its jump's operand lies past the end

  // repeat i = i + 1 until i >= n: the closing test jumps back to the body's start.
  const std::vector<int16_t> repeat = {word(M::LDVARL, 1), 0, word(M::ADDC, 1), 1, word(M::STOREL, 1), 0,
                                       word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::CMP_GEQ, 0),
                                       word(M::SKP_One, 0), word(M::JMP, 1), 0};
  EXPECT_EQ(decode_dispatch_entries(repeat.data(), static_cast<int32_t>(repeat.size()))[0], kEntryLoop);
}

// Calls whose callee takes every argument as a number or a text right after its ENTER
// (a leaf call when the callee then only computes with its number parameters and
// returns), and a local returned at once.
TEST(DispatchEntries, MarksNumberCallsAndReturnedLocals) {
  using M = mnemoinic;
  std::vector<int16_t> code = {
      word(M::CALL, 2), 5, 2, word(M::RETURN, 0), 0,                                       // 0
      word(M::ENTER, 2), 0, 2, word(M::DECL, 2), 0, 1, word(M::LDPARX, 1), 0,              // 5
      word(M::DECL, 2), 1, 5, word(M::LDPARX, 1), 1, word(M::LDVARL, 1), 1, word(M::RETURN, 1), 1};  // 13
  const auto entries = [&] { return decode_dispatch_entries(code.data(), static_cast<int32_t>(code.size())); };
  EXPECT_EQ(entries()[0], kEntryLeafCall);
  EXPECT_EQ(entries()[18], kEntryReturnLocal);
  code[2] = 3;  // more arguments than number parameters
  EXPECT_EQ(entries()[0], opcodeNumber(M::CALL));
  code[2] = 2;
  code[15] = 3;  // a text parameter beside an int, returned: a text leaf
  EXPECT_EQ(entries()[0], kEntryTextLeafCall);
  code[10] = 5;  // beside a double: a plain call, not a leaf
  EXPECT_EQ(entries()[0], kEntryPlainCall2);
  code[10] = 1;
  code[15] = 6;  // a date parameter: its arithmetic is the handlers'
  EXPECT_EQ(entries()[0], kEntryPlainCall2);
  code[15] = 11;  // a JSON parameter
  EXPECT_EQ(entries()[0], opcodeNumber(M::CALL));
  code[15] = 5;
  code[7] = 3;  // a parameter more than the arguments
  EXPECT_EQ(entries()[0], kEntryPlainCall2);
  code[7] = 2;
  code[17] = 0;  // LDPARX of another parameter than the DECL's
  EXPECT_EQ(entries()[0], opcodeNumber(M::CALL));
  code[17] = 1;
  code[21] = 0;  // RETURN without a value
  EXPECT_EQ(entries()[18], opcodeNumber(M::LDVARL));
  EXPECT_EQ(entries()[0], kEntryPlainCall2);
}

// Leaf bodies after the callee's two int parameters: loads of parameters and int
// constants and the ADD, SUB and MUL forms, one value left for RETURN 1 (a store into a
// parameter makes an int leaf of it).
TEST(DispatchEntries, MarksLeafCallsOnlyForStraightArithmetic) {
  using M = mnemoinic;
  struct LeafCase {
    std::vector<int16_t> body;
    uint16_t entry;
  };
  const LeafCase cases[] = {
      {{word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::MUL_II, 0), word(M::LDINT, 1), 3,
        word(M::SUB_IL, 0), word(M::RETURN, 1), 1},
       kEntryLeafCall},
      {{word(M::LDVARL, 1), 2, word(M::RETURN, 1), 1}, kEntryPlainCall2},  // a local past the parameters
      {{word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::RETURN, 1), 1}, kEntryPlainCall2},  // two values left
      {{word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::DIV_II, 0), word(M::RETURN, 1), 1}, kEntryPlainCall2},
      {{word(M::LDVARL, 1), 0, word(M::ADDC, 1), 1, word(M::RETURN, 1), 1}, kEntryPlainCall2},
      {{word(M::LDVARL, 1), 0, word(M::LDNUM, 1), 0, word(M::ADD_IF, 0), word(M::RETURN, 1), 1}, kEntryPlainCall2},
      {{word(M::LDVARL, 1), 0, word(M::RETURN, 0)}, kEntryPlainCall2},
      {{word(M::LDVARL, 1), 0, word(M::STOREL, 1), 1, word(M::LDVARL, 1), 1, word(M::RETURN, 1), 1},
       kEntryIntLeafCall},
  };
  // n loads of parameter 0 summed: 2n instructions with the RETURN, n values at once.
  const auto sum_of = [](int n) {
    std::vector<int16_t> body;
    for (int i = 0; i < n; ++i) body.insert(body.end(), {word(M::LDVARL, 1), 0});
    for (int i = 1; i < n; ++i) body.push_back(word(M::ADD_II, 0));
    body.insert(body.end(), {word(M::RETURN, 1), 1});
    return body;
  };
  std::vector<LeafCase> all(std::begin(cases), std::end(cases));
  all.push_back({sum_of(8), kEntryLeafCall});
  all.push_back({sum_of(9), kEntryPlainCall2});  // too many values at once
  for (const LeafCase& c : all) {
    std::vector<int16_t> code = {word(M::CALL, 2), 5, 2, word(M::RETURN, 0), 0,
                                 word(M::ENTER, 2), 0, 2, word(M::DECL, 2), 0, 1, word(M::LDPARX, 1), 0,
                                 word(M::DECL, 2), 1, 1, word(M::LDPARX, 1), 1};
    code.insert(code.end(), c.body.begin(), c.body.end());
    EXPECT_EQ(decode_dispatch_entries(code.data(), static_cast<int32_t>(code.size()))[0], c.entry)
        << "body of " << c.body.size() << " words starting " << c.body[0] << ", " << c.body[1];
  }
}

// Int leaves: int parameters, int locals after them and a body that branches forward.
// The callee below is sum = a + b; if (sum < 10) sum = 10; return sum (words 23 on);
// each case changes one word.
TEST(DispatchEntries, MarksIntLeavesWithLocalsAndForwardBranches) {
  using M = mnemoinic;
  const std::vector<int16_t> clamp = {
      word(M::CALL, 2), 5, 2, word(M::RETURN, 0), 0,                                        // 0
      word(M::ENTER, 2), 0, 2, word(M::DECL, 2), 0, 1, word(M::LDPARX, 1), 0,               // 5
      word(M::DECL, 2), 1, 1, word(M::LDPARX, 1), 1, word(M::DECL, 2), 2, 1, word(M::STOZL, 1), 2,  // 13
      word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::ADD_II, 0), word(M::STOREL, 1), 2,      // 23
      word(M::LDVARL, 1), 2, word(M::LDINT, 1), 10, word(M::CMP_LE, 0), word(M::SKP_One, 0),        // 30
      word(M::JMP, 1), 42, word(M::LDINT, 1), 10, word(M::STOREL, 1), 2,                            // 36
      word(M::LDVARL, 1), 2, word(M::RETURN, 1), 1, word(M::RETURN, 0)};                            // 42
  struct Change {
    size_t at;
    int16_t word;
    uint16_t entry;
    const char* what;
  };
  const Change changes[] = {
      {0, word(M::CALL, 2), kEntryIntLeafCall, "as it is"},
      {20, 2, kEntryPlainCall2, "a long local"},
      {10, 5, kEntryPlainCall2, "a double parameter"},
      {37, 30, kEntryPlainCall2, "a jump back"},
      {37, 43, kEntryPlainCall2, "a jump into an instruction's operand"},
      {37, 47, kEntryPlainCall2, "a jump past the body"},
      {35, word(M::ADD_II, 0), kEntryPlainCall2, "a compare's truth left as a value"},
      {35, word(M::SKP_Zero, 0), kEntryIntLeafCall, "the other skip"},
      {34, word(M::ADD_II, 0), kEntryIntLeafCall, "a skip on a computed int"},
      {40, word(M::LDINT, 1), kEntryPlainCall2, "a value more on one way to the RETURN than on the other"},
      {34, word(M::SKP_LE, 0), kEntryPlainCall2, "a skip of two values"},
      {45, word(M::RETURN, 0), kEntryPlainCall2, "RETURN without a value"},
      {41, 7, kEntryPlainCall2, "a store past the locals"},
      {32, word(M::LDVARL, 1), kEntryPlainCall2, "LDVARL 10 of no slot"},
  };
  for (const Change& change : changes) {
    std::vector<int16_t> code = clamp;
    code[change.at] = change.word;
    EXPECT_EQ(decode_dispatch_entries(code.data(), static_cast<int32_t>(code.size()))[0], change.entry)
        << change.what;
  }
  // A RETURN 1 inside the if, the body going on after it; and loads before the call.
  std::vector<int16_t> code = clamp;
  code[40] = word(M::RETURN, 1);
  code[41] = 1;
  EXPECT_EQ(decode_dispatch_entries(code.data(), static_cast<int32_t>(code.size()))[0], kEntryIntLeafCall);
  code = {word(M::LDINT, 1), 4, word(M::LDINT, 1), 5};
  code.insert(code.end(), clamp.begin(), clamp.end());
  for (size_t at = 4; at < code.size(); ++at)
    if (opcodeOf(code[at]) == opcodeNumber(M::JMP) && at == 4 + 36) code[at + 1] += 4;  // the code moved by 4
  code[5] += 4;  // the CALL's entry
  const auto entries = decode_dispatch_entries(code.data(), static_cast<int32_t>(code.size()));
  EXPECT_EQ(entries[0], kEntryIntLeafCallOfLoads);
  EXPECT_EQ(entries[4], kEntryIntLeafCall);
}

// Text leaves: the callee below is pick(string a, string b, int k): out = b; if (k > 5)
// out = a; return out (words 28 on); each case changes one word. A text is only loaded,
// stored into a text local and returned.
TEST(DispatchEntries, MarksTextLeavesWhoseTextsAreOnlyMovedAndReturned) {
  using M = mnemoinic;
  const std::vector<int16_t> pick = {
      word(M::CALL, 2), 5, 3, word(M::RETURN, 0), 0,                                          // 0
      word(M::ENTER, 2), 0, 3, word(M::DECL, 2), 0, 3, word(M::LDPARX, 1), 0,                 // 5
      word(M::DECL, 2), 1, 3, word(M::LDPARX, 1), 1, word(M::DECL, 2), 2, 1, word(M::LDPARX, 1), 2,  // 13
      word(M::DECL, 2), 3, 3, word(M::STOZL, 1), 3,                                           // 23
      word(M::LDVARL, 1), 1, word(M::STOREL, 1), 3, word(M::LDVARL, 1), 2, word(M::LDINT, 1), 5,    // 28
      word(M::CMP_GE, 0), word(M::SKP_One, 0), word(M::JMP, 1), 44, word(M::LDVARL, 1), 0,          // 36
      word(M::STOREL, 1), 3, word(M::LDVARL, 1), 3, word(M::RETURN, 1), 1, word(M::RETURN, 0)};     // 42
  struct Change {
    size_t at;
    int16_t word;
    uint16_t entry;
    const char* what;
  };
  const Change changes[] = {
      {0, word(M::CALL, 2), kEntryTextLeafCall, "as it is"},
      {33, 0, kEntryPlainCall3, "a text compared"},
      {20, 3, kEntryPlainCall3, "a text compared: k declared a text"},
      {25, 1, kEntryPlainCall3, "a text stored into an int local"},
      {25, 2, kEntryPlainCall3, "a long local"},
      {15, 5, kEntryPlainCall3, "a double parameter"},
      {45, 2, kEntryTextLeafCall, "the int returned"},
      {41, 1, kEntryTextLeafCall, "a text stored into a text parameter"},
      {41, 2, kEntryPlainCall3, "a text stored into an int parameter"},
      {29, 2, kEntryPlainCall3, "an int stored into a text local"},
  };
  for (const Change& change : changes) {
    std::vector<int16_t> code = pick;
    code[change.at] = change.word;
    EXPECT_EQ(decode_dispatch_entries(code.data(), static_cast<int32_t>(code.size()))[0], change.entry)
        << change.what;
  }
}

// Long and double leaves: the callee below is sum = a + b; if (sum < 10) sum = 10;
// return sum over longs (words 23 on), the constant converted before the compare; each
// case changes some words. The forms must take the kinds the values have: the leaf's
// type, or int for a constant until I2L or I2F.
TEST(DispatchEntries, MarksLongAndDoubleLeavesByTheKindsOfTheirValues) {
  using M = mnemoinic;
  const std::vector<int16_t> clamp = {
      word(M::CALL, 2), 5, 2, word(M::RETURN, 0), 0,                                        // 0
      word(M::ENTER, 2), 0, 2, word(M::DECL, 2), 0, 2, word(M::LDPARX, 1), 0,               // 5
      word(M::DECL, 2), 1, 2, word(M::LDPARX, 1), 1, word(M::DECL, 2), 2, 2, word(M::STOZL, 1), 2,  // 13
      word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::ADD_LL, 0), word(M::STOREL, 1), 2,      // 23
      word(M::LDVARL, 1), 2, word(M::LDINT, 1), 10, word(M::I2L, 0), word(M::CMP_LE, 0),            // 30
      word(M::SKP_One, 0), word(M::JMP, 1), 43, word(M::LDINT, 1), 10, word(M::STOREL, 1), 2,       // 36
      word(M::LDVARL, 1), 2, word(M::RETURN, 1), 1, word(M::RETURN, 0)};                            // 43
  struct Case {
    std::vector<std::pair<size_t, int16_t>> changes;
    uint16_t entry;
    const char* what;
  };
  const Case cases[] = {
      {{}, kEntryLongLeafCall, "as it is"},
      {{{10, 5}, {15, 5}, {20, 5}, {27, word(M::ADD_FF, 0)}, {34, word(M::I2F, 0)}}, kEntryDoubleLeafCall, "doubles"},
      {{{27, word(M::ADD_II, 0)}}, kEntryPlainCall2, "two longs added as ints"},
      {{{27, word(M::ADD_LF, 0)}}, kEntryPlainCall2, "a long added as a double"},
      {{{34, word(M::I2F, 0)}}, kEntryPlainCall2, "a constant made a double in a long leaf"},
      {{{32, word(M::LDVARL, 1)}, {33, 1}}, kEntryPlainCall2, "a long converted as an int"},
      {{{27, word(M::SUB_LI, 0)}, {25, word(M::LDINT, 1)}, {26, 3}}, kEntryLongLeafCall, "a long minus a constant"},
      {{{27, word(M::SUB_IL, 0)}, {25, word(M::LDINT, 1)}, {26, 3}}, kEntryPlainCall2, "the constant taken as the long"},
      {{{27, word(M::DIV_LL, 0)}}, kEntryPlainCall2, "a division"},
      {{{43, word(M::LDINT, 1)}, {44, 7}}, kEntryLongLeafCall, "a constant returned right after its LDINT"},
      {{{15, 5}}, kEntryPlainCall2, "a double parameter among longs"},
      {{{20, 1}}, kEntryPlainCall2, "an int local among longs"},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> code = clamp;
    for (const auto& [at, changed] : c.changes) code[at] = changed;
    EXPECT_EQ(decode_dispatch_entries(code.data(), static_cast<int32_t>(code.size()))[0], c.entry) << c.what;
  }
}

// Loads of a leaf call's last arguments run with the call: one or two of its two
// arguments, not three loads (the first then pushes a value the call does not take).
TEST(DispatchEntries, MarksLoadsOfALeafCallsArguments) {
  using M = mnemoinic;
  std::vector<int16_t> code = {word(M::LDVARL, 1), 0, word(M::LDINT, 1), 5, word(M::LDINT, 1), 6,    // 0
                               word(M::CALL, 2), 12, 2, word(M::RETURN, 1), 1, 0,                    // 6
                               word(M::ENTER, 2), 0, 2, word(M::DECL, 2), 0, 1, word(M::LDPARX, 1), 0,  // 12
                               word(M::DECL, 2), 1, 2, word(M::LDPARX, 1), 1,                         // 20
                               word(M::LDVARL, 1), 0, word(M::LDVARL, 1), 1, word(M::SUB_IL, 0),      // 25
                               word(M::RETURN, 1), 1};
  const auto entries = [&] { return decode_dispatch_entries(code.data(), static_cast<int32_t>(code.size())); };
  EXPECT_EQ(entries()[0], opcodeNumber(M::LDVARL));
  EXPECT_EQ(entries()[2], kEntryLeafCallOfLoads);
  EXPECT_EQ(entries()[4], kEntryLeafCallOfLoads);
  EXPECT_EQ(entries()[6], kEntryLeafCall);
  code[22] = 3;  // a text parameter: neither a leaf nor its loads
  EXPECT_EQ(entries()[4], opcodeNumber(M::LDINT));
  EXPECT_EQ(entries()[6], kEntryPlainCall2);
}

// Each body runs as function main; the loop and the handlers must agree.
struct Case {
  const char* body;
  const char* expected;
};

TEST_F(FastPaths, ArithmeticAndComparisonsAgreeWithTheHandlers) {
  const Case cases[] = {
      // int loop summed into a long local: LOAD LOAD SKP JMP / LOAD LOAD ADD STOREL.
      {"DECL 0 1\nDECL 1 2\nLDINT 1\nSTOREL 0\ntop:\nLDVARL 0\nLDINT 10\nSKP_LEQ\nJMP done\n"
       "LDVARL 1\nLDVARL 0\nADD_LL\nSTOREL 1\nLDVARL 0\nADDC 1\nSTOREL 0\nJMP top\ndone:\nLDVARL 1\n",
       "long:55"},
      // int overflow wraps.
      {"LDINT 32767\nLDINT 32767\nMUL_II\nLDINT 32767\nMUL_II\nLDINT 100\nMUL_II\n", "int:9830300"},
      // mixed kinds: an int compared with a double, a double read as an int operand.
      {"LDINT 3\nLDNUM num:2.5\nCMP_GE\n", "bool:1"},
      {"LDNUM num:2.5\nLDINT 2\nADD_II\n", "int:4"},
      {"LDINT 7\nLDNUM num:0.5\nMUL_IF\n", "double:3.5"},
      // a double beyond the long range read as an int or a long: the lowest long, cut.
      {"LDNUM num:1e30\nLDINT 1\nADD_II\n", "int:1"},
      {"LDNUM num:1e30\nLDINT 1\nADD_LL\n", "long:-9223372036854775807"},
      // a text operand goes to the handler's text comparison.
      {"LDSTR \"b\"\nLDSTR \"a\"\nCMP_GE\n", "bool:1"},
      // NaN is unordered: not equal, and neither less nor greater.
      {"LDNUM num:0\nI2F\nLDNUM num:0\nI2F\nDIV_FF\nLDINT 1\nCMP_NEQ\n", "bool:1"},
      {"LDNUM num:0\nI2F\nLDNUM num:0\nI2F\nDIV_FF\nLDINT 1\nCMP_LE\n", "bool:0"},
      // a store that converts (double into an int local) is the handler's.
      {"DECL 0 1\nLDNUM num:2.75\nLDINT 1\nADD_FI\nSTOREL 0\nLDVARL 0\n", "int:3"},
      // CMP then SKP_Zero: the jump is taken when the comparison is true.
      {"DECL 0 1\nLDINT 4\nSTOREL 0\nLDVARL 0\nLDINT 3\nCMP_GE\nSKP_Zero\nJMP yes\nLDSTR \"no\"\nRETURN 1\n"
       "yes:\nLDSTR \"yes\"\n",
       "text:yes"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(run_body(c.body)), c.expected) << c.body;
}

// AND, OR and XOR of the truths of two cells: numbers of every kind (a NaN is true) on
// the loop's step, texts (true when not empty) on the handlers'; the result is a bool.
// Two loads compared without a test after them push their truth. A recursive function
// testing `x == 0 || y == 0` and `&&` runs both steps.
TEST_F(FastPaths, LogicOfTruthsAgreesWithTheHandlers) {
  const Case cases[] = {
      {"LDINT 0\nLDINT 0\nOR\n", "bool:0"},
      {"LDINT 0\nLDINT -3\nOR\n", "bool:1"},
      {"LDINT 2\nLDINT 0\nAND\n", "bool:0"},
      {"LDINT 2\nLDINT 5\nAND\n", "bool:1"},
      {"LDINT 2\nLDINT 5\nXOR\n", "bool:0"},
      {"LDINT 0\nLDINT 5\nXOR\n", "bool:1"},
      {"LDINT 0\nI2L\nLDNUM num:0.5\nOR\n", "bool:1"},
      {"LDNUM num:100000\nLDNUM num:0\nI2F\nAND\n", "bool:0"},  // a long, a double 0.0
      {"LDNUM num:0\nI2F\nLDNUM num:0\nI2F\nDIV_FF\nLDINT 1\nAND\n", "bool:1"},  // NaN
      {"LDDATETIME num:0 6\nLDINT 1\nXOR\n", "bool:1"},
      {"LDSTR \"\"\nLDINT 1\nOR\n", "bool:1"},  // a text: the handler's
      {"LDSTR \"a\"\nLDINT 1\nXOR\n", "bool:0"},
      {"LDINT 1\nLDSTR \"\"\nAND\n", "bool:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(run_body(c.body)), c.expected) << c.body;

  // Two loads compared into a bool: ints in one go, other numbers and texts step by step.
  const Case compares[] = {
      {"DECL 0 1\nLDINT -4\nSTOREL 0\nLDVARL 0\nLDINT -4\nCMP_EQ\n", "bool:1"},
      {"DECL 0 1\nLDINT -4\nSTOREL 0\nLDVARL 0\nLDINT 3\nCMP_GE\n", "bool:0"},
      {"DECL 0 1\nLDINT 3\nSTOREL 0\nLDINT 3\nLDVARL 0\nCMP_LEQ\n", "bool:1"},
      {"DECL 0 2\nLDNUM num:100000\nSTOREL 0\nLDVARL 0\nLDINT 7\nCMP_NEQ\n", "bool:1"},
      {"DECL 0 5\nLDNUM num:2.5\nSTOREL 0\nLDVARL 0\nLDNUM num:2.5\nCMP_LE\n", "bool:0"},
      {"DECL 0 3\nLDSTR \"b\"\nSTOREL 0\nLDVARL 0\nLDVARL 0\nCMP_EQ\n", "bool:1"},
      {"DECL 0 1\nDECL 1 1\nLDINT 2\nSTOREL 0\nLDVARL 0\nLDINT 0\nCMP_EQ\nLDVARL 1\nLDINT 0\nCMP_EQ\nOR\n",
       "bool:1"},
      // AND, OR and XOR of ints and of the other number kinds: the truths of the numbers.
      {"LDINT 2\nLDINT 0\nAND\n", "bool:0"},
      {"LDINT 2\nLDINT -1\nAND\n", "bool:1"},
      {"LDINT 0\nLDINT 0\nOR\n", "bool:0"},
      {"LDINT 3\nLDINT 5\nXOR\n", "bool:0"},
      {"LDNUM num:100000\nLDINT 0\nOR\n", "bool:1"},
      {"LDNUM num:0.5\nLDINT 0\nXOR\n", "bool:1"},
      {"LDINT 0\nLDNUM num:0.0\nOR\n", "bool:0"},
  };
  for (const Case& c : compares) EXPECT_EQ(show(run_body(c.body)), c.expected) << c.body;

  const std::string source = R"(package logic;
function paths(int x, int y)
  int paths;
  int r = 0;
  if (x == 0 || y == 0) then
    return 1;
  endif
  if (x > 2 && y > 2 && x == y) then
    r = 1000;
  endif
  r = r + paths(x - 1, y) + paths(x, y - 1);
  return r;
end
)";
  ASSERT_GE(compile_function(source, "paths").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("paths", {int_cell(4), int_cell(4)})), "int:3070");
  EXPECT_EQ(show(run("paths", {int_cell(0), int_cell(5)})), "int:1");
  expect_layer_ran(vm_counters.logic_steps, "AND and OR");
  expect_layer_ran(vm_counters.compared_loads, "two loads compared");
}

// A local given another local's value where it is: a number of the local's own type, a
// text sharing its buffer (a later append to one leaves the other as it was); a number
// of another type, or a text into a number local, is converted by the store's handler.
TEST_F(FastPaths, LocalsGivenAnotherLocalsValueAgreeWithTheHandlers) {
  const std::string source = R"(package copies;
function pick(string a, string b, int k)
  string pick;
  string out = b;
  if (k > 5) then
    out = a;
  endif
  return out;
end
function copies(int n)
  string copies;
  int i = n;
  int j = 0;
  long p = 5000000000;
  long q = 0;
  double d = 0.25;
  double g = 0.0;
  long m = 0;
  double f = 0.0;
  string s = "ab";
  string t = "";
  string u = "";
  j = i;
  q = p;
  g = d;
  m = i;
  f = p;
  t = s;
  t += "c";
  u = s;
  u = u + "d";
  s = t;
  return j + "," + q + "," + g + "," + m + "," + f + "," + s + "," + t + "," + u + "," +
         pick("alpha", "be", n) + pick("gamma", "de", n + 5);
end
)";
  ASSERT_GE(compile_function(source, "copies").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("copies", {int_cell(3)})), "text:3,5000000000,0.250000,3,5000000000.000000,abc,abc,abd,begamma");
  expect_layer_ran(vm_counters.locals_copied, "a local given another's value");
}

// Loads and stores of globals of numbers and texts run on the loop's own steps; a value
// of another type (a double into an int global) is converted by the handler. A text
// global grows in place, and a text loaded from it keeps its value when it changes.
TEST_F(FastPaths, GlobalsAgreeWithTheHandlers) {
  const std::string source = R"(package globals;
int g_count;
long g_total;
double g_ratio;
bool g_flag;
string g_text;
date g_day;
function bump(int by)
  int bump;
  g_count = g_count + by;
  return g_count;
end
function globals(int n)
  string globals;
  int i;
  string kept;
  g_total = 5000000000;
  g_ratio = 0.5;
  g_text = "";
  g_flag = false;
  g_day = !2024-02-28!;
  for (i = 1, n)
    g_total += i;
    g_ratio = g_ratio * 2;
    g_text += "ü" + i;
    bump(i);
  endfor
  kept = g_text;
  g_text += "!";
  g_flag = g_count > 5;
  g_day = g_day + 1;
  i = g_count;
  g_count = 7.9;
  return i + "," + g_count + "," + g_total + "," + g_ratio + "," + string(g_flag) + "," + kept + "," + g_text + "," +
         string(g_day) + "," + bump(1);
end
)";
  ASSERT_GE(compile_function(source, "globals").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("globals", {int_cell(4)})),
            "text:10,7,5000000010,8.000000,T,ü1ü2ü3ü4,ü1ü2ü3ü4!,29.02.2024,8");
  expect_layer_ran(vm_counters.globals_moved, "loads and stores of globals");
}

// Loops over globals run as plans, globals taking part as locals do: loads, stores
// converted to the global's type, a text global grown in place. A turn stopped by MOD by
// zero undoes what it wrote to the globals, and the instruction raises its error.
TEST_F(FastPaths, LoopsOverGlobalsRunAsPlans) {
  const std::string source = R"(package gloops;
int g_count;
int g_half;
long g_sum;
double g_mean;
string g_text;
function gloops(int n, int divisor)
  string gloops;
  int i;
  string err = "";
  g_count = 0;
  g_sum = 0;
  g_text = "";
  for (i = 1, n)
    g_count = g_count + 1;
    g_half = i * 0.75;
    g_sum += i * 3000000000;
    g_mean = g_sum / g_count;
    if (g_count > 2) then
      g_text += "ä";
    endif
  endfor
  try
    for (i = 1, n)
      g_count = g_count + 1;
      g_sum += mod(i, divisor);
    endfor
  catch
    err = last_error;
  endtry
  return g_count + "," + g_half + "," + g_sum + "," + g_mean + "," + g_text + "," + length(g_text) + "," + err;
end
)";
  ASSERT_GE(compile_function(source, "gloops").package_index, 0);
  const struct {
    int divisor;
    const char* expected;
    bool stops;
  } cases[] = {
      {4, "text:10,3,45000000007,9000000000.000000,äää,3,", false},
      {0, "text:6,3,45000000000,9000000000.000000,äää,3,ERROR - Exception: Division by zero in modulo", true},
  };
  for (const auto& c : cases) {
    vm_counters = VmCounters{};
    std::string shown = show(run("gloops", {int_cell(5), int_cell(c.divisor)}));
    if (const size_t at = shown.find("(pc:"); at != std::string::npos) shown.erase(at);
    EXPECT_EQ(shown, c.expected) << c.divisor;
    expect_layer_ran(vm_counters.plans_run, "a plan");
    if (c.stops) expect_layer_ran(vm_counters.plans_stopped, "a stopped plan");
  }
}

// MOD of ints and longs, day arithmetic on dates and the stack moves run on the loop's
// own steps; the values those steps leave to the handlers, and the handlers' errors.
TEST_F(FastPaths, ValueInstructionsAgreeWithTheHandlers) {
  const Case cases[] = {
      {"LDINT 17\nLDINT 5\nMOD\n", "int:2"},
      {"LDINT -17\nLDINT 5\nMOD\n", "int:-2"},
      {"LDINT 17\nI2L\nLDINT -5\nMOD\n", "long:2"},
      {"LDINT 17\nLDINT -1\nMOD\n", "int:0"},
      {"LDNUM num:7.5\nLDINT 2\nMOD\n", "double:1.5"},  // a double: the handler's
      {"LDINT 7\nLDNUM num:2.9\nMOD\n", "int:1"},      // a double divisor read as an int
      {"LDINT 1\nLDINT 1\nCMP_EQ\nLDINT 2\nMOD\n", "bool:1"},  // a bool is left as it is
      {"LDINT 7\nLDINT 0\nMOD\n", "error:Division by zero in modulo"},
      {"LDINT -32768\nLDINT 16384\nMUL_II\nLDINT 4\nMUL_II\nLDINT -1\nMOD\n",
       "error:Integer overflow in modulo"},
      // an int local and an int constant: the remainder in one step
      {"DECL 0 1\nLDINT 17\nSTOREL 0\nLDVARL 0\nLDINT 5\nMOD\n", "int:2"},
      {"DECL 0 1\nLDINT 17\nSTOREL 0\nLDVARL 0\nLDINT 0\nMOD\n", "error:Division by zero in modulo"},
      {"DECL 0 4\nLDINT 1\nLDINT 1\nCMP_EQ\nSTOREL 0\nLDVARL 0\nLDINT 2\nMOD\n", "bool:1"},
      // ADDD: an int or long count of days; a date, time or timestamp keeps its type.
      {"LDDATETIME num:86400 6\nLDINT 2\nADDD\n", "date:259200"},
      {"LDDATETIME num:86400 6\nLDINT 2\nI2L\nADDD\n", "date:259200"},
      {"LDDATETIME num:90000 8\nLDINT -1\nADDD\n", "timestamp:3600"},
      {"LDDATETIME num:3600 7\nLDINT 1\nADDD\n", "time:90000"},
      {"LDDATETIME num:86400 6\nLDNUM num:1.5\nADDD\n", "date:172800"},  // a double: the handler's
      {"LDINT 5\nLDINT 1\nADDD\n", "date:86405"},                         // an int becomes a date
      {"LDDATETIME num:253402214400 6\nLDINT 0\nADDD\n", "date:253402214400"},
      {"LDDATETIME num:253402214400 6\nLDINT 1\nADDD\n", "error:Date out of range"},
      {"LDDATETIME num:-62135596800 6\nLDINT -1\nADDD\n", "error:Date out of range"},
      {"LDDATETIME num:0 6\nLDINT 30000\nLDINT 30000\nMUL_II\nADDD\n", "error:Date out of range"},
      {"LDDATETIME num:0 6\nLDINT 30000\nI2L\nLDINT 30000\nMUL_LI\nLDINT -1\nMUL_LI\nADDD\n",
       "error:Date out of range"},
      // DATED: the day number, truncated toward zero.
      {"LDDATETIME num:259200 6\nDATED\n", "long:3"},
      {"LDDATETIME num:-1 6\nDATED\n", "long:0"},
      {"LDDATETIME num:-86401 8\nDATED\n", "long:-1"},
      {"LDINT 30000\nLDINT 10\nMUL_II\nDATED\n", "long:3"},  // an int: the handler's
      // a date minus a date as the compiler emits it: the difference of the day numbers
      {"LDDATETIME num:259200 6\nLDDATETIME num:86400 6\nPOP 1\nDATED\nPUSH 1\nDATED\nSUB_LL\n", "long:2"},
      {"LDDATETIME num:-86401 8\nLDDATETIME num:0 6\nPOP 1\nDATED\nPUSH 1\nDATED\nSUB_LL\n", "long:-1"},
      {"LDINT 30000\nLDINT 10\nMUL_II\nLDINT 0\nPOP 1\nDATED\nPUSH 1\nDATED\nSUB_LL\n", "long:3"},
      // POP and PUSH move the top over cells already there.
      {"LDINT 1\nLDINT 2\nPOP 1\n", "int:1"},
      {"LDINT 1\nLDINT 2\nPOP 1\nPUSH 1\n", "int:2"},
      {"LDINT 1\nLDINT 2\nLDINT 3\nPOP 2\nLDINT 4\nADD_II\n", "int:5"},
      // Conversions between numbers, in place: a long cut to its low 32 bits, a double
      // truncated toward zero (beyond the int range: the lowest int), a date read as its
      // number; a text is the handler's.
      {"LDINT -3\nI2L\n", "long:-3"},
      {"LDINT -3\nI2F\n", "double:-3"},
      {"LDNUM num:5000000001\nL2F\n", "double:5000000001"},
      {"LDNUM num:5000000001\nL2I\n", "int:705032705"},
      {"LDNUM num:-2.9\nF2I\n", "int:-2"},
      {"LDNUM num:1e12\nF2I\n", "int:-2147483648"},
      {"LDNUM num:-1e12\nF2L\n", "long:-1000000000000"},
      {"LDNUM num:0\nI2F\nLDNUM num:0\nI2F\nDIV_FF\nF2L\n", "long:-9223372036854775808"},
      {"LDDATETIME num:86400 6\nI2F\n", "double:86400"},
      {"LDINT 1\nLDINT 1\nCMP_EQ\nI2L\n", "long:1"},
      {"LDSTR \"42\"\nI2L\n", "long:42"},
  };
  vm_counters = VmCounters{};
  for (const Case& c : cases) {
    const vstack result = run_body(c.body);
    const std::string expected = c.expected;
    if (expected.rfind("error:", 0) == 0)
      EXPECT_EQ(error_text(result).value_or(show(result)), expected.substr(6)) << c.body;
    else
      EXPECT_EQ(show(result), expected) << c.body;
  }
  expect_layer_ran(vm_counters.numbers_converted, "conversions between numbers");
  // Removing more cells than there are is the handler's error.
  const std::optional<std::string> underflow = error_text(run_body("LDINT 1\nPOP 2\n"));
  ASSERT_TRUE(underflow.has_value());
  EXPECT_EQ(underflow->rfind("Stack underflow: 2", 0), 0u) << *underflow;
}

// A local moved by a constant (LDVARL n, ADDC|SUBC c, STOREL n) and an element loaded
// by a local index (LDVARL i, LDARRVAL n) run in one step each; the kinds those steps
// leave to the instructions, and the instructions' errors.
TEST_F(FastPaths, LocalStepsAndElementsByALocalAgreeWithTheHandlers) {
  const std::string ints = "DECL 0 9 1\nSTOZL 0\nDECL 1 1\nLDINT 1\nLDINT 7\nSTARRVAL 0 2\n"
                           "LDINT 2\nLDINT 8\nSTARRVAL 0 2\n";
  const std::pair<std::string, std::string> cases[] = {
      {"DECL 0 1\nLDINT 5\nSTOREL 0\nLDVARL 0\nADDC 3\nSTOREL 0\nLDVARL 0\n", "int:8"},
      {"DECL 0 2\nLDINT 5\nI2L\nSTOREL 0\nLDVARL 0\nSUBC 7\nSTOREL 0\nLDVARL 0\n", "long:-2"},
      {"DECL 0 5\nLDNUM num:2.5\nSTOREL 0\nLDVARL 0\nADDC 1\nSTOREL 0\nLDVARL 0\n", "double:3.5"},
      // the int range wraps, as ADDC wraps it
      {"DECL 0 1\nLDNUM num:2147483647\nSTOREL 0\nLDVARL 0\nADDC 1\nSTOREL 0\nLDVARL 0\n",
       "int:-2147483648"},
      // a jump right after the step is followed
      {"DECL 0 1\nLDINT 3\nSTOREL 0\nLDVARL 0\nSUBC 1\nSTOREL 0\nJMP there\nLDINT 99\nRETURN 1\n"
       "there:\nLDVARL 0\n",
       "int:2"},
      // another local stored: no step of its own
      {"DECL 0 1\nDECL 1 1\nLDINT 3\nSTOREL 0\nLDVARL 0\nADDC 1\nSTOREL 1\nLDVARL 0\nLDVARL 1\nADD_II\n",
       "int:7"},
      // a bool and a date are the instructions'
      {"DECL 0 4\nLDINT 1\nLDINT 1\nCMP_EQ\nSTOREL 0\nLDVARL 0\nADDC 1\nSTOREL 0\nLDVARL 0\n", "bool:1"},
      {"DECL 0 6\nLDDATETIME num:86400 6\nSTOREL 0\nLDVARL 0\nADDC 1\nSTOREL 0\nLDVARL 0\n", "date:86400"},
      // elements by a local index: in range, past the end, before the start, a long index
      {ints + "LDINT 2\nSTOREL 1\nLDVARL 1\nLDARRVAL 0\n", "int:8"},
      {ints + "LDINT 3\nSTOREL 1\nLDVARL 1\nLDARRVAL 0\n", "error:Index out of range"},
      {ints + "LDINT 0\nSTOREL 1\nLDVARL 1\nLDARRVAL 0\n", "error:Index out of range"},
      {ints + "DECL 2 2\nLDINT 1\nI2L\nSTOREL 2\nLDVARL 2\nLDARRVAL 0\n", "int:7"},
      // arrays of longs and doubles, and of texts (the handler's)
      {"DECL 0 9 2\nSTOZL 0\nDECL 1 1\nLDINT 1\nLDINT 9\nI2L\nSTARRVAL 0 2\nLDINT 1\nSTOREL 1\n"
       "LDVARL 1\nLDARRVAL 0\n",
       "long:9"},
      {"DECL 0 9 5\nSTOZL 0\nDECL 1 1\nLDINT 1\nLDNUM num:0.25\nSTARRVAL 0 2\nLDINT 1\nSTOREL 1\n"
       "LDVARL 1\nLDARRVAL 0\n",
       "double:0.25"},
      {"DECL 0 9 3\nSTOZL 0\nDECL 1 1\nLDINT 1\nLDSTR \"t\"\nSTARRVAL 0 2\nLDINT 1\nSTOREL 1\n"
       "LDVARL 1\nLDARRVAL 0\n",
       "text:t"},
  };
  for (const auto& [body, expected] : cases) {
    const vstack result = run_body(body.c_str());
    if (expected.rfind("error:", 0) == 0)
      EXPECT_EQ(error_text(result).value_or(show(result)), expected.substr(6)) << body;
    else
      EXPECT_EQ(show(result), expected) << body;
  }
}

TEST_F(FastPaths, JumpIntoTheMiddleOfARunRunsTheRestAlone) {
  // `mid` is the second load of a LOAD LOAD SKP JMP run: the first value comes from
  // the stack, pushed before the jump.
  EXPECT_EQ(show(run_body("DECL 0 1\nLDINT 9\nSTOREL 0\nLDINT 1\nJMP mid\n"
                          "LDVARL 0\nmid:\nLDVARL 0\nSKP_LEQ\nJMP big\nLDSTR \"small\"\nRETURN 1\n"
                          "big:\nLDSTR \"big\"\n")),
            "text:small");
}

TEST_F(FastPaths, RecursionThroughTheLocalCallForm) {
  install_source("test", R"(
func main 0
LDINT 15
CALL @fib 1
RETURN 1
func fib 1
DECL 0 1
LDPARX 0
LDVARL 0
LDINT 2
CMP_LE
SKP_One
JMP rec
LDVARL 0
RETURN 1
rec:
LDVARL 0
LDINT 1
SUB_II
CALL @fib 1
LDVARL 0
LDINT 2
SUB_II
CALL @fib 1
ADD_II
RETURN 1
)");
  EXPECT_EQ(show(run("main")), "int:610");
}

TEST_F(FastPaths, CompiledLoopsGiveTheSameResults) {
  const std::string source = R"(package loops;
function sums(int n)
  double sums;
  long total = 0;
  double half = 0;
  int i;
  for (i = 1, n)
    total += i;
    half += i * 0.5;
  endfor
  i = 0;
  while (i < n)
    i = i + 2;
  endwhile
  return total + half + i;
end
)";
  const FunctionInfo fi = compile_function(source, "sums");
  ASSERT_GE(fi.package_index, 0);
  EXPECT_EQ(show(run("sums", {int_cell(10)})), "double:92.5");
}

TEST_F(FastPaths, ArrayElementsOfEveryNumberKind) {
  const std::string source = R"(package arrays;
function fill(int n)
  string fill;
  array int ints;
  array long longs;
  array double halves;
  int i;
  for (i = 1, n)
    ints[i] = i;
    longs[i] = i * 1000000;
    halves[i] = i * 0.5;
  endfor
  ints[2] = 20;
  return ints[2] + "/" + ints[n] + "/" + longs[n] + "/" + halves[n] + "/" + sizeof(ints);
end
function past_the_end(int n)
  int past_the_end;
  array int values;
  values[1] = 1;
  values[n] = 2;
  return values[1];
end
)";
  ASSERT_GE(compile_function(source, "fill").package_index, 0);
  EXPECT_EQ(show(run("fill", {int_cell(3)})), "text:20/3/3000000/1.500000/3");
  EXPECT_EQ(error_text(run("past_the_end", {int_cell(5)})).value_or("no error"), "Index out of range");
}

// Loops of loads, arithmetic and stores run as a whole; the results must be those of the
// single instructions, also where a value's type makes the loop run instruction by
// instruction.
TEST_F(FastPaths, SimpleLoopsGiveTheSameResults) {
  const std::string source = R"(package loops2;
function mixed(int n)
  string mixed;
  long total = 0;
  double scaled = 0;
  int i;
  int down = 0;
  int wrapped = 2147483000;
  long product = 1;
  for (i = 1, n)
    total += i * 3 - 1;
    scaled += i * 0.25 + total;
    down -= 2;
    wrapped += 100;
    product = product * 2;
  endfor
  int j = 0;
  while (j < n)
    j++;
  endwhile
  int never = 0;
  while (never > 5)
    never++;
  endwhile
  return total + "/" + scaled + "/" + down + "/" + wrapped + "/" + product + "/" + j + "/" + never;
end
function converted(int n)
  int converted;
  int acc = 0;
  int i;
  for (i = 1, n)
    acc = acc + i * 1.5;
  endfor
  return acc;
end
)";
  ASSERT_GE(compile_function(source, "mixed").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("mixed", {int_cell(10)})), "text:155/618.750000/-20/-2147483296/1024/10/0");
  expect_layer_ran(vm_counters.plans_run, "a plan");
  EXPECT_EQ(show(run("mixed", {int_cell(0)})), "text:0/0.000000/0/2147483000/1/0/0");
  EXPECT_EQ(show(run("converted", {int_cell(4)})), "int:14");
}

// A long, int or double local compared with an int constant converted for a long or
// double operand, into a jump by CMP_cc and a truth skip or by SKP_cc, in one step: the
// constant is the conversion's (an int local against a long constant, -0.0 against 0,
// longs beyond the int range); a text to compare stays with the handlers.
TEST_F(FastPaths, IntConstantsComparedAsLongsAndDoublesAgreeWithTheHandlers) {
  struct Case {
    const char* local;  // DECL 0 t and the value stored into local 0
    const char* test;   // the constant, its conversion, the compare and the skip over JMP no
    const char* expected;
  };
  const Case cases[] = {
      {"DECL 0 2\nLDNUM num:5000000001\n", "LDINT 3\nI2L\nSKP_GE\n", "int:1"},
      {"DECL 0 2\nLDNUM num:-5000000001\n", "LDINT 3\nI2L\nSKP_GE\n", "int:0"},
      {"DECL 0 2\nLDNUM num:-5000000001\n", "LDINT -2\nI2L\nCMP_LE\nSKP_One\n", "int:1"},
      {"DECL 0 2\nLDINT 2\nI2L\n", "LDINT 2\nI2L\nCMP_LEQ\nSKP_Zero\n", "int:0"},
      {"DECL 0 1\nLDINT 7\n", "LDINT 3\nI2L\nSKP_LE\n", "int:0"},
      {"DECL 0 5\nLDNUM num:2.5\n", "LDINT 2\nI2F\nSKP_GE\n", "int:1"},
      {"DECL 0 5\nLDNUM num:1.5\n", "LDINT 2\nI2F\nCMP_NEQ\nSKP_One\n", "int:1"},
      {"DECL 0 5\nLDNUM num:2.0\n", "LDINT 2\nI2F\nCMP_GE\nSKP_One\n", "int:0"},
      {"DECL 0 5\nLDNUM num:0.5\nLDINT -1\nMUL_FI\nLDINT 0\nMUL_FI\n", "LDINT 0\nI2F\nSKP_EQ\n", "int:1"},
      {"DECL 0 3\nLDSTR \"3\"\n", "LDINT 3\nI2L\nCMP_EQ\nSKP_One\n", "int:0"},
  };
  vm_counters = VmCounters{};
  for (const Case& c : cases) {
    const std::string body = std::string(c.local) + "STOREL 0\nLDVARL 0\n" + c.test +
                             "JMP no\nLDINT 1\nRETURN 1\nno:\nLDINT 0\n";
    EXPECT_EQ(show(run_body(body)), c.expected) << body;
  }
  expect_layer_ran(vm_counters.constants_converted, "an int constant compared as a long or double");
}

// A store into a local that a value still waiting on the stack reads: the loop must not
// run as a whole with the new value where the instructions read the old one.
TEST_F(FastPaths, LoopStoringALocalStillToBeRead) {
  EXPECT_EQ(show(run_body("DECL 0 1\nDECL 1 1\nDECL 2 1\nLDINT 5\nSTOREL 0\n"
                          "top:\nLDVARL 2\nLDINT 3\nSKP_LE\nJMP done\n"
                          "LDVARL 0\nLDVARL 0\nLDINT 1\nADD_II\nSTOREL 0\nLDVARL 1\nADD_II\nSTOREL 1\n"
                          "LDVARL 2\nADDC 1\nSTOREL 2\nJMP top\ndone:\nLDVARL 1\n")),
            "int:18");
}

// MID of a long text local walks on from where its last MID began, while the text is
// the same: texts of the same length stored into the local in turn (stores hand buffers
// back and forth), a text parameter taking another argument of the same length, an
// append in place and a read further back must each answer as a read from the start.
TEST_F(FastPaths, ReadsOfALongTextAfterItChanged) {
  // a and b have the same bytes (86) but not the same characters before the places
  // read: a place found in one is not one in the other. The counts of the characters
  // from a place to the end show where a read began.
  const std::string source = R"(package reads;
function rest(string t, int i)
  int rest;
  return length(mid(t, i, 200));
end
function reads(int n)
  string reads;
  string a = "äöü";
  string b = "WXYZWX";
  string s;
  string out = "";
  int i;
  int r1;
  int r2;
  int r3;
  int r4;
  for (i = 1, 20)
    a += "abcd";
    b += "wxyz";
  endfor
  s = a;
  r1 = length(mid(s, 72, 200)) * 100 + length(mid(s, 73, 200));
  s = b;
  s = b;
  r2 = length(mid(s, 73, 200));
  r3 = rest(a, 72) * 10000 + rest("short", 1) * 100 + rest(b, 72);
  s += "äöü";
  r4 = length(mid(s, 85, 200)) * 100 + length(mid(s, 2, 2));
  out = r1 + "/" + r2 + "/" + r3 + "/" + r4 + "/" + mid(s, 84, 3) + "|";
  for (i = 0, length(s) - 1)
    out += mid(s, i, 1);
  endfor
  return out;
end
)";
  ASSERT_GE(compile_function(source, "reads").package_index, 0);
  std::string b = "WXYZWX";
  for (int i = 0; i < 20; ++i) b += "wxyz";
  EXPECT_EQ(show(run("reads", {int_cell(0)})), "text:1110/13/110414/402/yzä|" + b + "äöü");
}

// Calls open the callee's frame and take its number parameters in one step; arguments
// of another kind than the parameter, missing arguments, text parameters and frames
// holding arrays take the handlers' way, with the same results.
TEST_F(FastPaths, CallsWithEveryKindOfParameter) {
  const std::string source = R"(package calls;
function mix(int a, long b, double c, string d, int last)
  string mix;
  return a + "/" + b + "/" + c + "/" + d + "/" + last;
end
function with_array(int n)
  long with_array;
  array int values;
  values[] = n;
  values[] = n * 2;
  return values[1] + values[2];
end
function calls(int n)
  string calls;
  long big = 3000000000;
  double half = 0.5;
  string text = "";
  text += mix(n, n, n * 0.5, "t", 1);
  text += "|" + mix(2.75, big, half, n, n);
  text += "|" + with_array(n) + "|" + with_array(n + 1);
  text += "|" + mix(n, big, n, "u", 2);
  return text;
end
)";
  ASSERT_GE(compile_function(source, "calls").package_index, 0);
  EXPECT_EQ(show(run("calls", {int_cell(4)})),
            "text:4/4/2.000000/t/1|2/3000000000/0.500000/4/4|12|15|4/3000000000/4.000000/u/2");
}

// A text argument moves into its parameter (the caller pushed its copy): the caller's
// variable keeps its text when the callee changes the parameter, and arguments of
// another kind than their parameter are converted by the handlers.
TEST_F(FastPaths, TextParametersTakeTheCallersCopy) {
  const std::string source = R"(package textparams;
function shout(string s, int n)
  string shout;
  s += "!";
  return s + n;
end
function twice(string a, string b)
  string twice;
  return a + "/" + b;
end
function texts(int n)
  string texts;
  string name = "longer than sixteen";
  string out = "";
  out += shout(name, n) + "|" + shout(name, n + 1) + "|" + name;
  out += "|" + twice(name, name) + "|" + twice(n, name) + "|" + shout(name + "c", 2.5);
  return out;
end
)";
  ASSERT_GE(compile_function(source, "texts").package_index, 0);
  EXPECT_EQ(show(run("texts", {int_cell(4)})),
            "text:longer than sixteen!4|longer than sixteen!5|longer than sixteen|"
            "longer than sixteen/longer than sixteen|4/longer than sixteen|longer than sixteenc!2");
}

// The sources of the tests below mark each function name with '@' and each place in a
// loop body where the twin stores a text with '@' at a line's end. The planned source
// drops the marks; the twin's functions are named NAME_twin and their loops store a
// text. The twins run with the handlers only (run_twin): a plan takes text stores, so
// that with all layers a twin's loops could run as plans too.
std::string planned_source(std::string source) {
  for (size_t at = source.find('@'); at != std::string::npos; at = source.find('@')) source.erase(at, 1);
  return source;
}

std::string twin_source(std::string source) {
  for (size_t at = source.find("@\n"); at != std::string::npos; at = source.find("@\n"))
    source.replace(at, 2, "\n    mark = \"x\";\n");
  for (size_t at = source.find('@'); at != std::string::npos; at = source.find('@')) source.replace(at, 1, "_twin");
  return source;
}

// Loops with element loads, stores and appends of number arrays run as a whole; each
// function has a twin whose loops also store a text, which keeps them instruction by
// instruction, and both must answer alike: also where an index outside the array stops
// the loop in the middle of a turn after a local or an element was written.
TEST_F(FastPaths, LoopsOverArrayElementsAgreeWithTheInstructions) {
  std::string source = R"(package elements;
function filled@(int n)
  string filled@;
  string mark = "";
  array int values;
  array long longs;
  array double reals;
  long total = 0;
  double half = 0;
  int i;
  for (i = 1, n)
    values[] = i;
    longs[i] = i;
    reals[i] = i * 0.5;@
  endfor
  for (i = 1, n)
    total += values[i] + longs[n - i + 1];
    half += reals[i];@
  endfor
  return total + "/" + half + "/" + sizeof(values) + "/" + sizeof(longs);
end
function read_past@(int n)
  string read_past@;
  string mark = "";
  array int values;
  int i;
  int sum = 0;
  for (i = 1, n)
    values[i] = i;@
  endfor
  try
    for (i = 1, n + 1)
      sum = sum + 100;
      sum += values[i];@
    endfor
  catch
    mark = "caught";
  endtry
  return sum + "/" + i;
end
function write_past@(int n)
  string write_past@;
  string mark = "";
  array int values;
  array double reals;
  int i;
  values[1] = 0;
  try
    for (i = 1, n)
      reals[i] = i * 1.5;
      values[i + 1] = i;
      values[i * 3] = i;@
    endfor
  catch
    mark = "caught";
  endtry
  return sizeof(values) + "/" + sizeof(reals) + "/" + values[2] + "/" + i;
end
)";
  const std::string planned = planned_source(source);
  const std::string twin = twin_source(source);
  ASSERT_GE(compile_function(planned, "filled").package_index, 0);
  vm_counters = VmCounters{};
  const std::string results[] = {show(run("filled", {int_cell(6)})), show(run("read_past", {int_cell(5)})),
                                 show(run("write_past", {int_cell(3)})), show(run("filled", {int_cell(0)}))};
  expect_layer_ran(vm_counters.plans_run, "a plan");
  expect_layer_ran(vm_counters.plans_stopped, "a stopped plan");
  ASSERT_GE(compile_function(twin, "filled_twin").package_index, 0);
  EXPECT_EQ(run_twin("filled_twin", {int_cell(6)}), results[0]);
  EXPECT_EQ(run_twin("read_past_twin", {int_cell(5)}), results[1]);
  EXPECT_EQ(run_twin("write_past_twin", {int_cell(3)}), results[2]);
  EXPECT_EQ(run_twin("filled_twin", {int_cell(0)}), results[3]);
  EXPECT_EQ(results[0], "text:42/10.500000/6/6");
  EXPECT_EQ(results[1], "text:615/6");  // the last turn ran by instruction up to the bad index
  EXPECT_EQ(results[2], "text:3/2/1/2");
}

// A turn that stops on an error puts back everything it wrote before: a local stored
// from an array's size in the same step as the size is counted, and an element stored
// and then read again once the turn runs by instructions (the index computed from that
// local), so the array is not appended to where the instructions store in place.
TEST_F(FastPaths, StoppedTurnsPutBackSizesAndElementsTheyWrote) {
  const std::string source = R"(package undone;
function sized@()
  string sized@;
  string mark = "";
  int i = 0;
  int a = 0;
  int c = -1;
  array int v = {10, 20};
  string err = "";
  try
    while (i < 3)
      c = a;
      a = sizeof(v);
      i = v[5];@
    endwhile
  catch
    err = last_error;
  endtry
  return "a=" + a + " c=" + c + " " + err;
end
function stored@()
  string stored@;
  string mark = "";
  int i = 0;
  int a = 0;
  array int v = {10, 20};
  try
    while (i < 3)
      v[a + 1] = 7;
      a = sizeof(v);
      i = v[5];@
    endwhile
  catch
    mark = "caught";
  endtry
  return sizeof(v) + ":" + v[1] + "," + v[2] + " a=" + a;
end
function bumped@()
  string bumped@;
  string mark = "";
  int i = 0;
  array int v = {10, 20};
  array long w = {1};
  try
    while (i < 3)
      v[1] = v[1] + 1;
      w[] = i;
      i = v[5];@
    endwhile
  catch
    mark = "caught";
  endtry
  return v[1] + "," + v[2] + " " + sizeof(w) + ":" + w[sizeof(w)];
end
)";
  const std::vector<std::string> results = twin_answers(planned_source(source), twin_source(source), "sized",
                                                        {{"sized", {}}, {"stored", {}}, {"bumped", {}}});
  expect_layer_ran(planned_counters.plans_stopped, "a stopped plan");
  EXPECT_EQ(results[0], "text:a=2 c=0 Index out of range");
  EXPECT_EQ(results[1], "text:2:7,20 a=2");
  EXPECT_EQ(results[2], "text:11,20 2:0");  // stored in place and appended once
}

// One function called twice in a run with two different typed arrays of the same
// element type (the same frame, the same types): its loop sums each, not the first
// array again.
TEST_F(FastPaths, APlanResolvedForOneArrayParameterSumsTheNext) {
  const std::string source = R"(package sums;
function total(array int v)
  long total;
  long sum = 0;
  int i;
  for (i = 1, sizeof(v))
    sum += v[i];
  endfor
  return sum;
end
function both()
  string both;
  array int a = {1, 2, 3};
  array int b = {100, 200};
  return total(a) + "/" + total(b) + "/" + total(a);
end
)";
  ASSERT_GE(compile_function(source, "both").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("both")), "text:6/300/6");
  expect_layer_ran(vm_counters.plans_run, "a plan");
}

// Loops whose head computes its values (an expression as the bound, an element of an
// array compared, double arithmetic) run as a whole too; each function has a twin whose
// loops also store a text, which keeps them instruction by instruction, and both must
// answer alike: also where the head's element index leaves the array, on the first
// turn or after some, and where the loop never runs; an inner loop entered again after
// its arrays were made keyed or replaced by another keeps answering alike.
TEST_F(FastPaths, LoopsWithComputedHeadsAgreeWithTheInstructions) {
  const std::string source = R"(package heads;
function bounds@(int n)
  string bounds@;
  string mark = "";
  array double a;
  int i;
  int j;
  int k;
  double sum = 0;
  long count = 0;
  for (i = 1, n * n)
    a[] = mod(i, 7);
  endfor
  for (i = 0, n - 1)
    for (k = 0, n - 1)
      sum += a[i * n + k + 1] * (k - 1);@
    endfor
  endfor
  j = 10;
  while (j * 0.5 > 1.25)
    j--;
    count += j;@
  endwhile
  for (k = n, n - 1)
    count += 1000;@
  endfor
  return sum + "/" + j + "/" + count + "/" + k;
end
function scan@(int n, int pivot)
  string scan@;
  string mark = "";
  array int v;
  int i;
  int steps = 0;
  string error = "";
  for (i = 1, n)
    v[i] = mod(i * 5, 11);
  endfor
  i = 1;
  while (v[i] < pivot)
    i++;@
  endwhile
  steps = i;
  try
    i = n;
    while (v[i] >= 0)
      i--;
      steps += 1;@
    endwhile
  catch
    error = last_error;
  endtry
  try
    while (v[i + n + 1] != 99)
      steps += 100;@
    endwhile
  catch
    error = error + "|" + last_error;
  endtry
  return steps + "/" + i + "/" + error;
end
function reenter@(int n)
  string reenter@;
  string mark = "";
  array int a;
  array int b;
  array double d;
  int i;
  int k;
  long sum = 0;
  double real = 0;
  for (i = 1, n)
    a[i] = i;
    b[i] = 10 * i;
    d[i] = i;
  endfor
  for (i = 1, 5)
    mark = "outer";
    for (k = 1, n)
      sum += a[k];
      real += d[k] * 0.5;@
    endfor
    if (i == 2) then
      a["x"] = 7;
    endif
    if (i == 3) then
      a = b;
    endif
    if (i == 4) then
      d["x"] = 2.5;
    endif
  endfor
  return sum + "/" + real + "/" + sizeof(a) + "/" + sizeof(d);
end
)";
  const std::string planned = planned_source(source);
  const std::string twin = twin_source(source);
  ASSERT_GE(compile_function(planned, "bounds").package_index, 0);
  vm_counters = VmCounters{};
  const std::string results[] = {show(run("bounds", {int_cell(5)})), show(run("scan", {int_cell(9), int_cell(9)})),
                                 show(run("scan", {int_cell(4), int_cell(0)})), show(run("reenter", {int_cell(4)}))};
  expect_layer_ran(vm_counters.plans_run, "a plan");
  expect_layer_ran(vm_counters.plans_stopped, "a stopped plan");
  ASSERT_GE(compile_function(twin, "bounds_twin").package_index, 0);
  EXPECT_EQ(run_twin("bounds_twin", {int_cell(5)}), results[0]);
  EXPECT_EQ(run_twin("scan_twin", {int_cell(9), int_cell(9)}), results[1]);
  EXPECT_EQ(run_twin("scan_twin", {int_cell(4), int_cell(0)}), results[2]);
  EXPECT_EQ(run_twin("reenter_twin", {int_cell(4)}), results[3]);
  EXPECT_EQ(results[0], "text:88.000000/2/44/5");
  EXPECT_EQ(results[1], "text:11/0/Index out of range|Index out of range");
  EXPECT_EQ(results[2], "text:5/0/Index out of range|Index out of range");
  EXPECT_EQ(results[3], "text:230/25.000000/4/5");
}

// Loop bodies with `if` and `else` (conditions joined by && and ||, comparisons of ints,
// doubles and dates, a comparison's truth stored, inline ifs, `break`), heads joined by
// && and ||, MOD and day arithmetic on dates run as a whole too, and answer as their
// twins that run instruction by instruction: also where a long or an int wraps, where
// MOD divides by a long or a double (read as an int), where MOD by a zero held in a
// variable or of the lowest int by -1 raises, and where a date leaves the calendar, on
// a later turn after the turn's first steps wrote (what they wrote is undone and the
// turn runs again by its instructions, which raise); an inline if whose two ways give
// an int and a double keeps its loop to the instructions.
TEST_F(FastPaths, LoopsWithBranchesModuloAndDatesAgreeWithTheInstructions) {
  const std::string source = R"(package branches;
function branches@(int n)
  string branches@;
  string mark = "";
  int i;
  int k;
  long evens = 0;
  long odds = 0;
  double half = 0;
  bool seen = false;
  long wide = 9223372036854775800;
  int narrow = 2147483640;
  int steps = 0;
  bool going;
  for (i = 1, n)
    if (mod(i, 2) == 0) then
      evens += i;
    else
      if (i > 5) then
        odds -= i;
      else
        odds += 1000;
      endif
    endif
    if (i * 0.5 > 3.25 && mod(i, 3) != 1 || i == 2) then
      half += i * 0.5;
      seen = i > 4;
    endif
    wide = wide + 3;
    narrow = narrow + 1;@
  endfor
  k = n;
  while (k > 0)
    k -= 3;
    if (k < 5) then
      evens += 100;
    endif@
  endwhile
  i = 1;
  while (i <= n && (mod(i, 5) != 0 || i < 3))
    i++;@
  endwhile
  going = n > 3;
  while (going)
    steps += 2;
    going = steps < n;@
  endwhile
  return evens + "/" + odds + "/" + half + "/" + string(seen) + "/" + wide + "/" + narrow + "/" + k + "/" + i + "/" +
         steps;
end
function leaves@(int n)
  string leaves@;
  string mark = "";
  int i;
  int j;
  int k = 0;
  long sum = 0;
  double mixed = 0;
  int picked = 0;
  for (i = 1, n)
    if (i * i > 50) then
      break;
    endif
    picked = i > 6 ? i * 2 : (i < 3 ? 0 - i : 1);
    sum += picked;@
  endfor
  for (j = 1, 4)
    mixed += (j > 2 ? j * 0.5 : 1);@
  endfor
  while (k < 100)
    k += 7;
    mixed += (k > 20 ? k * 0.5 : 1.5);
    if (mod(k, 5) == 0) then
      break;
    endif@
  endwhile
  return sum + "/" + i + "/" + k + "/" + mixed;
end
function modulo@(int n, int z)
  string modulo@;
  string mark = "";
  int i;
  int count = 0;
  long total = 0;
  long big = 5000000000;
  int m = -2147483645;
  string error = "";
  try
    for (i = 1, n)
      count += 1;
      total += mod(big, z - i) + mod(i - 10, 4);
      total += mod(big + i, 65537) * 10 + mod(i, 2.7);
      if (i > 2) then
        m -= 1;
        total += mod(m, -1);
      endif@
    endfor
  catch
    error = last_error;
  endtry
  return total + "/" + count + "/" + i + "/" + m + "/" + error;
end
function dates@(int n, int step)
  string dates@;
  string mark = "";
  date d = !9999-12-20!;
  date start = !2024-01-01!;
  date last = !2024-03-01!;
  date due = !2024-02-20!;
  long days = 0;
  int i;
  int count = 0;
  string error = "";
  try
    for (i = 1, n)
      count += 1;
      due = due + step;
      if (due > last) then
        days += due - last;
      else
        days -= start - due;
      endif
      d = d - 3 + step;
      days += d - start;@
    endfor
  catch
    error = last_error;
  endtry
  return (d - start) + "/" + string(due) + "/" + days + "/" + count + "/" + i + "/" + error;
end
)";
  const std::vector<TwinCall> calls = {
      {"branches", {int_cell(12)}}, {"branches", {int_cell(0)}},
      {"leaves", {int_cell(12)}},   {"leaves", {int_cell(0)}},   {"leaves", {int_cell(5)}},
      {"modulo", {int_cell(9), int_cell(20)}}, {"modulo", {int_cell(9), int_cell(3)}},
      {"modulo", {int_cell(2), int_cell(20)}}, {"dates", {int_cell(20), int_cell(4)}},
      {"dates", {int_cell(20), int_cell(-200000)}}, {"dates", {int_cell(5), int_cell(4)}},
  };
  const std::vector<std::string> results =
      twin_answers(planned_source(source), twin_source(source), "branches", calls);
  const std::vector<std::string> expected = {
      "text:242/2973/21.000000/T/-9223372036854775780/-2147483644/0/5/12",
      "text:0/0/0.000000/F/9223372036854775800/2147483640/0/1/0",
      "text:15/8/35/50.500000",
      "text:0/1/35/50.500000",
      "text:0/6/35/50.500000",
      "text:2559980/5/5/-2147483648/ERROR - Exception: Integer overflow in modulo",
      "text:1023950/3/3/-2147483645/ERROR - Exception: Division by zero in modulo",
      "text:1023978/2/3/-2147483645/",
      "text:2913173/08.04.2024/32045160/12/12/ERROR - Exception: Date out of range",
      "text:2313153/24.05.0381/6339618/4/4/ERROR - Exception: Date out of range",
      "text:2913167/11.03.2024/14565955/5/6/",
  };
  EXPECT_EQ(results, expected);
}

// Loops holding inner loops run as a whole too (the outer loop's plan holds the inner
// ones); each function has a twin whose inner loops store a text, which keeps them all
// instruction by instruction, and both must answer alike: a partition of quicksort with
// element swaps, nested `for` loops (the outer one's step, a constant or a variable,
// waits on the stack at the inner head), an inner loop an `if` passes over, `break`
// out of inner `while` and `for` loops, a binary search with division and conversions
// (a division by zero, a double too large for an int, a long cut to an int), stores
// that convert (a quotient into a long, a long into an int, a double too large for an
// int or a long), `repeat … until` loops, alone or inside another loop, with MOD by
// constants (-1 raises for the lowest int), and loops up to the size of an array that
// grows in the loop.
// An index leaving the array after the turn wrote, in an inner loop or after one, must
// raise as the instructions do: what the turn wrote since it last passed an inner head
// is undone and the turn goes on from that head by instructions.
TEST_F(FastPaths, LoopsHoldingInnerLoopsAgreeWithTheInstructions) {
  const std::string source = R"(package nested;
function partition@(int n, int bad)
  string partition@;
  string mark = "";
  array int v;
  int i;
  int j;
  int t = -1;
  int pivot;
  int seed = 7;
  long check = 0;
  string error = "";
  for (i = 1, n)
    seed = mod(seed * 75 + 74, 101);
    v[i] = seed;
  endfor
  i = 1;
  j = n;
  pivot = v[int((1 + n) / 2)];
  try
    while (i <= j)
      while (v[i] < pivot)
        i++;@
      endwhile
      while (v[j] > pivot)
        j--;@
      endwhile
      if (i <= j) then
        t = v[i];
        v[i] = v[j + bad];
        v[j] = t;
        i++;
        j--;
      endif
    endwhile
  catch
    error = last_error;
  endtry
  for (i = 1, n)
    check = check * 7 + v[i];
  endfor
  return check + "/" + i + "/" + j + "/" + t + "/" + error;
end
function grid@(int n, int limit, int step)
  string grid@;
  string mark = "";
  array long cells;
  int i;
  int k;
  long sum = 0;
  string error = "";
  for (i = 1, n * n)
    cells[] = i;
  endfor
  try
    for (i = 0, n - 1, step)
      sum += i;
      for (k = 1, n)
        sum += cells[i * limit + k] * k;@
      endfor
      cells[] = sum;
      if (i > 1) then
        k = 0;
        while (k < 3)
          k++;
          if (k == 2) then
            break;
          endif@
        endwhile
      endif
      for (k = 1, n)
        if (k * step > 2) then
          break;
        endif
        sum += k;@
      endfor
      sum += cells[i * limit + n + 2];
    endfor
  catch
    error = last_error;
  endtry
  return sum + "/" + i + "/" + k + "/" + sizeof(cells) + "/" + error;
end
function search@(int n, int step)
  string search@;
  string mark = "";
  array int v;
  int i;
  int lo;
  int hi;
  int middle;
  int key;
  long found = 0;
  long big = 0;
  double ratio = 0;
  for (i = 1, n)
    v[i] = i * step;
  endfor
  for (i = 1, n + 2)
    key = mod(i * 7, n * step + 3);
    ratio += key / (i + 0.5) + i / 4;
    big += int(key / (i - 3)) + long(ratio * 1000000000000) + long(i * 2) + int(big);
    lo = 1;
    hi = n;
    while (lo <= hi)
      middle = int((lo + hi) / 2);
      if (v[middle] == key) then
        found += middle;
        break;
      endif
      if (v[middle] < key) then
        lo = middle + 1;
      else
        hi = middle - 1;
      endif@
    endwhile
  endfor
  return found + "/" + big + "/" + ratio + "/" + double(found) / 3;
end
function collatz@(int n)
  string collatz@;
  string mark = "";
  long x;
  int cut;
  int wide;
  double real;
  long steps = 0;
  int i;
  for (i = 1, n)
    x = i;
    while (x != 1)
      if (mod(x, 2) == 0) then
        x = x / 2;
      else
        x = 3 * x + 1;
      endif
      steps++;@
    endwhile
    cut = steps * 1000000007;
    wide = i * 1e12;
    real = steps;
    x = real * 1e300 * 1e10;
  endfor
  return steps + "/" + x + "/" + cut + "/" + wide + "/" + real;
end
function repeats@(int n, int low)
  string repeats@;
  string mark = "";
  array int v;
  int i = 0;
  int j;
  int k = 0;
  long s = 0;
  string error = "";
  repeat
    i++;
    v[] = mod(i * 7, 10);
    s += mod(i, 13) + mod(i, -7);
    if (s > 1000000) then
      break;
    endif@
  until (i >= n);
  while (k < n)
    k += 3;
    j = k;
    repeat
      j--;
      s += v[j] * k;@
    until (j <= k - 3 || j <= 1);
  endwhile
  try
    i = n;
    repeat
      s += 1;
      i--;
      s += v[i - low];@
    until (i <= 1);
  catch
    error = last_error;
  endtry
  try
    i = low;
    repeat
      s += mod(i, -1);
      i--;@
    until (i == low - 3);
  catch
    error = error + "|" + last_error;
  endtry
  return s + "/" + i + "/" + j + "/" + k + "/" + sizeof(v) + "/" + error;
end
function stepped@(int n)
  string stepped@;
  string mark = "";
  array int v;
  int i;
  int j;
  long s = 0;
  string error = "";
  for (i = 1, n)
    v[] = i;
  endfor
  try
    for (i = 1, n)
      j = 0;
      while (j < i)
        j++;
        s += v[i + j];@
      endwhile
    endfor
  catch
    error = last_error;
  endtry
  return s + "/" + i + "/" + j + "/" + error;
end
function sizes@(int n)
  string sizes@;
  string mark = "";
  array long v;
  int i;
  long total = 0;
  for (i = 1, n)
    v[] = i * 3;
  endfor
  for (i = 1, sizeof(v))
    total += v[i];@
  endfor
  i = 1;
  while (i <= sizeof(v) && i < 1000)
    if (mod(v[i], 2) == 0) then
      v[] = v[i] + 1;
    endif
    i++;@
  endwhile
  return total + "/" + i + "/" + sizeof(v) + "/" + v[sizeof(v)];
end
)";
  std::vector<TwinCall> calls;
  for (const auto& [name, arguments] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"partition", {40, 0}}, {"partition", {40, 100}}, {"partition", {1, 0}},
           {"grid", {4, 4, 1}},    {"grid", {5, 7, 2}},      {"grid", {3, 3, 2}}, {"grid", {3, 4, 1}},
           {"grid", {2, 3, 1}},    {"search", {50, 3}},      {"search", {7, 1}},  {"collatz", {30}},
           {"repeats", {20, 0}},   {"repeats", {20, 4}},     {"repeats", {2, -2147483647}},
           {"sizes", {10}},        {"sizes", {1}},           {"stepped", {9}}}) {
    TwinCall& call = calls.emplace_back(TwinCall{name, {}});
    for (const int argument : arguments) call.arguments.push_back(int_cell(argument));
  }
  const std::vector<std::string> results =
      twin_answers(planned_source(source), twin_source(source), "partition", calls);
  const std::vector<std::string> expected = {
      "text:7098243023317672358/41/35/86/",
      "text:6285349112669710666/41/40/94/Index out of range",
      "text:94/2/0/94/",
      "text:518/4/3/20/",
      "text:356/4/1/27/Index out of range",
      "text:145/4/2/11/",
      "text:298/2/3/12/Index out of range",
      "text:30/1/3/6/Index out of range",
      "text:408/12692593651450045/531.744746/136.000000",
      "text:28/119819975079829/23.018614/9.333333",
      "text:441/-9223372036854775808/-1381628401/-346562560/441.000000",
      "text:1340/-3/18/21/20/",
      "text:1317/1/18/21/20/Index out of range",
      "text:40/-2147483648/1/3/2/Index out of range|ERROR - Exception: Integer overflow in modulo",
      "text:165/16/15/31",
      "text:3/2/1/3",
      "text:80/5/5/Index out of range",
  };
  EXPECT_EQ(results, expected);
}

// Whole numbers stored into a double array are converted as the element store converts
// them, whether the array is typed or general (a keyed element makes it general).
TEST_F(FastPaths, WholeNumbersStoredIntoDoubleArrays) {
  const std::string source = R"(package doubles;
function whole(int n)
  string whole;
  array double typed;
  array double general;
  long big = 5000000000;
  double sum = 0;
  double other = 0;
  int i;
  general["k"] = 0.5;
  for (i = 1, n)
    typed[] = mod(i, 7);
    general[] = mod(i, 7);
  endfor
  typed[2] = big;
  general[3] = big;
  typed[n + 1] = i;
  general[n + 2] = i;
  for (i = 1, n + 1)
    sum += typed[i];
    other += general[i + 1];
  endfor
  return sum + "/" + other + "/" + typed[2] + "/" + typed[n + 1] + "/" + sizeof(typed);
end
)";
  ASSERT_GE(compile_function(source, "whole").package_index, 0);
  EXPECT_EQ(show(run("whole", {int_cell(10)})),
            "text:5000000036.000000/5000000036.000000/5000000000.000000/11.000000/11");
}

// A while loop reading one past the end of a typed array raises "Index out of range"
// after it has summed every element; a keyed array given another array's elements
// after a keyed read finds the new keys and their values.
TEST_F(FastPaths, WhileLoopsPastTheEndAndKeyedArraysAssignedWhole) {
  const std::string source = R"(package edges;
function past_end(int n)
  string past_end;
  array int values;
  int i;
  int sum = 0;
  string error = "";
  for (i = 1, n)
    values[i] = i;
  endfor
  i = 1;
  try
    while (i <= n + 1)
      sum += values[i];
      i++;
    endwhile
  catch
    error = last_error;
  endtry
  return sum + "/" + i + "/" + error;
end
function keyed()
  string keyed;
  array string a;
  array string b;
  string before;
  a["z"] = "za";
  before = a["x"];
  b["y"] = "yb";
  b["x"] = "xb";
  a = b;
  return before + "/" + a["y"] + "/" + a["x"] + "/" + a["z"] + "/" + sizeof(a);
end
)";
  ASSERT_GE(compile_function(source, "past_end").package_index, 0);
  for (int n : {0, 1, 7, 1000}) {
    const std::string shown = show(run("past_end", {int_cell(n)}));
    const std::string expected = "text:" + std::to_string(n * (n + 1) / 2) + "/" + std::to_string(n + 1) + "/";
    EXPECT_EQ(shown.rfind(expected, 0), 0u) << shown;
    EXPECT_NE(shown.find("Index out of range"), std::string::npos) << shown;
  }
  EXPECT_EQ(show(run("keyed")), "text:-/yb/xb/-/2");
}

// Calls and returns that the one-step forms must leave to the handlers: arguments that
// need converting, taken partly; a parameter slot still holding a JSON value of an
// earlier call; a returned local that is a text, or that leaves a frame with an array.
TEST_F(FastPaths, NumberCallsAndReturnedLocalsFallBack) {
  const std::string source = R"(package returns;
function pair(int a, double b)
  double pair;
  double sum = a + b;
  return sum;
end
function holder(int n)
  int holder;
  json j = "{}";
  return n;
end
function shout(int n)
  string shout;
  string text = "n=" + n;
  return text;
end
function with_array(int n)
  int with_array;
  array int values;
  int last = n * 3;
  values[] = last;
  return last;
end
function calls(int n)
  string calls;
  string text = "";
  text += pair(n, n) + "|" + pair("7", 0.5) + "|" + pair(n, "2.25");
  text += "|" + holder(1) + "|" + pair(n, 1.5);
  text += "|" + shout(n) + "|" + with_array(n) + "|" + with_array(n + 1);
  return text;
end
)";
  ASSERT_GE(compile_function(source, "calls").package_index, 0);
  EXPECT_EQ(show(run("calls", {int_cell(4)})), "text:8.000000|7.500000|6.250000|1|5.500000|n=4|12|15");
}

// Text readers on a text local read it in place; each line has a twin reading a text
// expression (always copied onto the stack), and both must answer alike, also for
// operands that are not ints, a local that is not a text, and counts out of range.
TEST_F(FastPaths, TextReadersOnALocalAgreeWithTheInstructions) {
  const std::string source = R"(package reads;
function reads(int n)
  string reads;
  string s = "héllo wörld";
  string blank = "";
  int i = 2;
  double d = 2.9;
  long big = 3;
  string out = "";
  out += length(s) + "," + length(s + blank) + "," + bytes(s) + "," + bytes(s + blank) + "|";
  out += left(s, 3) + "," + left(s + blank, 3) + "," + right(s, i) + "," + right(s + blank, i) + "|";
  out += mid(s, i, 3) + "," + mid(s + blank, i, 3) + "," + mid(s, d, big) + "," + mid(s + blank, d, big) + "|";
  out += substring(s, i) + "," + substring(s + blank, i) + "," + substring(s, n, 2) + "," + substring(s + blank, n, 2) + "|";
  out += mid(s, -1, 2) + "," + mid(s, 99, 2) + "," + left(s, -1) + "," + length(blank);
  return out;
end
)";
  ASSERT_GE(compile_function(source, "reads").package_index, 0);
  EXPECT_EQ(show(run("reads", {int_cell(4)})),
            "text:11,11,13,13|hél,hél,ld,ld|llo,llo,llo,llo|llo wörld,llo wörld,o ,o |,,héllo wörld,0");
}

// A text local compared with a literal is compared in place; each comparison has a
// twin comparing a text expression, and both must answer alike for every order.
TEST_F(FastPaths, TextLocalsComparedWithLiteralsAgreeWithTheInstructions) {
  const std::string source = R"(package compares;
function orders(string s)
  string orders;
  string blank = "";
  string out = "";
  if (s == "apple") then
    out += "=";
  endif
  if (s + blank == "apple") then
    out += "=";
  endif
  if (s != "apple") then
    out += "!";
  endif
  if (s + blank != "apple") then
    out += "!";
  endif
  if (s < "apple") then
    out += "<";
  endif
  if (s + blank < "apple") then
    out += "<";
  endif
  if (s > "apple") then
    out += ">";
  endif
  if (s + blank > "apple") then
    out += ">";
  endif
  if (s <= "apple") then
    out += "l";
  endif
  if (s + blank <= "apple") then
    out += "l";
  endif
  if (s >= "apple") then
    out += "g";
  endif
  if (s + blank >= "apple") then
    out += "g";
  endif
  return out;
end
function compares()
  string compares;
  return orders("apple") + "|" + orders("banana") + "|" + orders("") + "|" + orders("Apple");
end
)";
  ASSERT_GE(compile_function(source, "compares").package_index, 0);
  const std::string shown = show(run("compares"));
  ASSERT_EQ(shown.rfind("text:==llgg|!!>>gg|!!<<ll|", 0), 0u) << shown;
  // each comparison answered like its twin
  const std::string last = shown.substr(shown.rfind('|') + 1);
  for (size_t i = 0; i + 1 < last.size(); i += 2) EXPECT_EQ(last[i], last[i + 1]) << shown;
}

// Elements of a text array compared, loaded into a local and stored by the loop's steps
// share their buffers: sorting swaps them through a local, and an append to one element
// or to the local afterwards changes only that one, whichever shares the buffer. The
// texts are not all ASCII, so the compares collate.
TEST_F(FastPaths, TextElementsSwappedAndAppendedKeepTheirOwnValues) {
  const std::string source = R"(package swaps;
function swaps(int n)
  string swaps;
  array string names;
  string t;
  string kept;
  string out = "";
  int i;
  int j;
  names[1] = "b";
  names[2] = "öl";
  names[3] = "a";
  names[4] = "oh";
  names[5] = "äx";
  names[6] = "z";
  for (i = 1, 5)
    for (j = 1, 6 - i)
      if (names[j] > names[j + 1]) then
        t = names[j];
        names[j] = names[j + 1];
        names[j + 1] = t;
      endif
    endfor
  endfor
  names[7] = names[1];
  t = names[7];
  names[1] = names[2];
  names[2] = t;
  names[2] = names[2] + "!";
  t = t + "?";
  kept = names[3];
  names[3] = names[3] + "#";
  kept = kept + "-";
  names[n] = kept;
  names[n] = names[n] + "+";
  for (i = 1, sizeof(names))
    out += names[i] + ",";
  endfor
  out += t + "," + kept + ",";
  if (names[1] < names[2]) then
    out += "<";
  endif
  if (names[7] == "a") then
    out += "=";
  endif
  if (names[5] >= "ö") then
    out += "g";
  endif
  return out;
end
)";
  ASSERT_GE(compile_function(source, "swaps").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("swaps", {int_cell(8)})), "text:äx,a!,b#,oh,öl,z,a,b-+,a?,b-,=g");
  expect_layer_ran(vm_counters.text_element_steps, "a text element step");
  expect_layer_ran(vm_counters.texts_compared, "a text compare step");
}

// The element steps read an array's kind once and load or store numbers (typed arrays of
// ints, longs and doubles, and a general one made so by a key) and texts alike: empty
// and non-ASCII texts, an int stored into a double array, and indexes 0, the last, one
// past the end (a store appends, a load raises) and beyond, each caught. A text stored
// over an element that holds a key leaves the element without it.
TEST_F(FastPaths, ElementStepsLoadAndStoreNumbersAndTextsAlike) {
  const std::string source = R"(package elements;
function elements(int n)
  string elements;
  array string names;
  array int ints;
  array double reals;
  array long longs;
  array int general;
  array string keyed;
  string out = "";
  string t;
  int i;
  names[1] = "";
  names[2] = "Ünï";
  names[3] = "b";
  general["k"] = 7;
  for (i = 1, 3)
    ints[i] = i * 3;
    reals[i] = i * 0.5;
    longs[i] = i * 5000000000;
    general[i + 1] = i - 10;
  endfor
  i = 1;
  while (i <= 3)
    t = names[i];
    out += "[" + t + "]" + ints[i] + ";" + reals[i] + ";" + longs[i] + ";" + general[i + 1] + ",";
    names[i] = t + ints[i];
    ints[i] = ints[i] + 1;
    reals[i] = ints[i];
    i += 1;
  endwhile
  out += names[1] + names[2] + names[3] + ints[3] + reals[3];
  try
    out += names[n];
  catch
    out += " load " + last_error;
  endtry
  try
    names[n] = "x" + n;
    out += " " + sizeof(names) + names[n];
  catch
    out += " store " + last_error;
  endtry
  try
    ints[n] = 9;
    out += " " + sizeof(ints) + ints[n];
  catch
    out += " store " + last_error;
  endtry
  keyed["k"] = "v";
  keyed[1] = "w" + n;
  out += " " + keyed[1] + keyed["k"] + sizeof(keyed);
  return out;
end
)";
  ASSERT_GE(compile_function(source, "elements").package_index, 0);
  const std::string rows =
      "text:[]3;0.500000;5000000000;-9,[Ünï]6;1.000000;10000000000;-8,[b]9;1.500000;15000000000;-7,3Ünï6b91010.000000";
  const std::string outside = " store Index out of range store Index out of range";
  const std::vector<std::pair<int, std::string>> cases = {
      {0, rows + " load Index out of range" + outside + " w0-1"},
      {3, rows + "b9 3x3 39 w3-1"},
      {4, rows + " load Index out of range 4x4 49 w4-1"},
      {5, rows + " load Index out of range" + outside + " w5-1"},
  };
  vm_counters = VmCounters{};
  for (const auto& [n, expected] : cases) {
    std::string shown = show(run("elements", {int_cell(n)}));
    if (const size_t at = shown.find(" (pc:"); at != std::string::npos) shown.erase(at);
    EXPECT_EQ(shown, expected) << n;
  }
  expect_layer_ran(vm_counters.number_element_steps, "a number element step");
  expect_layer_ran(vm_counters.text_element_steps, "a text element step");
}

// A compare whose result decides a jump (CMP_cc, then SKP_One or SKP_Zero and JMP) runs
// as one step on two numbers of any kinds or two texts (empty, non-ASCII, differing in
// case), for every order, in an `if` and in a `while` head; a text beside a number
// is left to the instructions.
TEST_F(FastPaths, ComparesIntoJumpsAnswerAsTheirInstructions) {
  const std::string source = R"(package jumps;
function orders(string a, string b)
  string orders;
  array string p;
  string out = "";
  p[1] = a;
  p[2] = b;
  if (p[1] > p[2]) then
    out += ">";
  endif
  if (p[1] < p[2]) then
    out += "<";
  endif
  if (p[1] == p[2]) then
    out += "=";
  endif
  if (p[1] != p[2]) then
    out += "!";
  endif
  if (p[1] >= p[2]) then
    out += "g";
  endif
  if (p[1] <= p[2]) then
    out += "l";
  endif
  return out;
end
function numbers(int n)
  string numbers;
  array int v;
  array double w;
  array long x;
  string out = "";
  v[1] = n;
  w[1] = 2.5;
  x[1] = 3;
  if (v[1] > w[1]) then
    out += ">";
  endif
  if (v[1] <= w[1]) then
    out += "l";
  endif
  if (x[1] == v[1]) then
    out += "=";
  endif
  if (x[1] != v[1]) then
    out += "!";
  endif
  if (w[1] < x[1]) then
    out += "<";
  endif
  return out;
end
function jumps()
  string jumps;
  array string words;
  int i = 1;
  string out = "";
  words[1] = "a";
  words[2] = "k";
  words[3] = "z";
  while (words[i] < "m")
    i += 1;
  endwhile
  out = orders("", "") + "|" + orders("", "a") + "|" + orders("a", "") + "|" + orders("Äpfel", "apfel") + "|" +
        orders("apple", "Apple") + "|" + orders("b", "a") + "|" + orders("öl", "ol") + "|" + numbers(2) + "|" +
        numbers(3) + "|" + i;
  return out;
end
)";
  ASSERT_GE(compile_function(source, "jumps").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("jumps")), "text:=gl|<!l|>!g|>!g|>!g|>!g|>!g|l!<|>=<|3");
  expect_layer_ran(vm_counters.compare_jumps, "a compare into a jump");
}

// Loops over texts in arrays of texts and text locals run as plans: sorts by swapping
// through a text local, by moving elements up (a `while` left by `break`) and by keeping
// the least text seen, on ASCII texts (empty ones and both cases among them) and on texts
// with non-ASCII letters, which the plan collates once the instructions have loaded the
// run's locale (the first turn that meets one stops and runs by them); a compare's truth
// kept and joined with `&&`.
TEST_F(FastPaths, LoopsOverTextsRunAsPlans) {
  const std::string source = R"(package text_plans;
function sorts(int kind)
  string sorts;
  array string names;
  string t;
  string best;
  string out = "";
  int n = 9;
  int i;
  int j;
  int k;
  int c = 0;
  for (i = 1, n)
    names[i] = "w" + mod(i * 7, 10);
  endfor
  names[2] = "";
  names[5] = "W5";
  if (kind >= 3) then
    names[4] = "äb";
    names[7] = "Ab";
  endif
  if (mod(kind, 3) == 0) then
    for (i = 1, n - 1)
      for (j = 1, n - i)
        if (names[j] > names[j + 1]) then
          t = names[j];
          names[j] = names[j + 1];
          names[j + 1] = t;
        endif
      endfor
    endfor
  endif
  if (mod(kind, 3) == 1) then
    for (i = 2, n)
      t = names[i];
      j = i - 1;
      while (j >= 1)
        if (names[j] <= t) then
          break;
        endif
        names[j + 1] = names[j];
        j -= 1;
      endwhile
      names[j + 1] = t;
    endfor
  endif
  if (mod(kind, 3) == 2) then
    for (i = 1, n - 1)
      k = i;
      best = names[i];
      for (j = i + 1, n)
        t = names[j];
        if (t < best) then
          k = j;
          best = t;
        endif
      endfor
      names[k] = names[i];
      names[i] = best;
    endfor
  endif
  for (i = 1, n)
    if (names[i] < t && i > 1) then
      c += 1;
    endif
  endfor
  for (i = 1, n)
    out += names[i] + ",";
  endfor
  return out + c;
end
)";
  ASSERT_GE(compile_function(source, "sorts").package_index, 0);
  const std::string ascii = "text:,W5,w1,w2,w3,w6,w7,w8,w9,";
  const std::string mixed = "text:,Ab,äb,W5,w1,w2,w3,w6,w7,";
  const std::vector<std::pair<int, std::string>> cases = {
      {0, ascii + "4"}, {1, ascii + "3"}, {2, ascii + "7"},
      {3, mixed + "1"}, {4, mixed + "5"}, {5, mixed + "7"},
  };
  vm_counters = VmCounters{};
  for (const auto& [kind, expected] : cases) EXPECT_EQ(show(run("sorts", {int_cell(kind)})), expected) << kind;
  expect_layer_ran(vm_counters.plans_run, "a plan");
  expect_layer_ran(vm_counters.plans_stopped, "a stopped plan");
}

// A planned turn that wrote an element of an array of texts from a text local, the local,
// the element it had read into the local, and an element after the last (the array's
// cells move), and then stops (an element outside the array) is put back: the
// instructions run the turn again from the values it found and raise.
TEST_F(FastPaths, StoppedTurnsPutTextsBack) {
  const std::string source = R"(package text_undo;
function undo(int shift)
  string undo;
  array string names;
  string t = "x";
  string out = "";
  int i;
  names[1] = "a";
  names[2] = "b";
  names[3] = "c";
  names[4] = "d";
  try
    for (i = 1, 5)
      names[i + 1] = t;
      t = names[i];
      names[i] = names[i + 1];
      names[i + 4] = names[i + 1];
      names[i] = names[i + shift];
    endfor
  catch
    out = last_error + ": ";
  endtry
  for (i = 1, sizeof(names))
    out += names[i] + ",";
  endfor
  return out + t;
end
)";
  ASSERT_GE(compile_function(source, "undo").package_index, 0);
  const std::vector<std::pair<int, std::string>> cases = {
      {6, "text:Index out of range: x,x,c,d,x,a"},
      {1, "text:x,a,x,a,x,x,x,a,x,a"},
  };
  vm_counters = VmCounters{};
  for (const auto& [shift, expected] : cases) {
    std::string shown = show(run("undo", {int_cell(shift)}));
    if (const size_t at = shown.find(" (pc:"); at != std::string::npos) shown.erase(at, shown.find(':', at + 5) - at);
    EXPECT_EQ(shown, expected) << shift;
  }
  expect_layer_ran(vm_counters.plans_stopped, "a stopped plan");
}

// Loops that build texts run as plans: joins of literals, text locals and elements of an
// array of texts (non-ASCII and empty ones among them), and texts an inline if chooses,
// stored into text locals and elements, read back by length and bytes. A turn that stops
// after its joins were stored (MOD by 0, an index outside the array) puts every text it
// wrote back before the instructions run it again and raise.
TEST_F(FastPaths, LoopsBuildingTextsRunAsPlans) {
  expect_text_builds({
      {0, 4, "text:12:aé-aé-aé-aé-::x:30040:", false},
      {0, 0, "text:0:::x:0:", false},
      {1, 6, "text:12:x,,öl,Yz,x,,:<x,,öl,Yz,x,,:x:49:", false},
      {2, 3, "text:3:äää:ääääää:xééé:1:ERROR - Exception: Division by zero in modulo", true},
      {3, 4, "text:3:xöl:xöl|:x|xx|:4:Index out of range", true},
      {4, 3, "text:0:::x:3:", false},
      {5, 10, "text:18:ééééééééééééééé|15::x:0:", false},
      {7, 4, "text:8:x,,ä,Yz,:aéx,,ä,x,,ä,Yz,:x:0:", false},
  });
}

// A planned join that would pass the longest text stops the turn, and the instruction
// raises the text limit's error with the text as the turns before left it.
TEST_F(FastPaths, PlannedJoinAtTheTextLimitRaisesAsTheInstruction) {
  expect_text_builds({
      {6, 5, "text:268435453:aéé::x:2:ERROR - Exception: Text result too long: 268435457 bytes (limit 268435456)",
       true},
  });
}

// The head of a loop whose plan does not run (its body tests a text's truth) runs as the shape
// it is: a load tested against two loads computed (`j <= n - i`) in one step, on ints
// directly and on longs and doubles by its instructions' steps, in `for` and `while`
// heads; the plan's declines cost no call.
TEST_F(FastPaths, HeadsOfLoopsWithoutPlansRunAsTheirShape) {
  const std::string source = R"(package heads;
function heads(int n)
  string heads;
  array string names;
  string t = "";
  long m = n;
  double d = n;
  long total = 0;
  int i;
  int j;
  for (i = 1, n)
    names[i] = "n" + mod(i * 7, 5);
  endfor
  for (i = 1, n - 1)
    for (j = 1, n - i)
      t = names[j];
      if (t) then
        total += j;
      endif
    endfor
  endfor
  j = 1;
  while (j <= m - 2)
    t = t + names[j];
    j += 1;
  endwhile
  j = 1;
  while (j < d * 0.5)
    t = t + names[j];
    j += 1;
  endwhile
  return total + " " + t;
end
)";
  ASSERT_GE(compile_function(source, "heads").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("heads", {int_cell(6)})), "text:35 n2n2n4n1n3n2n4");
  EXPECT_EQ(show(run("heads", {int_cell(1)})), "text:0 ");
  EXPECT_EQ(show(run("heads", {int_cell(0)})), "text:0 ");
  expect_layer_ran(vm_counters.expression_tests, "a load tested against two computed");
  expect_layer_ran(vm_counters.plans_declined, "a declined plan");
}

// Stores into typed arrays of values the element form converts (a text or a double into
// an int array, a long into an int or double array, a long index, a double index) keep the array typed; each is done again on a
// twin made general by a keyed element in front, and both must read back alike.
TEST_F(FastPaths, ConvertedStoresIntoTypedArraysAgreeWithGeneralOnes) {
  const std::string source = R"(package converted;
function twins()
  string twins;
  array int t;
  array int g;
  array double td;
  array double gd;
  long at = 2;
  double near = 1.9;
  string out = "";
  string other = "";
  int i;
  g["k"] = 0;
  gd["k"] = 0;
  t[] = "7";
  g[] = "7";
  t[] = 2.9;
  g[] = 2.9;
  t[at] = 5000000000;
  g[at + 1] = 5000000000;
  t[near] = "-4";
  g[near + 1] = "-4";
  t[3] = 8.5;
  g[4] = 8.5;
  t[] = at * 2500000000;
  g[] = at * 2500000000;
  td[] = 2.25;
  gd[] = 2.25;
  td[at] = 3;
  gd[at + 1] = 3;
  td[at] = 5000000000;
  gd[at + 1] = 5000000000;
  for (i = 1, sizeof(t))
    out += t[i] + ",";
    other += g[i + 1] + ",";
  endfor
  for (i = 1, sizeof(td))
    out += td[i] + ",";
    other += gd[i + 1] + ",";
  endfor
  if (out != other) then
    return out + " <> " + other;
  endif
  return out + sizeof(t) + "," + sizeof(g);
end
function past_end()
  double past_end;
  array double td;
  long at = 3;
  td[] = 1;
  td[at] = 2;
  return td[1];
end
)";
  ASSERT_GE(compile_function(source, "twins").package_index, 0);
  const std::string shown = show(run("twins"));
  EXPECT_EQ(shown.find("<>"), std::string::npos) << shown;
  EXPECT_EQ(shown, "text:-4,705032704,8,705032704,2.250000,5000000000.000000,4,5");
  EXPECT_EQ(error_text(run("past_end")).value_or("no error"), "Index out of range");
}

// Keyed stores and loads with keys from text locals and expressions: a new key, the same
// key again, a key that a store by index took away, the empty key, a missing key, and
// values converted into an int array; the key and value locals keep their texts.
TEST_F(FastPaths, KeyedStoresAndLoadsWithTextKeys) {
  const std::string source = R"(package keyed;
function keys()
  string keys;
  array string a;
  array int n;
  string k = "key";
  string v = "value";
  string out = "";
  a[k] = v;
  a[k + "2"] = "two";
  a[k] = v + "!";
  out += a[k] + "," + a["key2"] + "," + a["none"] + "," + sizeof(a) + "," + k + "," + v + "|";
  a[1] = "by index";
  a[k] = "again";
  out += a[1] + "," + a[k] + "," + sizeof(a) + "|";
  a[""] = "empty";
  out += a[1] + "," + a[""] + "," + sizeof(a) + "|";
  n[] = 1;
  n["x"] = 5;
  n["x"] = n["x"] + 1;
  n[k] = "12";
  out += n[1] + "," + n["x"] + "," + n[k] + "," + n["y"] + "," + sizeof(n);
  return out;
end
)";
  ASSERT_GE(compile_function(source, "keys").package_index, 0);
  EXPECT_EQ(show(run("keys")),
            "text:value!,two,-,2,key,value|by index,again,3|empty,empty,3|1,6,12,-1,3");
}

// explode's result assigned to a string array replaces its elements and keys, also when
// the array already held an earlier result; the source text stays as it was.
TEST_F(FastPaths, ExplodedTextsAssignedToAnArray) {
  const std::string source = R"(package exploded;
function words()
  string words;
  array string w;
  string text = "b a  c";
  w["key"] = "keyed";
  w = explode(text, " ");
  string out = sizeof(w) + ":" + w[1] + "," + w[2] + "," + w[3] + "," + w[4] + "," + w["key"] + "|";
  w[] = "d";
  w = explode("x;y", ";");
  w[] = "z";
  return out + sizeof(w) + ":" + implode(",", w) + "|" + text;
end
)";
  ASSERT_GE(compile_function(source, "words").package_index, 0);
  EXPECT_EQ(show(run("words")), "text:4:b,a,,c,-|3:x,y,z|b a  c");
}

// Typed arrays given lists of values (in the declaration, appended) keep them typed;
// twins made general by a keyed element in front must read back alike.
TEST_F(FastPaths, ListsIntoTypedArraysAgreeWithGeneralOnes) {
  const std::string source = R"(package lists;
function twins()
  string twins;
  long big = 5000000000;
  array int t = {1, big, 6.5};
  array double td = {1, big};
  array int g;
  array double gd;
  string out = "";
  string other = "";
  int i;
  g["k"] = 0;
  g[] = {1, big, 6.5};
  gd["k"] = 0;
  gd[] = {1, big};
  t[] = {8, 9.9};
  g[] = {8, 9.9};
  td[] = {2.5, 3};
  gd[] = {2.5, 3};
  for (i = 1, sizeof(t))
    out += t[i] + ",";
    other += g[i + 1] + ",";
  endfor
  for (i = 1, sizeof(td))
    out += td[i] + ",";
    other += gd[i + 1] + ",";
  endfor
  if (out != other || sizeof(g) != sizeof(t) + 1) then
    return out + " <> " + other;
  endif
  return out;
end
)";
  ASSERT_GE(compile_function(source, "twins").package_index, 0);
  EXPECT_EQ(show(run("twins")), "text:1,705032704,6,8,9,1.000000,5000000000.000000,2.500000,3.000000,");
}

// The edge values of each instruction's kernel (wrapping arithmetic, MOD by 0 and of the
// lowest value by -1, division by 0, conversions of NaN and of values beyond the int and
// long ranges, NaN compares, element indexes around an array's ends, the ends of the
// date range) in compiled loops: with all layers (whose plans must run or stop) and with
// the handlers only, the answers and errors must be the same.
TEST_F(FastPaths, KernelEdgeValuesAnswerAsTheHandlersOnly) {
  const std::string source = R"(package kernel_edges;
function whole(int x, int y, long p, long q)
  string whole;
  int i;
  int a = 0;
  int m = 0;
  long b = 0;
  long r = 0;
  double d = 0.0;
  string err = "";
  try
    for (i = 1, 2)
      a = x + y;
      a = a * y - x;
      b = p * q + p - q;
      d = x / y + p / q;
      m = mod(x, y);
      r = mod(p, y);
    endfor
  catch
    err = last_error;
  endtry
  return a + "/" + b + "/" + d + "/" + m + "/" + r + "/" + i + "/" + err;
end
function convert(double d, long p)
  string convert;
  int i;
  int a = 0;
  long b = 0;
  int c = 0;
  int t = 0;
  for (i = 1, 2)
    a = int(d);
    b = long(d);
    c = int(p);
    if (d < 1.0) then
      t = t + 1;
    endif
    if (d >= 1.0) then
      t = t + 10;
    endif
    if (d != d) then
      t = t + 100;
    endif
    if (d == d) then
      t = t + 1000;
    endif
  endfor
  return a + "/" + b + "/" + c + "/" + t;
end
function elements(int k, int value)
  string elements;
  array int v = {3, 1, 4};
  array double w = {0.5};
  int i;
  int a = 0;
  string err = "";
  string out = "";
  try
    for (i = 1, 2)
      v[k + i - 1] = value;
      a = a + v[k];
      w[] = value;
    endfor
  catch
    err = last_error;
  endtry
  for (i = 1, sizeof(v))
    out += v[i] + ",";
  endfor
  return a + "/" + out + "/" + sizeof(w) + "/" + err;
end
function converts(double d, long p, int k)
  string converts;
  array int v = {1, 2};
  array long u = {1, 2};
  array double w = {0.5};
  int i;
  long q = p;
  string err = "";
  string out = "";
  try
    for (i = 1, 2)
      u[k + i - 1] = i;
      w[k + i - 1] = p;
    endfor
    for (i = 1, 2)
      v[k] = d;
    endfor
    for (i = 1, 2)
      v[k + i] = q;
    endfor
  catch
    err = last_error;
  endtry
  for (i = 1, sizeof(v))
    out += v[i] + ",";
  endfor
  out += "/";
  for (i = 1, sizeof(u))
    out += u[i] + ",";
  endfor
  out += "/";
  for (i = 1, sizeof(w))
    out += w[i] + ",";
  endfor
  return out + "/" + err;
end
function dates(int days)
  string dates;
  date last = !9999-12-30!;
  date first = !0001-01-02!;
  date later;
  date earlier;
  long s = 0;
  int i;
  string err = "";
  try
    for (i = 1, 2)
      later = last + days;
      earlier = first - days;
      s = s + (later - last) + (first - earlier);
    endfor
  catch
    err = last_error;
  endtry
  return (later - first) + "/" + (last - earlier) + "/" + s + "/" + err;
end
)";
  ASSERT_GE(compile_function(source, "whole").package_index, 0);
  constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
  constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
  constexpr int64_t kLowestLong = std::numeric_limits<int64_t>::min();
  const double nan = std::nan("");
  struct EdgeCall {
    TwinCall call;
    const char* expected;  // an error's text without its code address
  };
  const EdgeCall calls[] = {
      // a + y, a * y - x, p * q + p - q, x / y + p / q, mod(x, y), mod(p, y), the counter
      {{"whole", {int_cell(kHighest), int_cell(1), long_cell(kLowestLong), long_cell(-1)}},
       "1/1/9223372039002259456.000000/0/0/3/"},
      {{"whole", {int_cell(kLowest), int_cell(-1), long_cell(kLowestLong), long_cell(3)}},
       "1/-3/-3074457343470774784.000000/0/0/1/ERROR - Exception: Integer overflow in modulo"},
      {{"whole", {int_cell(kLowest + 1), int_cell(-1), long_cell(kLowestLong + 1), long_cell(-1)}},
       "-1/1/9223372039002259456.000000/0/0/3/"},
      {{"whole", {int_cell(5), int_cell(-1), long_cell(kLowestLong), long_cell(1)}},
       "-9/-1/-9223372036854775808.000000/0/0/1/ERROR - Exception: Integer overflow in modulo"},
      {{"whole", {int_cell(7), int_cell(0), long_cell(5), long_cell(0)}},
       "-7/5/inf/0/0/1/ERROR - Exception: Division by zero in modulo"},
      {{"whole", {int_cell(-7), int_cell(2), long_cell(-9), long_cell(4)}}, "-3/-49/-5.750000/-1/-1/3/"},
      // int(d), long(d), int(p), the compares of d that held
      {{"convert", {double_cell(nan), long_cell(kLowestLong)}}, "-2147483648/-9223372036854775808/0/200"},
      {{"convert", {double_cell(1e30), long_cell(int64_t{1} << 40)}}, "-2147483648/-9223372036854775808/0/2020"},
      {{"convert", {double_cell(-2147483648.5), long_cell(-1)}}, "-2147483648/-2147483648/-1/2002"},
      {{"convert", {double_cell(-2147483649.0), long_cell(kHighest)}}, "-2147483648/-2147483649/2147483647/2002"},
      {{"convert", {double_cell(9.3e18), long_cell(0)}}, "-2147483648/-9223372036854775808/0/2020"},
      {{"convert", {double_cell(-0.0), long_cell(1)}}, "0/0/1/2002"},
      // stores at k and k + 1 of {3, 1, 4}, the loads of element k, the appended doubles
      {{"elements", {int_cell(0), int_cell(9)}}, "0/3,1,4,/1/Index out of range"},
      {{"elements", {int_cell(1), int_cell(9)}}, "18/9,9,4,/3/"},
      {{"elements", {int_cell(3), int_cell(9)}}, "18/3,1,9,9,/3/"},
      {{"elements", {int_cell(4), int_cell(9)}}, "18/3,1,4,9,9,/3/"},
      {{"elements", {int_cell(5), int_cell(9)}}, "0/3,1,4,/1/Index out of range"},
      // a plan stores an int into a long array and a long into a double array at k and
      // k + 1 (growing them at their size + 1; at size + 2 the turn stops and is put
      // back); a double and a long into an int array need the handler's conversion
      {{"converts", {double_cell(2.9), long_cell(5000000000), int_cell(1)}},
       "2,705032704,705032704,/1,2,/5000000000.000000,5000000000.000000,/"},
      {{"converts", {double_cell(nan), long_cell(-1), int_cell(2)}}, "1,0,-1,-1,/1,1,2,/0.500000,-1.000000,-1.000000,/"},
      {{"converts", {double_cell(2.9), long_cell(3), int_cell(3)}}, "1,2,/1,2,1,/0.500000,/Index out of range"},
      {{"converts", {double_cell(2.9), long_cell(3), int_cell(4)}}, "1,2,/1,2,/0.500000,/Index out of range"},
      // the last day but one and the second day moved by days: up to the range's ends
      {{"dates", {int_cell(0)}}, "3652056/3652056/0/"},
      {{"dates", {int_cell(1)}}, "3652057/3652057/4/"},
      {{"dates", {int_cell(2)}}, "719161/2932895/0/ERROR - Exception: Date out of range"},
      {{"dates", {int_cell(-3652057)}}, "-1/-1/-14608228/"},
      {{"dates", {int_cell(-3652058)}}, "719161/2932895/0/ERROR - Exception: Date out of range"},
      {{"dates", {int_cell(kHighest)}}, "719161/2932895/0/ERROR - Exception: Date out of range"},
  };
  const auto answer = [&](const TwinCall& call) {
    std::string text = show(run(call.name, call.arguments));
    if (const size_t at = text.find("(pc:"); at != std::string::npos) text.erase(at);
    return text;
  };
  const VmLayers setting = vm_layers();
  VmCounters all_counters;
  for (const EdgeCall& edge : calls) {
    vm_layers() = VmLayers::kAll;
    vm_counters = VmCounters{};
    EXPECT_EQ(answer(edge.call), std::string("text:") + edge.expected) << edge.call.name << " all layers";
    all_counters.plans_run += vm_counters.plans_run;
    all_counters.plans_stopped += vm_counters.plans_stopped;
    vm_layers() = VmLayers::kHandlersOnly;
    vm_counters = VmCounters{};
    EXPECT_EQ(answer(edge.call), std::string("text:") + edge.expected) << edge.call.name << " handlers only";
    EXPECT_EQ(vm_counters.plans_run + vm_counters.plans_stopped, 0u);
  }
  vm_layers() = setting;
  EXPECT_GT(all_counters.plans_run, 10u);
  EXPECT_GT(all_counters.plans_stopped, 3u);
}

}  // namespace
