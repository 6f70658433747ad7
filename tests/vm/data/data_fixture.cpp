// Fixture of the data-model tests.
#include "tests/vm/data/data_fixture.h"

vstack DataVm::compile_and_run(const std::string& source, const std::string& name) {
  FunctionInfo fi = compile_function(source, name);
  // A new runtime replaces the last one on each call and stays in the member, so a test can
  // inspect its slots afterwards, even when the compile failed.
  runtime = std::make_unique<ZYL_Runtime>();
  runtime->initRuntime();
  if (fi.package_index < 0) return {};
  return runtime->execute_Function(fi);
}

std::string DataVm::outcome_of(const std::string& body, const std::string& globals) {
  const vstack result =
      compile_and_run("package t;\n" + globals + "function f()\n" + body + "\nend\n", "f");
  if (result.type != TYPE_STRING) return show(result);
  // An error also arrives as a string cell, so the text is tested for one before it counts as the
  // result.
  std::optional<std::string> error = error_text(result);
  if (!error) return result.text;
  while (!error->empty() && error->back() == ' ') error->pop_back();
  return "error:" + *error;
}

void DataVm::check(std::initializer_list<Case> cases, const std::string& globals) {
  for (const Case& c : cases) EXPECT_EQ(outcome_of(c.body, globals), c.expected) << c.body;
}
