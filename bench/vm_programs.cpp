// Benchmark programs in assembler text and in Lua.
#include "bench/vm_programs.h"

const std::vector<BenchProgram>& bench_programs() {
  // Function-local so that no static constructor runs before main.
  static const std::vector<BenchProgram> programs = {
      {"fib", 25,
       R"(
func fib 1
DECL 0 1
LDPARX 0
LDVARL 0
LDINT 2
SKP_GEQ
JMP base
LDVARL 0
SUBC 1
CALL @fib 1
LDVARL 0
SUBC 2
CALL @fib 1
ADD_II
RETURN 1
base:
LDVARL 0
RETURN 1
)",
       R"(
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
function run(n) return fib(n) end
)"},
      {"int_loop", 1000000,
       R"(
func int_loop 1
DECL 0 1
LDPARX 0
DECL 1 1
DECL 2 2
LDINT 0
STOREL 2
LDINT 1
STOREL 1
loop:
LDVARL 1
LDVARL 0
SKP_LEQ
JMP done
LDVARL 2
LDVARL 1
ADD_LI
STOREL 2
LDVARL 1
ADDC 1
STOREL 1
JMP loop
done:
LDVARL 2
RETURN 1
)",
       R"(
function run(n)
  local sum, i = 0, 1
  while i <= n do
    sum = sum + i
    i = i + 1
  end
  return sum
end
)"},
      {"double_loop", 1000000,
       R"(
func double_loop 1
DECL 0 1
LDPARX 0
DECL 1 1
DECL 2 5
LDINT 0
I2F
STOREL 2
LDINT 1
STOREL 1
loop:
LDVARL 1
LDVARL 0
SKP_LEQ
JMP done
LDVARL 2
LDVARL 1
LDNUM num:0.5
MUL_IF
ADD_FF
STOREL 2
LDVARL 1
ADDC 1
STOREL 1
JMP loop
done:
LDVARL 2
RETURN 1
)",
       R"(
function run(n)
  local sum, i = 0.0, 1
  while i <= n do
    sum = sum + i * 0.5
    i = i + 1
  end
  return sum
end
)"},
      {"string_build", 20000,
       R"(
func string_build 1
DECL 0 1
LDPARX 0
DECL 1 1
DECL 2 3
LDINT 1
STOREL 1
loop:
LDVARL 1
LDVARL 0
SKP_LEQ
JMP done
LDVARL 2
LDSTR "x"
CONC
STOREL 2
LDVARL 1
ADDC 1
STOREL 1
JMP loop
done:
LDVARL 2
RETURN 1
)",
       R"(
function run(n)
  local s, i = "", 1
  while i <= n do
    s = s .. "x"
    i = i + 1
  end
  return #s
end
)"},
  };
  return programs;
}
