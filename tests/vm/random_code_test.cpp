// Code words come from package text, which can come from outside: random straight-line
// code with random operands must end in a result or an error text, never a crash.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "core/instruction_set.h"
#include "tests/vm/vm_test_support.h"
#include "vm/dispatch.h"
#include "vm/dispatch_entries.h"
#include "vm/loop_plans.h"

namespace {

using RandomCode = VmTest;

// Only the machine's own instructions (library ones reach files, shells and the
// network). Those that move pc backwards or into other functions can loop for ever (the
// machine has no instruction budget), so they stay out of the mix.
bool moves_control(std::string_view name) {
  static const std::set<std::string_view> kControl = {"JMP", "JMPR", "CALL", "RETURN", "ENTER", "TRY", "TRYAGAIN"};
  return kControl.count(name) > 0;
}

TEST_F(RandomCode, RandomInstructionsNeverCrash) {
  std::mt19937 random(20261216);
  std::vector<int> opcodes;
  for (int opcode = 1; opcode <= kLastOpcode; ++opcode) {
    const OpcodeInfo& info = kOpcodeTable[static_cast<size_t>(opcode)];
    if (info.defined && has_core_handler(opcode) && !moves_control(info.name)) opcodes.push_back(opcode);
  }
  std::uniform_int_distribution<size_t> pick(0, opcodes.size() - 1);
  std::uniform_int_distribution<int> small(-3, 12);
  for (int program = 0; program < 2000; ++program) {
    package record = assemble("test", "func main 0\nLDINT 3\nLDSTR \"seed\"\nLDNUM num:2.5\n");
    for (int i = 0; i < 25; ++i) {
      const int opcode = opcodes[pick(random)];
      const OpcodeInfo& info = kOpcodeTable[static_cast<size_t>(opcode)];
      const int count = std::uniform_int_distribution<int>(info.min_operands, info.max_operands)(random);
      record.binary.push_back(codeWord(opcode, count));
      for (int k = 0; k < count; ++k) record.binary.push_back(static_cast<int16_t>(small(random)));
    }
    record.binary.push_back(codeWord(mnemoinic::RETURN, 1));
    record.binary.push_back(1);
    install_assembled(std::move(record));
    const vstack result = run("main");
    EXPECT_LE(static_cast<int>(result.type), static_cast<int>(TYPE_CONTAINER)) << "program " << program;
  }
}

// Loops of the shapes the compiler gives (a head's test and jump out, statements, inner
// loops, `if`s, closing tests of `repeat` loops), nested at random, into `code`.
class LoopMaker {
 public:
  explicit LoopMaker(std::mt19937& random) : random_(random) {}

  std::vector<int16_t> make() {
    code_.clear();
    loop(0);
    return code_;
  }

 private:
  using M = mnemoinic;
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  void put(M m, std::initializer_list<int> operands) {
    code_.push_back(codeWord(static_cast<int>(m), static_cast<int>(operands.size())));
    for (const int operand : operands) code_.push_back(static_cast<int16_t>(operand));
  }
  // A statement of loads, arithmetic and stores of locals 0 to 5 (local 6 an array).
  void statement() {
    switch (below(5)) {
      case 0: put(M::LDVARL, {below(6)}); put(M::ADDC, {1}); put(M::STOREL, {below(6)}); break;
      case 1: put(M::LDVARL, {below(6)}); put(M::LDINT, {below(9) - 2}); put(M::MOD, {}); put(M::STOREL, {below(6)}); break;
      case 2: put(M::LDVARL, {below(6)}); put(M::LDARRVAL, {6}); put(M::STOREL, {below(6)}); break;
      case 3: put(M::LDVARL, {below(6)}); put(M::LDVARL, {below(6)}); put(M::STARRVAL, {6, 0}); break;
      default: put(M::LDVARL, {below(6)}); put(M::LDVARL, {below(6)}); put(M::DIV_II, {}); put(M::F2I, {});
               put(M::STOREL, {below(6)}); break;
    }
  }
  // A test of two loads jumping to a place patched later; the place of its target.
  size_t test() {
    put(M::LDVARL, {below(6)});
    put(M::LDINT, {below(20)});
    put(below(2) == 0 ? M::SKP_LE : M::SKP_NEQ, {});
    put(M::JMP, {0});
    return code_.size() - 1;
  }
  void body(int depth) {
    for (int k = below(4); k >= 0; --k) {
      const int what = below(depth < 3 ? 6 : 3);
      if (what < 3) {
        statement();
      } else if (what == 3) {
        const size_t out = test();  // an if
        statement();
        code_[out] = static_cast<int16_t>(code_.size());
      } else {
        loop(depth + 1);
      }
    }
  }
  void loop(int depth) {
    const auto head = static_cast<int16_t>(code_.size());
    if (below(3) == 0) {  // repeat … until
      body(depth);
      put(M::LDVARL, {below(6)});
      put(M::LDINT, {below(20)});
      put(M::SKP_LE, {});
      put(M::JMP, {head});
      return;
    }
    const size_t out = test();
    const bool steps = below(2) == 0;  // a for loop: its step waits on the stack
    if (steps) put(M::LDNUM, {0});
    body(depth);
    if (steps) {
      put(M::LDVARL, {0});
      put(M::ADD_II, {});
      put(M::STOREL, {0});
    }
    put(M::JMP, {head});
    code_[out] = static_cast<int16_t>(code_.size());
  }

  std::mt19937& random_;
  std::vector<int16_t> code_;
};

// The readers that look for loops, calls and combined runs in a package's code meet any
// words: loops of the compiler's shapes with a few words changed at random must give
// entries and plans without reading outside the code (the sanitizer build shows a slip),
// and every loop entry must give a usable plan.
TEST(RandomWords, EntriesAndLoopPlansStayInsideTheCode) {
  std::mt19937 random(20261217);
  LoopMaker maker(random);
  int plans = 0;
  for (int program = 0; program < 3000; ++program) {
    std::vector<int16_t> code = maker.make();
    const int changes = std::uniform_int_distribution<int>(0, 3)(random);
    for (int k = 0; k < changes; ++k) {
      const auto at = std::uniform_int_distribution<size_t>(0, code.size() - 1)(random);
      code[at] = static_cast<int16_t>(std::uniform_int_distribution<int>(-4, static_cast<int>(code.size()) + 4)(random));
    }
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
      code.resize(std::uniform_int_distribution<size_t>(1, code.size())(random));  // cut off
    const auto length = static_cast<int32_t>(code.size());
    const std::vector<uint16_t> entries = decode_dispatch_entries(code.data(), length);
    ASSERT_EQ(entries.size(), code.size());
    for (int32_t pc = 0; pc < length; ++pc) {
      if (entries[static_cast<size_t>(pc)] != kEntryLoop) continue;
      const LoopPlan plan = make_loop_plan(code.data(), length, pc);
      EXPECT_TRUE(plan.usable) << "program " << program << " at " << pc;
      EXPECT_LE(plan.exit_pc, length);
      ++plans;
    }
  }
  EXPECT_GT(plans, 1000);  // the shapes are met, not only passed over
}

}  // namespace
