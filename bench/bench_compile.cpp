// Compile speed: a generated package of N source lines through the tokenizer and the
// compiler (the package is handed to a saver that keeps nothing). Reports tokens per
// second per size, then the time ratio of 4x the lines to 1x, which stays near 4
// while compile time is linear in the source size. Sources this long need more than
// the 32768 code words a package can address, so the compile reports "Package too
// large" once and goes on; that is the only error the benchmark accepts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <cstdio>
#include <string>

#include "compiler/compile.h"
#include "compiler/compiler_state.h"
#include "compiler/package_driver.h"
#include "compiler/tokenizer.h"
#include "core/consolle.h"

namespace {

void discardProduct(CompiledPackage&, const std::string&, std::string& storage) { storage.clear(); }

// About `lines` lines: functions of 25 lines with locals, literals and expressions.
std::string generateSource(int lines) {
  std::string source = "package bench \"generated\";\nint counter;\n";
  int written = 2;
  for (int function = 0; written < lines; ++function) {
    const std::string n = std::to_string(function);
    source += "function f" + n + "(int a, double b, string s)\n";
    source += "  int i = a * 2 + " + n + ";\n  double d;\n  string t;\n  long l = 100000 + a;\n";
    written += 5;
    for (int k = 0; k < 9 && written < lines; ++k, written += 2) {
      const std::string m = std::to_string(function * 10 + k);
      source += "  d = (b + i) * " + m + ".5 / (a + 1) - l;\n";
      source += "  t = s + \"item " + m + "\" + i + (d > 2.5 ? \"big\" : \"small\");\n";
    }
    source += "  counter += i;\nend\n";
    written += 2;
  }
  return source;
}

std::size_t compileOnce(const std::string& source) {
  std::vector<toc> tokens = tokenize(source.c_str());
  const std::size_t count = tokens.size();
  compile_tokens(std::move(tokens), "");
  consolle_clear();
  return count;
}

void BM_Compile(benchmark::State& state) {
  setProductSaver(&discardProduct);
  const std::string source = generateSource(static_cast<int>(state.range(0)));
  std::size_t tokens = 0;
  for (auto _ : state)
    tokens += compileOnce(source);
  if (compiler::error_counter != (compiler::sizeLimitReported ? 1 : 0))
    state.SkipWithError("the generated source does not compile");
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Compile)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Best processor time of three compiles (processor time: other load on the machine
// disturbs it less than wall time).
double bestSeconds(const std::string& source) {
  double best = 1e100;
  for (int run = 0; run < 3; ++run) {
    const std::clock_t start = std::clock();
    compileOnce(source);
    best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
  }
  return best;
}

} // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the process, so that repeated compiles reuse it instead of
  // paying the operating system for fresh pages each time (which on virtual machines
  // costs more than the compile and hides its own cost).
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  setProductSaver(&discardProduct);
  const std::string small = generateSource(10000);
  const std::string large = generateSource(40000);
  compileOnce(large); // warm-up: the first large compile also pays for mapping fresh memory
  const double one = bestSeconds(small);
  const double four = bestSeconds(large);
  std::printf("compile time, 40000 lines / 10000 lines: %.2f (linear: about 4)\n", four / one);
  benchmark::Shutdown();
  return 0;
}
