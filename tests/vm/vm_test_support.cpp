// Shared fixture of the virtual-machine tests.
#include "tests/vm/vm_test_support.h"

#include <sstream>

#include "compiler/compile.h"
#include "compiler/diagnostics.h"

std::string show(const vstack& cell) {
  std::ostringstream out;
  // Seventeen significant digits tell any two doubles apart, so expected texts need them as well:
  // 0.1 is shown as 0.10000000000000001.
  out.precision(17);
  switch (cell.type) {
    case TYPE_INT: out << "int:" << cell.ival; break;
    case TYPE_BOOL: out << "bool:" << cell.ival; break;
    case TYPE_LONG: out << "long:" << cell.lval; break;
    case TYPE_DOUBLE: out << "double:" << cell.dval; break;
    case TYPE_STRING: out << "text:" << cell.text; break;
    case TYPE_DATE: out << "date:" << cell.lval; break;
    case TYPE_TIME: out << "time:" << cell.lval; break;
    case TYPE_TIMESTAMP: out << "timestamp:" << cell.lval; break;
    // Types without a case of their own, such as JSON, XML and containers, show only their type
    // number and ival, not their content.
    default: out << "type" << static_cast<int>(cell.type) << ":" << cell.ival; break;
  }
  return out.str();
}

std::optional<std::string> error_text(const vstack& result) {
  static const std::string kPrefix = "ERROR - Exception: ";
  // rfind with position 0 matches only at the start, so a text that merely contains the prefix
  // further on is not taken for an error.
  if (result.type != TYPE_STRING || result.text.rfind(kPrefix, 0) != 0) return std::nullopt;
  std::string text = result.text.substr(kPrefix.size());
  // The last "(pc:" is the one the runtime added; an earlier one inside the message stays. The
  // line break before it stays too, so callers compare with "Thrown in: other:boom\n".
  const size_t at = text.rfind("(pc:");
  if (at != std::string::npos) text.erase(at);
  return text;
}

vstack int_cell(int32_t value) {
  vstack cell(TYPE_INT);
  cell.ival = value;
  return cell;
}

vstack long_cell(int64_t value) {
  vstack cell(TYPE_LONG);
  cell.lval = value;
  return cell;
}

vstack double_cell(double value) {
  vstack cell(TYPE_DOUBLE);
  cell.dval = value;
  return cell;
}

vstack text_cell(const std::string& value) {
  vstack cell(TYPE_STRING);
  cell.text = value;
  return cell;
}

void VmTest::SetUp() {
  // Packages and console text are global, so they are emptied before and after each test; a test
  // that compares the whole console text depends on that.
  install_vm_package_hooks();
  clear_all_packages();
  consolle_clear();
}

void VmTest::TearDown() {
  clear_all_packages();
  consolle_clear();
}

vstack VmTest::run(const std::string& name, const std::vector<vstack>& args) {
  FunctionInfo fi;
  fi.package_index = -1;
  findFunctionByLabel(name, fi);
  ZYL_Runtime runtime;
  runtime.initRuntime();
  // The arguments are pushed in order, so the last one ends on top of the stack.
  for (const vstack& arg : args) runtime.push(arg);
  return runtime.execute_Function(fi);
}

vstack VmTest::run_body(const std::string& body) {
  // The added RETURN 1 answers the top of the stack, so the body has to leave its result there.
  install_source("test", "func main 0\n" + body + "\nRETURN 1\n");
  return run("main");
}

FunctionInfo compile_function(const std::string& source, const std::string& name) {
  SetSourceFile("test.zyl");
  SetListingFormat("");
  SetDebLevel(0);
  const int errors = compile_source(source, "").error_count;
  const std::string console = consolle_take();
  EXPECT_EQ(errors, 0) << source << "\n" << console;
  FunctionInfo fi;
  fi.package_index = -1;
  // ADD_FAILURE does not stop the test, so a caller that goes on to use the package asserts on
  // package_index first.
  if (!findFunctionByLabel(name, fi)) ADD_FAILURE() << "function " << name << " not compiled: " << console;
  return fi;
}

std::vector<vstack>& globals_of(const FunctionInfo& fi) {
  // An index of -1 becomes a huge size_t, for which at() throws instead of reading outside the
  // list.
  return pack.at(static_cast<size_t>(fi.package_index)).global_values.get();
}

std::vector<std::string> shown_globals(const FunctionInfo& fi) {
  std::vector<std::string> shown;
  for (const vstack& global : globals_of(fi)) shown.push_back(show(global));
  return shown;
}

// The count has to start from zero in the test itself, as a count left by an earlier run would
// pass the first check and fail the second.
void expect_layer_ran(uint64_t count, const char* what) {
  if (vm_layers() == VmLayers::kAll)
    EXPECT_GT(count, 0u) << what << " ran with all layers";
  else
    EXPECT_EQ(count, 0u) << what << " ran with the handlers only";
}
