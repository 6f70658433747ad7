// Control structures, TRY/CATCH and macros written in ZYL source, compiled and run:
// what the code shapes do on the virtual machine.
#include <gtest/gtest.h>

#include <string>

#include "tests/vm/text/text_vm_fixture.h"

namespace {

class CompiledStatements : public TextVm {
 protected:
  // Compiles `source` (package t, first global g), runs f and returns g afterwards.
  std::string run(const std::string& source) {
    FunctionInfo fi = compile_function(source, "f");
    if (fi.package_index < 0) return "not compiled";
    fresh_runtime().execute_Function(fi);
    return show(globals_of(fi).at(0));
  }
};

TEST_F(CompiledStatements, RunAsTheirShapesSay) {
  const struct {
    const char* source;
    const char* result;
  } cases[] = {
      {"long g;\nfunction f()\n  int i;\n  for (i = 1, 10) g += i; endfor\nend\n", "long:55"},
      {"int g;\nfunction f()\n  int i;\n  for (i = 5, 1, -1) g += 1; endfor\nend\n", "int:5"},
      {"int g;\nfunction f()\n  int i;\n  for (i = 1, 100) if (i == 4) then break; endif g = i; endfor\n"
       "  g = g + 10;\nend\n",
       "int:13"},
      {"int g;\nfunction f()\n  while (true) g += 1; if (g == 3) then break; endif endwhile\nend\n", "int:3"},
      {"int g;\nfunction f()\n  repeat g += 2; until (g >= 6)\nend\n", "int:6"},
      {"string g;\nfunction f()\n  int a = 2;\n"
       "  case :(a == 1) g = \"one\"; :(a == 2) g = \"two\"; default g = \"other\"; endcase\nend\n",
       "text:two"},
      {"string g;\nfunction f()\n  int a = 7;\n"
       "  case :(a == 1) g = \"one\"; default g = \"other\"; endcase\nend\n",
       "text:other"},
      {"string g;\nfunction f()\n  if (false) then g = \"a\"; elseif (true) then g = \"b\"; else g = \"c\"; endif\nend\n",
       "text:b"},
      {"string g;\nfunction f()\n  try throw \"x\"; catch g = last_error; endtry\nend\n",
       "text:ERROR - Exception: Thrown in: f:x\n(pc:9)\n"},
      {"int g;\nfunction f()\n  try g += 1; throw \"x\"; catch tryagain; endtry\nend\n", "int:4"},
      {"int g;\nfunction f()\n  try g += 1; throw \"x\"; catch tryagain(1); endtry\nend\n", "int:2"},
      // A break out of a TRY body leaves the loop and the statements after it run.
      {"int g;\nfunction f()\n  while (true) try g = 1; break; catch g = 5; endtry endwhile\n  g += 1;\nend\n",
       "int:2"},
      {"int g;\nfunction f()\n  macro add(int a) g += a; endmacro\n  add(2);\n  add(3);\nend\n", "int:5"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.source), c.result) << c.source;
}

}  // namespace
