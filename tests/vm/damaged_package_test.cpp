// A compiled package changed as a damaged file or a hostile one would be: one byte at a
// time, and by structured changes (an instruction swapped for another of its family, a
// declared type or element type changed, a declaration made one that declares nothing,
// a variable index moved by one). Every change is
// refused (as a damaged package, or with another clean installation error, installing
// nothing) or installs and runs to a result or a clean error. None may crash the host,
// and a change that installs answers alike with all the machine's layers and with its
// handlers alone: the same text, error and pc. Code that passes the installer's checks
// may still loop, as sound code may, so each run happens in a child process that is
// stopped after a while of processor time; a run that loops one way must loop the other
// way too.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compile.h"
#include "core/diagnostics_channel.h"
#include "core/instruction_set.h"
#include "packages/base64.h"
#include "packages/package_format.h"
#include "packages/package_installer.h"
#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using M = mnemoinic;

// Loops, calls, a global, an array, texts, TRY/CATCH and THROW, in little code.
constexpr const char* kSmallPackage = R"(package small;

int calls;

function twice(int n)
  int twice;
  calls++;
  return n * 2;
end

function main(int n)
  string main;
  string r = "";
  int i;
  array string parts = {"a", "b"};
  for (i = 1, n)
    r += twice(i) + ",";
  endfor
  parts[] = r;
  try
    if (n > 2) then
      throw "big " + n;
    endif
  catch
    r = "caught " + sizeof(parts);
  endtry
  return r + implode("/", parts) + calls;
end
)";

// Loops over arrays of numbers and texts that the loop plans run, leaf functions with and
// without locals, a call that takes its parameters in one step, a global written in a
// loop, dates, texts compared and joined, and while loops.
constexpr const char* kLoopPackage = R"(package loops;

int total;

function square(int x)
  int square;
  return x * x;
end

function label(string s, int i)
  string label;
  string t = s;
  return t + i;
end

function count(int n)
  int count;
  array int kept;
  int k;
  for (k = 1, n)
    kept[] = k * k;
  endfor
  return sizeof(kept) + kept[n];
end

function clamp(int x)
  int clamp;
  int y;
  y = x * 2;
  if (y > 40) then
    y = 40;
  endif
  return y;
end

function main(int n)
  string main;
  array int squares;
  array string names;
  string joined = "";
  int i;
  int sum = 0;
  long big = 1;
  date day = date(1, 1, 2020);
  for (i = 1, n * 5)
    squares[] = square(i);
    names[] = label("a", i + 1);
  endfor
  for (i = 1, sizeof(squares))
    sum += mod(squares[i], 7);
    joined += names[i];
    day = day + 100;
  endfor
  while (big < 1000)
    big = big * 3 + sum;
  endwhile
  int over = 0;
  double half = 0;
  for (i = 1, sizeof(names))
    if (names[i] > "a5") then
      over++;
    endif
    total += clamp(squares[i]) + count(2);
    half = half + squares[i] / 2.0;
  endfor
  while (length(joined) < 50)
    joined += "x";
  endwhile
  return joined + " " + sum + " " + big + " " + (day - date(1, 1, 2020)) + " " + length(joined) + " " + total + " " + over + " " + half;
end
)";

// The sections of a compiled package body, read back so that a change can be written.
CompiledPackage tables_of(const std::string& body) {
  PackageBodyReader reader(body);
  const file_header header = reader.read_header();
  CompiledPackage tables;
  tables.name = header_name(header);
  reader.read_sections(header, tables);
  reader.read_link_table(tables.extrefs);
  return tables;
}

// One structured change of a package's code.
struct CodeChange {
  std::string what;
  std::vector<std::int16_t> code;
};

// Instructions that a changed opcode may turn into another of: same operands, another
// type or direction. The arithmetic forms are one family, as are the conversions.
std::vector<std::vector<int>> opcode_families() {
  std::vector<std::vector<int>> families;
  std::vector<int> arithmetic;
  for (const M first : {M::ADD_II, M::SUB_II, M::MUL_II, M::DIV_II})
    for (int form = 0; form < 9; ++form) arithmetic.push_back(opcodeNumber(first) + form);
  families.push_back(arithmetic);
  const std::vector<std::vector<M>> named = {
      {M::CMP_GE, M::CMP_LE, M::CMP_EQ, M::CMP_NEQ, M::CMP_GEQ, M::CMP_LEQ},
      {M::SKP_GE, M::SKP_LE, M::SKP_EQ, M::SKP_NEQ, M::SKP_GEQ, M::SKP_LEQ, M::SKP_Zero, M::SKP_One},
      {M::AND, M::OR, M::XOR},
      {M::JMP, M::JMPR},
      {M::LDVARL, M::LDVARG, M::LDPARX},
      {M::STOREL, M::STOREG, M::STOZL, M::STOZG},
      {M::LDARRVAL, M::LDARRVAG},
      {M::STARRVAL, M::STARRVAG},
      {M::SIZEOFL, M::SIZEOFG},
      {M::LDINT, M::LDNUM, M::LDSTR},
      {M::ADDC, M::SUBC},
      {M::A2I, M::A2L, M::I2A, M::L2A, M::A2F, M::F2A, M::F2AF, M::T2A, M::T2AF, M::TS2A, M::L2I, M::B2I, M::F2I,
       M::D2I, M::TS2I, M::T2I, M::I2L, M::B2L, M::F2L, M::D2L, M::T2L, M::TS2L, M::I2F, M::L2F, M::B2F, M::B2A,
       M::DATED, M::DAYSD, M::TIMS, M::SECT, M::X2BOOL, M::ABS, M::FLOOR, M::ROUND},
      {M::CONC, M::ADDD, M::MOD},
  };
  for (const std::vector<M>& family : named) {
    std::vector<int> opcodes;
    for (const M op : family) opcodes.push_back(opcodeNumber(op));
    families.push_back(opcodes);
  }
  return families;
}

// The operand of an instruction that names a local, parameter or global, or -1.
int index_operand(int opcode) {
  switch (static_cast<M>(opcode)) {
    case M::DECL:
    case M::DECLP:
    case M::LDVARL:
    case M::LDVARG:
    case M::LDPARX:
    case M::STOREL:
    case M::STOREG:
    case M::STOZL:
    case M::STOZG:
    case M::LDARRVAL:
    case M::LDARRVAG:
    case M::STARRVAL:
    case M::STARRVAG:
    case M::SIZEOFL:
    case M::SIZEOFG: return 0;
    default: return -1;
  }
}

// Every structured change of `code`: each opcode swapped for each other of its family
// that takes the same operand count; each declared type, and an array's element type,
// changed to every other type number (and one past the last), and each declaration made
// an instruction that declares nothing; each variable index moved by one either way.
// About 40 changes per instruction at most, so the count is linear in the code's size.
std::vector<CodeChange> structured_changes(const std::vector<std::int16_t>& code) {
  const std::vector<std::vector<int>> families = opcode_families();
  std::vector<CodeChange> changes;
  auto change = [&](std::size_t word, std::int16_t value, const std::string& what) {
    CodeChange changed{"code position " + std::to_string(word) + ": " + what, code};
    changed.code[word] = value;
    changes.push_back(std::move(changed));
  };
  for (std::size_t position = 0; position < code.size();) {
    const int opcode = opcodeOf(code[position]);
    const int count = operandCountOf(code[position]);
    const std::string name = getMnemonic(opcode);
    if (position + static_cast<std::size_t>(count) >= code.size()) break;
    for (const std::vector<int>& family : families) {
      if (std::find(family.begin(), family.end(), opcode) == family.end()) continue;
      for (const int other : family)
        if (other != opcode && operandCountAllowed(other, count))
          change(position, codeWord(other, count), name + " made " + getMnemonic(other));
    }
    const bool declaration = opcode == opcodeNumber(M::DECL) || opcode == opcodeNumber(M::DECLP);
    // A declaration made an instruction that declares nothing: a later declaration
    // covers the index of its local, which was never made.
    for (const M nothing : {M::DECLARRAY, M::JSON2STRING})
      if (declaration && operandCountAllowed(opcodeNumber(nothing), count))
        change(position, codeWord(nothing, count), name + " made " + getMnemonic(opcodeNumber(nothing)));
    for (int operand = 1; declaration && operand < count; ++operand)
      for (int type = TYPE_UNDEFINED; type <= kLastVarType + 1; ++type)
        if (type != code[position + 1 + static_cast<std::size_t>(operand)])
          change(position + 1 + static_cast<std::size_t>(operand), static_cast<std::int16_t>(type),
                 name + " operand " + std::to_string(operand) + " made " + std::to_string(type));
    if (const int operand = index_operand(opcode); operand >= 0 && operand < count) {
      const std::size_t word = position + 1 + static_cast<std::size_t>(operand);
      for (const int step : {-1, 1})
        change(word, static_cast<std::int16_t>(code[word] + step),
               name + " index " + std::to_string(code[word]) + " moved by " + std::to_string(step));
    }
    position += 1 + static_cast<std::size_t>(count);
  }
  return changes;
}

class DamagedPackage : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    set_package_progress_stream(nullptr);
    set_diagnostics_channel(diagnostics_);
  }
  void TearDown() override {
    set_diagnostics_channel(std::cerr);
    set_package_progress_stream(&std::cout);
    VmTest::TearDown();
  }

  // The body of `source` compiled, the package it installs left uninstalled.
  std::string compiled_body(const char* source, const std::string& expected) {
    const CompileOutput output = compile_source(source, "");
    EXPECT_EQ(output.error_count, 0) << consolle_take();
    EXPECT_EQ(show(run("main", {int_cell(3)})), expected);
    clear_all_packages();
    consolle_clear();
    return base64_decode(extract_base64(output.package).base64);
  }

  // Installs `body` and takes it out again; false when it is refused, counted as damage
  // or as another error.
  bool installs(const std::string& body) {
    bool installed = false;
    try {
      installed = install_package_body(body);
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "installation ran out of memory";
    } catch (const std::exception& error) {
      const std::string text = error.what();
      EXPECT_FALSE(text.empty());
      ++(text.find("Damaged package: ") != std::string::npos ? damaged_ : other_errors_);
    }
    if (!installed) {
      EXPECT_TRUE(pack.empty()) << "a refused package was installed in part";
    }
    clear_all_packages();
    consolle_clear();
    return installed;
  }

  // What the runs of a child process answered, in order, and how the child ended: "ran",
  // "looped" when a run was stopped, else what killed it.
  struct ChildRuns {
    std::vector<std::string> answers;
    std::string ending;
  };

  // Runs `work` in a child process; `work` hands each answer to the function it is
  // given, which sends it to the parent at once and then gives the next run
  // `milliseconds` of processor time (not of the clock, so that a busy machine changes
  // nothing) before the child is stopped. The limits of the stack, the arrays and the
  // call depth are low, so that a run that grows something meets its limit soon.
  template <class Work>
  ChildRuns run_in_child(Work work) {
    ChildRuns runs;
    int channel[2];
    if (pipe(channel) != 0) return {{}, "no pipe"};
    std::cout.flush();
    const pid_t child = fork();
    if (child < 0) return {{}, "no child process"};
    if (child == 0) {
      close(channel[0]);
      if (!kSanitized) {
        const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};  // a runaway run meets bad_alloc
        setrlimit(RLIMIT_AS, &memory);
      }
      max_stack_values = 10000;
      max_array_elements = 10000;
      max_call_depth = 200;
      const auto stop_after = [](int milliseconds) {
        const itimerval stop{{0, 0}, {milliseconds / 1000, (milliseconds % 1000) * 1000}};
        setitimer(ITIMER_PROF, &stop, nullptr);
      };
      const auto answer = [&](const std::string& text, int next_milliseconds) {
        const std::string record = text + '\0';
        if (write(channel[1], record.data(), record.size()) != static_cast<ssize_t>(record.size())) _exit(4);
        stop_after(next_milliseconds);
      };
      work(answer, stop_after);
      _exit(0);
    }
    close(channel[1]);
    std::string written;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
      written.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    runs.ending = "ran";
    if (WIFSIGNALED(status))
      runs.ending = WTERMSIG(status) == SIGPROF ? "looped" : "killed by signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
      runs.ending = "exit status " + std::to_string(WEXITSTATUS(status));
    for (std::size_t from = 0, end; (end = written.find('\0', from)) != std::string::npos; from = end + 1)
      runs.answers.push_back(written.substr(from, end - from));
    return runs;
  }

  // Which layers above the handlers ran since vm_counters was reset, as three letters put
  // ahead of an answer: a leaf call (L), a loop plan (P), a step of the loop's own (S);
  // '-' for each that did not.
  static std::string layers_seen() {
    const VmCounters& c = vm_counters;
    const bool steps = c.locals_declared_by_calls + c.text_locals_declared + c.parameters_converted +
                           c.texts_returned + c.text_element_steps + c.number_element_steps + c.texts_compared +
                           c.texts_joined + c.compare_jumps + c.expression_tests + c.logic_steps + c.compared_loads +
                           c.locals_copied + c.globals_moved + c.numbers_converted + c.wide_expressions +
                           c.constants_converted >
                       0;
    return std::string(c.leaf_calls > 0 ? "L" : "-") + (c.plans_run > 0 ? "P" : "-") + (steps ? "S" : "-");
  }

  // main(3) of the package installed, run with `layers`; its answer as show() writes it.
  std::string run_main(VmLayers layers) {
    vm_layers() = layers;
    for (package& record : pack) init_package_global_values(record);  // each run starts alike
    return show(run("main", {int_cell(3)}));
  }

  // Runs each of `bodies` (which install) with the handlers alone and with all layers,
  // both ways round, many in one child process. The handlers run first; when they
  // answer, all layers must give the same answer (a run the layers do not finish in
  // the handlers' time is tried alone with forty times as long). When the handlers
  // are stopped, all layers alone get a fifth of that time in a child of their own;
  // when they answer, the handlers get forty times as long again, so that a run the
  // layers only finish sooner is told apart from one that the handlers never finish.
  // Answers for each body "ran" or "looped", else what went wrong.
  std::vector<std::string> compare_layers(const std::vector<std::string>& bodies) {
    constexpr int kHandlersTime = 50;  // milliseconds; a run that ends takes one or two
    std::vector<std::string> outcomes;
    const auto alone = [&](const std::string& body, VmLayers layers, int milliseconds) {
      const ChildRuns runs = run_in_child([&](const auto& answer, const auto& stop_after) {
        install_package_body(body);
        stop_after(milliseconds);
        answer(run_main(layers), milliseconds);
      });
      return runs.answers.empty() ? std::optional<std::string>() : runs.answers[0];
    };
    while (outcomes.size() < bodies.size()) {
      const std::size_t first = outcomes.size();
      const ChildRuns runs = run_in_child([&](const auto& answer, const auto& stop_after) {
        stop_after(kHandlersTime);
        for (std::size_t k = first; k < bodies.size(); ++k) {
          install_package_body(bodies[k]);
          answer(run_main(VmLayers::kHandlersOnly), 8 * kHandlersTime);
          vm_counters = VmCounters{};
          const std::string layers = run_main(VmLayers::kAll);
          answer(layers_seen() + layers, kHandlersTime);
          clear_all_packages();
        }
      });
      const std::vector<std::string>& answers = runs.answers;
      for (std::size_t k = 0; k + 1 < answers.size(); k += 2) {
        const std::string layers = answers[k + 1].substr(3);
        leaf_calls_seen_ += answers[k + 1][0] == 'L';
        plans_seen_ += answers[k + 1][1] == 'P';
        steps_seen_ += answers[k + 1][2] == 'S';
        outcomes.push_back(answers[k] == layers ? "ran" : "handlers alone: " + answers[k] + "\nall layers: " + layers);
      }
      if (outcomes.size() == bodies.size()) break;
      const std::string& body = bodies[outcomes.size()];
      if (answers.size() % 2 == 1) {
        // The handlers answered and all layers were stopped: a busy machine can slow one
        // run past its share, so the layers get forty times as long alone before a run
        // that never ends is told apart from a slow one.
        const std::optional<std::string> layers =
            runs.ending == "looped" ? alone(body, VmLayers::kAll, 40 * kHandlersTime) : std::nullopt;
        outcomes.push_back(layers == answers.back()
                               ? "ran"
                               : "handlers alone: " + answers.back() + "\nall layers: " + layers.value_or(runs.ending));
      } else if (runs.ending != "looped") {
        outcomes.push_back("handlers alone: " + runs.ending);
      } else if (const std::optional<std::string> layers = alone(body, VmLayers::kAll, kHandlersTime / 5); !layers) {
        outcomes.push_back("looped");
      } else if (const std::optional<std::string> handlers = alone(body, VmLayers::kHandlersOnly, 40 * kHandlersTime);
                 handlers == layers) {
        outcomes.push_back("ran");
      } else {
        outcomes.push_back("handlers alone: " + handlers.value_or("looped") + "\nall layers: " + *layers);
      }
    }
    return outcomes;
  }

  // Installs each change, then compares the layers on every one that installs; each
  // failure names its change.
  void check_changes(const std::vector<std::string>& what, const std::vector<std::string>& bodies) {
    std::vector<std::string> installed, installed_what;
    for (std::size_t k = 0; k < bodies.size(); ++k) {
      SCOPED_TRACE(what[k]);
      if (!installs(bodies[k])) continue;
      installed.push_back(bodies[k]);
      installed_what.push_back(what[k]);
    }
    const std::vector<std::string> outcomes = compare_layers(installed);
    int ran = 0, looped = 0;
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
      if (outcomes[k] == "ran")
        ++ran;
      else if (outcomes[k] == "looped")
        ++looped;
      else
        ADD_FAILURE() << installed_what[k] << ":\n" << outcomes[k];
    }
    std::cout << bodies.size() << " changes: " << damaged_ << " refused as damaged, " << other_errors_
              << " refused otherwise, " << ran << " ran, " << looped << " looped; of the runs compared, all layers "
              << "made leaf calls in " << leaf_calls_seen_ << ", ran loop plans in " << plans_seen_
              << " and steps of the loop's own in " << steps_seen_ << "\n";
    EXPECT_GT(damaged_, 0);
    EXPECT_GT(ran, 0);
  }

  std::ostringstream diagnostics_;
  int damaged_ = 0;
  int other_errors_ = 0;
  // Runs compared in which all layers made a leaf call, ran a loop plan, ran a step of
  // the loop's own: the layers the comparison is about did run.
  int leaf_calls_seen_ = 0;
  int plans_seen_ = 0;
  int steps_seen_ = 0;
};

TEST_F(DamagedPackage, EveryOneByteChangeIsRefusedOrRunsCleanly) {
  const std::string body = compiled_body(kSmallPackage, "text:caught 3a/b/2,4,6,3");
  std::vector<std::string> what, bodies;
  for (std::size_t position = 0; position < body.size(); ++position) {
    for (const char change : {'\x01', '\x40'}) {
      what.push_back("byte " + std::to_string(position) + " changed by " + std::to_string(change));
      bodies.push_back(body);
      bodies.back()[position] = static_cast<char>(body[position] ^ change);
    }
  }
  check_changes(what, bodies);
  EXPECT_GT(steps_seen_, 0);
}

TEST_F(DamagedPackage, EveryStructuredChangeIsRefusedOrAnswersAlikeInEveryLayer) {
  const std::string body = compiled_body(
      kLoopPackage, "text:a2a3a4a5a6a7a8a9a10a11a12a13a14a15a16xxxxxxxxxxxxx 29 1241 1500 50 590 4 620.000000");
  const CompiledPackage tables = tables_of(body);
  std::vector<std::string> what, bodies;
  for (const CodeChange& change : structured_changes(tables.binary)) {
    CompiledPackage changed = tables;
    changed.binary = change.code;
    what.push_back(change.what);
    bodies.push_back(build_package_body(changed).bytes);
  }
  check_changes(what, bodies);
  EXPECT_GT(leaf_calls_seen_, 0);
  EXPECT_GT(plans_seen_, 0);
  EXPECT_GT(steps_seen_, 0);
}

}  // namespace
