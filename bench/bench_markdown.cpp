// Markdown render speed on inputs that are hard on a converter: deeply nested quotes
// and lists, a long run of backslashes, openings that never close, and an ordinary
// document, each at N and 2N bytes. Prints the time ratio of the two sizes per input,
// which stays near 2 while rendering is linear in the input size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "services/markdown.h"

namespace {

std::string repeated(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text.append(unit);
  return text;
}

struct Input {
  const char* name;
  std::string_view unit;
};

constexpr Input kInputs[] = {
    {"quotes", "> "},
    {"lists", "1. "},
    {"backslashes", "\\"},
    {"footnote openings", "[^"},
    {"superscript openings", "^("},
    {"document", "# Title\n\nSome *text* with `code`, ==marks== and x^2 [^n].\n\n"
                 "> a quote\n> - item\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n[^n]: note\n"},
};

void BM_Render(benchmark::State& state) {
  const Input& input = kInputs[state.range(0)];
  const std::string text = repeated(input.unit, static_cast<std::size_t>(state.range(1)));
  Markdown::Markdown converter;
  for (auto _ : state) benchmark::DoNotOptimize(converter.render(text));
  state.SetLabel(input.name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Render)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1 << 20, 2 << 20}})
    ->Unit(benchmark::kMillisecond);

// Best processor time of three renders.
double bestSeconds(const std::string& text) {
  Markdown::Markdown converter;
  double best = 1e100;
  for (int run = 0; run < 3; ++run) {
    const std::clock_t start = std::clock();
    benchmark::DoNotOptimize(converter.render(text));
    best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const Input& input : kInputs) {
    const double one = bestSeconds(repeated(input.unit, 4 << 20));
    const double two = bestSeconds(repeated(input.unit, 8 << 20));
    std::printf("markdown %s, 8 MB / 4 MB: %.3f s / %.3f s = %.2f (linear: about 2)\n", input.name, two, one,
                two / one);
  }
  benchmark::Shutdown();
  return 0;
}
