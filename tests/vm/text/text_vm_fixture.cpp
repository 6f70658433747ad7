// Fixture of the text, regex, sort and date instruction tests.
#include "tests/vm/text/text_vm_fixture.h"

#include "packages/package_state.h"
#include "vm/runtime_state.h"

void TextVm::SetUp() {
  VmTest::SetUp();
  // Both globals are set here because the expected date texts and sort orders depend on them.
  std_date_format = "%d.%m.%Y";
  currentLocale = "en_US.UTF8";
}

void TextVm::TearDown() {
  // The runtime goes first, before the base class tears down what it set up.
  runtime.reset();
  std_date_format = "%d.%m.%Y";
  currentLocale = "en_US.UTF8";
  VmTest::TearDown();
}

ZYL_Runtime& TextVm::fresh_runtime() {
  runtime = std::make_unique<ZYL_Runtime>();
  runtime->initRuntime();
  // Tells the next add_array or run_main to keep this runtime instead of making another.
  prepared_ = true;
  return *runtime;
}

vstack TextVm::add_array(var_types element, const std::vector<vstack>& values) {
  // After a run the flag is cleared, so adding an array then starts a new runtime and drops the
  // arrays of the last one.
  if (!prepared_) fresh_runtime();
  arrdefs array;
  array.elem_type = element;
  for (const vstack& value : values) {
    arr_cell cell;
    cell.value = value;
    array.cells().push_back(std::move(cell));
  }
  runtime->user_arrays.push_back(std::move(array));
  vstack cell(TYPE_ARRAY);
  // The cell carries the index of the entry just appended, not the array itself.
  cell.ival = static_cast<int32_t>(runtime->user_arrays.size() - 1);
  return cell;
}

vstack TextVm::run_main(const std::string& source, const std::vector<vstack>& args) {
  if (!prepared_) fresh_runtime();
  // Cleared before the run, so a later run starts afresh, while this runtime stays readable for
  // cells().
  prepared_ = false;
  install_source("test", source);
  FunctionInfo fi;
  fi.package_index = -1;
  findFunctionByLabel("main", fi);
  // Arguments are pushed in order, so the last one is on top.
  for (const vstack& arg : args) runtime->push(arg);
  return runtime->execute_Function(fi);
}

vstack TextVm::run_code(const std::string& body) {
  return run_main("func main 0\n" + body + "\nRETURN 1\n");
}

std::string TextVm::outcome(const vstack& result) {
  if (const std::optional<std::string> error = error_text(result)) return "error:" + *error;
  return show(result);
}

void TextVm::check(std::initializer_list<TextCase> cases) {
  for (const TextCase& c : cases) EXPECT_EQ(outcome(run_code(c.body)), c.result) << c.body;
}

std::string TextVm::cells(const vstack& cell) {
  if (cell.type != TYPE_ARRAY) return "not an array: " + show(cell);
  // The index is checked first, so a wrong result shows up as a failed comparison instead of a
  // read outside user_arrays.
  if (cell.ival < 0 || cell.ival >= static_cast<int32_t>(runtime->user_arrays.size()))
    return "no such array";
  std::string text;
  for (const arr_cell& element : runtime->user_arrays[static_cast<size_t>(cell.ival)].cells()) {
    text += '[';
    // Texts appear bare, as "[a]", while other values keep their type, as "[int:1]".
    text += element.value.type == TYPE_STRING ? std::string(element.value.text) : show(element.value);
    text += ']';
  }
  return text;
}
