// The benchmark programs' table and their source files.
#include "bench/vm_programs.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string read_bench_file(const char* name) {
  const std::string path = std::string(ZYL_BENCH_SOURCE_DIR) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("Cannot read benchmark source: " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

const std::vector<BenchProgram>& bench_programs() {
  // Function-local so that no static constructor runs before main. The second size
  // doubles the work: twice the argument, or for fib two more levels (2.6 times the
  // calls) and for the matrix products 1.26 times the side (twice the multiplications).
  // From mid_scan on, the programs of texts take four times the work (for bubble_sort
  // twice the texts), so that a cost growing faster than the work shows plainly.
  static const std::vector<BenchProgram> programs = {
      {"fib", 25, 27},
      {"int_loop", 1000000, 2000000},
      {"double_loop", 1000000, 2000000},
      {"string_build", 20000, 40000},
      {"array_sum", 1000000, 2000000},
      {"text_append_1mb", 100000, 200000},
      {"text_append_10mb", 1000000, 2000000},
      {"array_append_sum", 1000000, 2000000},
      {"array_texts", 100000, 200000},
      {"text_reads", 10000, 20000},
      {"keyed_array", 100000, 200000},
      {"matrix_product", 300, 378},
      {"matrix_index", 120, 151},
      {"word_count", 100000, 200000},
      {"quicksort", 100000, 200000},
      {"sieve", 1000000, 2000000},
      {"text_scan", 100000, 200000},
      {"nested_calls", 300000, 600000},
      {"date_loop", 1000000, 2000000},
      {"json_read", 100000, 200000},
      {"binary_search", 100000, 200000},
      {"digits_collatz", 200000, 400000},
      {"int_parameters", 1000000, 2000000},
      {"takeuchi", 10, 20},
      {"text_parameters", 200000, 400000},
      {"mid_scan", 30000, 120000},
      {"mid_scan_utf8", 30000, 120000},
      {"csv_build", 50000, 200000},
      {"bubble_sort", 2000, 4000},
      {"sort_texts", 50000, 200000},
      {"implode_texts", 50000, 200000},
      {"explode_lines", 100000, 400000},
      {"append_number_first", 50000, 200000},
      {"append_double", 50000, 200000},
      {"append_call", 50000, 200000},
      {"append_json", 50000, 200000},
      {"append_choice", 50000, 200000},
      {"append_chain", 50000, 200000},
      {"append_element", 50000, 200000},
      {"mandelbrot", 200, 283},
      {"append_after_empty", 50000, 200000},
      {"append_length_utf8", 50000, 200000},
      {"mid_descending_utf8", 30000, 120000},
      {"mid_random_utf8", 30000, 120000},
      {"text_local_calls", 300000, 600000},
      {"double_parameters", 1000000, 2000000},
      {"long_parameters", 1000000, 2000000},
      {"recursion_with_local", 300, 600},
      {"text_choice_calls", 300000, 600000},
      {"global_counters", 1000000, 2000000},
      {"global_totals", 1000000, 2000000},
      {"long_recursion", 25, 27},
  };
  return programs;
}

std::string zyl_programs_source() { return read_bench_file("vm_programs.zyl"); }

std::string lua_programs_source() { return read_bench_file("vm_programs.lua"); }
