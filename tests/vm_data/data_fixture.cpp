// Fixture of the data-model tests.
#include "tests/vm_data/data_fixture.h"

#include "compiler/compiler_state.h"
#include "compiler/consolle.h"
#include "compiler/diagnostics.h"
#include "compiler/package_driver.h"
#include "compiler/tokenizer.h"
#include "packages/package_state.h"

vstack DataVm::compile_and_run(const std::string& source, const std::string& name) {
  SetSourceFile("data_test.zyl");
  SetListingFormat("");
  SetDebLevel(0);
  // This storage is global, so what an earlier compilation left there has to go before the next
  // source is parsed.
  compiler::internal_storage.clear();
  parse_toc(tokenize(source.c_str()), "");
  const std::string console = consolle_take();
  EXPECT_EQ(compiler::error_counter, 0) << source << "\n" << console;
  FunctionInfo fi;
  fi.package_index = -1;
  EXPECT_TRUE(findFunctionByLabel(name, fi)) << console;
  // The runtime is a member, not a local, so that a test can still look at its arrays after the
  // function has returned.
  runtime = std::make_unique<ZYL_Runtime>();
  runtime->initRuntime();
  return runtime->execute_Function(fi);
}

std::string DataVm::outcome_of(const std::string& body, const std::string& globals) {
  const vstack result =
      compile_and_run("package t;\n" + globals + "function f()\n" + body + "\nend\n", "f");
  static const std::string kPrefix = "ERROR - Exception: ";
  // There are three forms of answer: a value that is not text goes through show ("int:-1"), plain
  // text comes back as it is, and an error loses its prefix, position and trailing spaces, as in
  // "error:Index out of range".
  if (result.type != TYPE_STRING) return show(result);
  if (result.text.rfind(kPrefix, 0) != 0) return result.text;
  std::string text = result.text.substr(kPrefix.size());
  const size_t at = text.rfind("(pc:");
  if (at != std::string::npos) text.erase(at);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return "error:" + text;
}

void DataVm::check(std::initializer_list<Case> cases, const std::string& globals) {
  // Each case is compiled and run on a new runtime, so no array carries over to the next one.
  for (const Case& c : cases) EXPECT_EQ(outcome_of(c.body, globals), c.expected) << c.body;
}
