// Text and date operations written in ZYL source, compiled, installed and run: the
// operator forms that reach this family's instructions (text repetition, date and
// time literals and arithmetic, text comparison).
#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler_state.h"
#include "compiler/consolle.h"
#include "compiler/diagnostics.h"
#include "compiler/package_driver.h"
#include "compiler/tokenizer.h"
#include "packages/package_state.h"
#include "tests/vm_text/text_vm_fixture.h"

namespace {

class CompiledText : public TextVm {
 protected:
  // Compiles `source` (which must compile without errors), runs function `name` and
  // returns the package's first global afterwards.
  vstack compile_and_run(const std::string& source, const std::string& name) {
    SetSourceFile("text_test.zyl");
    SetListingFormat("");
    SetDebLevel(0);
    compiler::internal_storage.clear();
    parse_toc(tokenize(source.c_str()), "");
    const std::string console = consolle_take();
    EXPECT_EQ(compiler::error_counter, 0) << console;
    FunctionInfo fi;
    fi.package_index = -1;
    EXPECT_TRUE(findFunctionByLabel(name, fi)) << console;
    ZYL_Runtime& rt = fresh_runtime();
    const vstack result = rt.execute_Function(fi);
    if (fi.package_index < 0) return result;
    std::vector<vstack>& globals = pack[static_cast<size_t>(fi.package_index)].global_values.get();
    if (globals.empty()) return result;
    return globals[0];
  }
};

TEST_F(CompiledText, Operators) {
  struct Case {
    const char* expression;  // assigned to a global of the type
    const char* type;
    const char* result;
  };
  const Case cases[] = {
      {"\"ab\" * 3", "string", "text:ababab"},
      {"\"\xC3\xA4\" * 2", "string", "text:\xC3\xA4\xC3\xA4"},
      {"!2024-02-29! + 1", "date", "date:1709251200"},
      {"!2024-03-01! - 1", "date", "date:1709164800"},
      {"!2024-03-01! - !2024-02-01!", "long", "long:29"},
      {"!2024-02-29T13:45:00!", "timestamp", "timestamp:1709214300"},
      {"!01:30:00! + 60", "time", "time:5460"},
      {"!01:30:00! + !00:30:00!", "time", "time:7200"},
      {"\"B\" < \"a\"", "bool", "bool:1"},
      {"\"\xC3\x89" "cole\" == \"\xC3\xA9" "cole\"", "bool", "bool:1"},
      {"\"e\" < \"\xC3\xA9\"", "bool", "bool:1"},
  };
  for (const Case& c : cases) {
    const std::string source = std::string("package t;\n") + c.type + " g;\nfunction f()\n  g = " +
                               c.expression + ";\nend\n";
    EXPECT_EQ(show(compile_and_run(source, "f")), c.result) << source;
  }
}

}  // namespace
