// Virtual-machine benchmarks: each program runs on the VM under Google Benchmark, then
// the same program runs in the lua5.4 interpreter, and the ratio of the two times per
// run is printed (ZYL/Lua; below 1 means the VM is faster).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/vm_programs.h"
#include "packages/package_state.h"
#include "tests/vm/assembler.h"
#include "vm/package_globals.h"
#include "vm/runtime.h"

namespace {

vstack run_program(const BenchProgram& program) {
  FunctionInfo fi;
  findFunctionByLabel(program.name, fi);
  ZYL_Runtime runtime;
  runtime.initRuntime();
  vstack argument(TYPE_INT);
  argument.ival = program.argument;
  runtime.push(argument);
  return runtime.execute_Function(fi);
}

void run_on_vm(benchmark::State& state, const BenchProgram* program) {
  for (auto _ : state) benchmark::DoNotOptimize(run_program(*program));
}

// Seconds per run of the VM version, measured over at least half a second.
double vm_seconds(const BenchProgram& program) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  int runs = 0;
  do {
    run_program(program);
    ++runs;
  } while (Clock::now() - start < std::chrono::milliseconds(500));
  return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

// Seconds per run of the Lua version, or a negative value when lua5.4 cannot run it.
double lua_seconds(const BenchProgram& program) {
  char path[] = "/tmp/zyl_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1.0;
  close(fd);
  {
    std::ofstream script(path);
    script << program.lua << "\nlocal runs, start = 0, os.clock()\n"
           << "repeat run(" << program.argument << ") runs = runs + 1 until os.clock() - start >= 0.5\n"
           << "print(string.format('%.9f', (os.clock() - start) / runs))\n";
  }
  const std::string command = std::string("lua5.4 ") + path + " 2>/dev/null";
  double seconds = -1.0;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
    pclose(pipe);
  }
  std::remove(path);
  return seconds;
}

void print_ratios() {
  std::printf("\n%-14s %12s %12s %10s\n", "program", "ZYL ms", "Lua ms", "ZYL/Lua");
  for (const BenchProgram& program : bench_programs()) {
    const double zyl = vm_seconds(program);
    const double lua = lua_seconds(program);
    if (lua <= 0) {
      std::printf("%-14s %12.3f %12s %10s\n", program.name.c_str(), zyl * 1e3, "n/a", "n/a");
      continue;
    }
    std::printf("%-14s %12.3f %12.3f %10.2f\n", program.name.c_str(), zyl * 1e3, lua * 1e3, zyl / lua);
  }
}

}  // namespace

int main(int argc, char** argv) {
  install_vm_package_hooks();
  for (const BenchProgram& program : bench_programs()) {
    install_source("bench_" + program.name, program.assembly);
    benchmark::RegisterBenchmark(("vm/" + program.name).c_str(), run_on_vm, &program)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratios();
  return 0;
}
