// Virtual-machine benchmarks: the ZYL programs of vm_programs.zyl are compiled once
// through the compiler and installed like any package, each one runs on the VM under
// Google Benchmark, then the same program of vm_programs.lua runs in the lua5.4
// interpreter. The table at the end gives, at two sizes of each program (the second
// about twice the work of the first), the CPU time of one run on each side (the
// fastest of a few rounds that alternate between the sides, so that a busy machine
// disturbs the ratio less) and the ratio ZYL/Lua (below 1 means the VM is faster), then
// how much longer the larger size took on each side (the same growth on both sides
// means the VM's cost grows as Lua's does), and checks that both sides computed the
// same result (the exit code is 1 when not).
//
// Beside the ratios, when valgrind is installed, the table gives the instructions the
// VM ran for one run at the first size (callgrind, counting only execute_Function, so
// that compiling the programs and starting up drop out). Unlike the times, a count is the
// same on every run on every machine with the same build: a change of the VM, the
// compiler or its flags that costs 10 % or 80 % shows in it plainly, without a timed test.
//
// `bench_vm --table [NAME ...]` prints only the table, for the named programs or all;
// `bench_vm --counts [NAME ...]` only the instruction counts; `bench_vm --kept` only the
// memory of explode: its peak, what stays once all is dropped and what lines kept from
// a dropped text hold.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/vm_programs.h"
#include "compiler/compile.h"
#include "compiler/diagnostics.h"
#include "core/consolle.h"
#include "packages/package_state.h"
#include "vm/package_globals.h"
#include "vm/runtime.h"

namespace {

constexpr int kRounds = 5;               // timing rounds per side; the fastest counts
constexpr double kRoundSeconds = 0.3;    // CPU time of one round

struct CompiledProgram {
  const BenchProgram* program;
  FunctionInfo function;
};

// Compiles the ZYL programs into an installed package and finds each function. On a
// compile error the compiler's messages go to standard error and the list is empty.
std::vector<CompiledProgram> compile_programs() {
  install_vm_package_hooks();
  const std::string source = zyl_programs_source();
  SetSourceFile("vm_programs.zyl");
  SetListingFormat("");
  SetDebLevel(0);
  set_package_progress_stream(nullptr);  // keep the package writer's lines out of the report
  const int errors = compile_source(source, "").error_count;
  const std::string console = consolle_take();
  if (errors != 0) {
    std::fprintf(stderr, "bench_vm: vm_programs.zyl does not compile:\n%s\n", console.c_str());
    return {};
  }
  std::vector<CompiledProgram> compiled;
  for (const BenchProgram& program : bench_programs()) {
    FunctionInfo function;
    if (!findFunctionByLabel(program.name, function)) {
      std::fprintf(stderr, "bench_vm: vm_programs.zyl has no function %s\n", program.name);
      return {};
    }
    compiled.push_back({&program, function});
  }
  return compiled;
}

// One call on a fresh runtime, as the plug-in makes one for every call.
vstack run_on_vm(const CompiledProgram& compiled, int n) {
  ZYL_Runtime runtime;
  runtime.initRuntime();
  vstack argument(TYPE_INT);
  argument.ival = n;
  runtime.push(argument);
  FunctionInfo function = compiled.function;
  return runtime.execute_Function(function);
}

void benchmark_on_vm(benchmark::State& state, const CompiledProgram* compiled) {
  for (auto _ : state) benchmark::DoNotOptimize(run_on_vm(*compiled, compiled->program->argument));
}

// The result as Lua's tostring shows the same value, for comparing the two sides.
std::string lua_text_of(const vstack& result) {
  switch (result.type) {
    case TYPE_INT:
    case TYPE_BOOL: return std::to_string(result.ival);
    case TYPE_LONG: return std::to_string(result.lval);
    case TYPE_STRING: return result.text;
    case TYPE_DOUBLE: {
      char text[64];
      std::snprintf(text, sizeof text, "%.14g", result.dval);
      std::string shown = text;
      if (shown.find_first_not_of("-0123456789") == std::string::npos) shown += ".0";
      return shown;
    }
    default: return "(value of type " + std::to_string(result.type) + ")";
  }
}

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds of one run on the VM: the average over one round.
double vm_round_seconds(const CompiledProgram& compiled, int n) {
  const double start = cpu_seconds();
  int runs = 0;
  do {
    run_on_vm(compiled, n);
    ++runs;
  } while (cpu_seconds() - start < kRoundSeconds);
  return (cpu_seconds() - start) / runs;
}

struct LuaOutcome {
  bool ran = false;
  std::string result;     // tostring of the function's result
  double seconds = 0.0;   // CPU seconds of one run over one round, timed as on the VM side
};

// One round of the program in a lua5.4 process; `chunk` is vm_programs.lua.
LuaOutcome lua_round(const std::string& chunk, const char* name, int n) {
  LuaOutcome outcome;
  char path[] = "/tmp/zyl_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return outcome;
  close(fd);
  {
    std::ofstream script(path);
    script << chunk << "\nlocal run, n = " << name << ", " << n << "\n"
           << "print(tostring(run(n)))\n"
           << "local runs, start = 0, os.clock()\n"
           << "repeat run(n) runs = runs + 1 until os.clock() - start >= " << kRoundSeconds << "\n"
           << "print(string.format('%.9f', (os.clock() - start) / runs))\n";
  }
  const std::string command = std::string("lua5.4 ") + path + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    pclose(pipe);
  }
  std::remove(path);
  const size_t line_end = output.find('\n');
  if (line_end == std::string::npos) return outcome;
  outcome.result = output.substr(0, line_end);
  outcome.ran = std::sscanf(output.c_str() + line_end + 1, "%lf", &outcome.seconds) == 1;
  return outcome;
}

struct SizeOutcome {
  double zyl = 0.0;  // seconds of one run
  double lua = 0.0;  // seconds of one run; not positive when Lua did not run
  bool same = true;  // both sides gave the same result
  std::string zyl_result;
  std::string lua_result;
};

// One size of one program on both sides. Rounds alternate between the sides, so that
// a change in the machine's load reaches both; the fastest round of each side counts.
SizeOutcome measure_size(const std::string& chunk, const CompiledProgram& compiled, int n) {
  SizeOutcome outcome;
  outcome.zyl_result = lua_text_of(run_on_vm(compiled, n));
  outcome.zyl = std::numeric_limits<double>::infinity();
  outcome.lua = std::numeric_limits<double>::infinity();
  bool lua_ran = false;
  for (int round = 0; round < kRounds; ++round) {
    outcome.zyl = std::min(outcome.zyl, vm_round_seconds(compiled, n));
    const LuaOutcome lua = lua_round(chunk, compiled.program->name, n);
    if (!lua.ran) break;
    lua_ran = true;
    outcome.lua_result = lua.result;
    outcome.lua = std::min(outcome.lua, lua.seconds);
  }
  if (!lua_ran) outcome.lua = 0.0;
  outcome.same = !lua_ran || outcome.zyl_result == outcome.lua_result;
  return outcome;
}

bool selected(const BenchProgram& program, const std::vector<std::string>& only) {
  return only.empty() || std::find(only.begin(), only.end(), program.name) != only.end();
}

bool valgrind_installed() { return std::system("command -v valgrind >/dev/null 2>&1") == 0; }

// The instructions of one run of each selected program at its first size, counted by
// callgrind inside execute_Function, with kCountJobs programs counted at a time; a
// program whose count could not be read is missing from the map.
constexpr size_t kCountJobs = 4;
std::map<std::string, uint64_t> instruction_counts(const std::vector<CompiledProgram>& programs,
                                                   const std::vector<std::string>& only) {
  std::map<std::string, uint64_t> counts;
  std::vector<const BenchProgram*> chosen;
  for (const CompiledProgram& compiled : programs)
    if (selected(*compiled.program, only)) chosen.push_back(compiled.program);
  for (size_t first = 0; first < chosen.size(); first += kCountJobs) {
    std::vector<std::pair<const BenchProgram*, FILE*>> running;
    for (size_t k = first; k < std::min(chosen.size(), first + kCountJobs); ++k) {
      const std::string command =
          "valgrind --tool=callgrind --callgrind-out-file=/dev/null "
          "--toggle-collect='ZYL_Runtime::execute_Function*' /proc/" +
          std::to_string(getpid()) + "/exe --once " + chosen[k]->name + " " + std::to_string(chosen[k]->argument) +
          " 2>&1 >/dev/null";
      if (FILE* pipe = popen(command.c_str(), "r")) running.emplace_back(chosen[k], pipe);
    }
    for (const auto& [program, pipe] : running) {
      std::string output;
      char buffer[4096];
      size_t count;
      while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
      const int status = pclose(pipe);
      const size_t at = output.find("Collected : ");
      unsigned long long collected = 0;
      if (status == 0 && at != std::string::npos &&
          std::sscanf(output.c_str() + at + 12, "%llu", &collected) == 1)
        counts[program->name] = collected;
    }
  }
  return counts;
}

// The counts of instruction_counts, one line each.
void print_counts(const std::vector<CompiledProgram>& programs, const std::vector<std::string>& only) {
  const std::map<std::string, uint64_t> counts = instruction_counts(programs, only);
  std::printf("\nInstructions of one run at n1 (callgrind, execute_Function)\n");
  for (const CompiledProgram& compiled : programs) {
    const BenchProgram& program = *compiled.program;
    if (!selected(program, only)) continue;
    const auto found = counts.find(program.name);
    if (found == counts.end())
      std::printf("%-20s %8d %14s\n", program.name, program.argument, "n/a");
    else
      std::printf("%-20s %8d %14llu\n", program.name, program.argument,
                  static_cast<unsigned long long>(found->second));
  }
}

// Prints the ratio table of the programs named in `only` (all when empty), with each
// program's instruction count at n1 when valgrind is installed; false when a program's
// results differ between the sides.
bool print_ratios(const std::vector<CompiledProgram>& programs, const std::vector<std::string>& only) {
  bool same_results = true;
  const std::string chunk = lua_programs_source();
  // Counted before any timing, so that the counting processes do not slow the timed
  // rounds down.
  const std::map<std::string, uint64_t> counts =
      valgrind_installed() ? instruction_counts(programs, only) : std::map<std::string, uint64_t>{};
  std::printf("\nCPU time of one run (fastest of %d rounds) at two sizes n1 and n2; ZYL instr: instructions\n"
              "of one run at n1 (callgrind; n/a without valgrind)\n", kRounds);
  std::printf("%-16s %8s %9s %9s %7s %13s %8s %9s %9s %7s %7s %7s\n", "program", "n1", "ZYL ms", "Lua ms",
              "ZYL/Lua", "ZYL instr", "n2", "ZYL ms", "Lua ms", "ZYL/Lua", "ZYL x", "Lua x");
  for (const CompiledProgram& compiled : programs) {
    const BenchProgram& program = *compiled.program;
    if (!selected(program, only)) continue;
    const SizeOutcome small = measure_size(chunk, compiled, program.argument);
    const SizeOutcome large = measure_size(chunk, compiled, program.larger);
    const auto lua_column = [](const SizeOutcome& size, char* text, size_t room) {
      if (size.lua > 0) std::snprintf(text, room, "%9.3f %7.2f", size.lua * 1e3, size.zyl / size.lua);
      else std::snprintf(text, room, "%9s %7s", "n/a", "n/a");
    };
    char small_lua[32];
    char large_lua[32];
    lua_column(small, small_lua, sizeof small_lua);
    lua_column(large, large_lua, sizeof large_lua);
    char lua_growth[16] = "n/a";
    if (small.lua > 0 && large.lua > 0) std::snprintf(lua_growth, sizeof lua_growth, "%.2f", large.lua / small.lua);
    char instructions[24] = "n/a";
    if (const auto found = counts.find(program.name); found != counts.end())
      std::snprintf(instructions, sizeof instructions, "%llu", static_cast<unsigned long long>(found->second));
    std::printf("%-16s %8d %9.3f %s %13s %8d %9.3f %s %7.2f %7s\n", program.name, program.argument,
                small.zyl * 1e3, small_lua, instructions, program.larger, large.zyl * 1e3, large_lua,
                large.zyl / small.zyl, lua_growth);
    for (const SizeOutcome* size : {&small, &large}) {
      if (size->same) continue;
      same_results = false;
      std::printf("  results differ: ZYL %.60s, Lua %.60s\n", size->zyl_result.c_str(), size->lua_result.c_str());
    }
  }
  return same_results;
}

// Runs `measure` in a child process (so that nothing before it counts) and brings back
// the number it answers; negative when the child could not be started, failed or sent
// nothing.
template <typename Measure>
double measured_in_child(Measure measure) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return -1;
  }
  if (child == 0) {
    close(channel[0]);
    const double value = measure();
    const bool sent = write(channel[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  double value = -1;
  if (read(channel[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) value = -1;
  close(channel[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return value;
}

// The resident memory of this process, in kB.
double resident_kb() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    long size = 0;
    if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2) pages = 0;
    std::fclose(statm);
  }
  return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// What one run of function `name` of vm_programs.zyl with `argument` adds to the
// resident memory (in a child process, so that nothing before counts), in MB: at its
// peak, or what stays with the process once the run returned and dropped all it made
// (`after`); negative when it could not be measured.
double resident_growth_mb(const char* name, int argument, bool after = false) {
  FunctionInfo function;
  if (!findFunctionByLabel(name, function)) return -1;
  return measured_in_child([name, argument, after, &function] {
    const double before_kb = resident_kb();
    const BenchProgram program{name, 0, 0};
    run_on_vm(CompiledProgram{&program, function}, argument);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double grown_kb = after ? resident_kb() - before_kb : static_cast<double>(usage.ru_maxrss) - before_kb;
    return std::max(0.0, grown_kb / 1024.0);
  });
}

// The bytes the allocator has handed out and not taken back.
double bytes_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

// Takes the place of the console's text while a run prints, and notes the bytes in use
// at its first print.
class NotingConsole : public std::streambuf {
 public:
  double noted = -1;

 protected:
  int_type overflow(int_type c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize count) override {
    if (noted < 0) noted = bytes_in_use();
    return count;
  }
};

// The bytes in use (in MB) when function `name` of vm_programs.zyl prints, run with
// `argument` in a child process; negative when it could not be measured.
double in_use_at_print_mb(const char* name, int argument) {
  FunctionInfo function;
  if (!findFunctionByLabel(name, function)) return -1;
  return measured_in_child([name, argument, &function] {
    NotingConsole noting;
    consolle.rdbuf(&noting);
    const BenchProgram program{name, 0, 0};
    run_on_vm(CompiledProgram{&program, function}, argument);
    return noting.noted / 1e6;
  });
}

// The memory of explode over a text of 99 MB split into 1,000,000 lines, 1,000 of them
// kept once the text and the other lines are dropped: the peak of the run over the
// text's size, what stays with the process once all is dropped, and what the kept lines
// hold, as the parts explode cut and as copies (the memory in use while they alone
// remain, less that of the same run keeping no line).
void print_explode_memory() {
  constexpr int kLines = 1000000;
  constexpr double kTextMb = kLines * 99 / 1e6;
  const double peak = resident_growth_mb("kept_parts", kLines);
  const double stays = resident_growth_mb("kept_parts", kLines, true);
  if (peak < 0 || stays < 0)
    std::printf("memory of explode: not measured\n");
  else
    std::printf("explode of a %.0f MB text: peak %.0f MB (%.2f times the text), %.0f MB stay once all is dropped\n",
                kTextMb, peak, peak / kTextMb, stays);
  const double none = in_use_at_print_mb("kept_none", kLines);
  const double parts = in_use_at_print_mb("kept_parts", kLines);
  const double copies = in_use_at_print_mb("kept_copies", kLines);
  if (none < 0 || parts < 0 || copies < 0) {
    std::printf("memory held by kept lines: not measured\n");
    return;
  }
  std::printf("memory held by 1,000 lines of 99 bytes kept from a 99 MB text once it is dropped: "
              "as parts %.2f MB, as copies %.2f MB\n", parts - none, copies - none);
}

// `bench_vm --once NAME N` runs function NAME of vm_programs.zyl (a program of the table
// or any other) once with the int argument N and prints its result (for instruction
// counts under callgrind, where a timed table would take too long).
int run_once(const char* name, const char* argument) {
  FunctionInfo function;
  if (!findFunctionByLabel(name, function)) {
    std::fprintf(stderr, "bench_vm: vm_programs.zyl has no function %s\n", name);
    return 1;
  }
  const BenchProgram program{name, 0, 0};
  const int n = std::atoi(argument);
  std::printf("%s(%d) = %s\n", name, n, lua_text_of(run_on_vm(CompiledProgram{&program, function}, n)).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<CompiledProgram> programs;
  try {
    programs = compile_programs();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_vm: %s\n", error.what());
    return 1;
  }
  if (programs.empty()) return 1;
  if (argc == 4 && std::string(argv[1]) == "--once") return run_once(argv[2], argv[3]);
  if (argc == 2 && std::string(argv[1]) == "--kept") {
    print_explode_memory();
    return 0;
  }
  if (argc >= 2 && std::string(argv[1]) == "--counts") {
    print_counts(programs, std::vector<std::string>(argv + 2, argv + argc));
    return 0;
  }
  if (argc >= 2 && std::string(argv[1]) == "--table")
    return print_ratios(programs, std::vector<std::string>(argv + 2, argv + argc)) ? 0 : 1;
  // Measured before the benchmarks run, so that the children do not start with the
  // free memory the benchmarks leave in the allocator's pools.
  const double ints_mb = resident_growth_mb("array_append_sum", 1000000);
  const double texts_mb = resident_growth_mb("array_texts", 1000000);
  for (const CompiledProgram& compiled : programs)
    benchmark::RegisterBenchmark((std::string("vm/") + compiled.program->name).c_str(), benchmark_on_vm, &compiled)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const bool same = print_ratios(programs, {});
  std::printf("\npeak memory growth of array_append_sum (1M ints): %.0f MB\n", ints_mb);
  std::printf("peak memory growth of array_texts (1M texts): %.0f MB\n", texts_mb);
  print_explode_memory();
  return same ? 0 : 1;
}
