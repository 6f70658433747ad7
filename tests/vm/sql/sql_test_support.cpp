// Shared pieces of the SQL instruction tests.
#include "tests/vm/sql/sql_test_support.h"

#include "library/fm_sql_command.h"
#include "vm/runtime_state.h"

// Any expression evaluates to a question mark with error code 0, whatever is passed in.
fmx::errcode SqlFileHost::evaluate(const fmx::ExprEnv&, const fmx::Text&, fmx::Data& result, fmx::ErrorRecord&) {
  result = fmx::Data::host_text("?");
  return 0;
}

// The statement is logged before it runs, so one that fails in SQLite is still in sent. The
// separator argument is ignored because the rows are returned as data, not as joined text.
fmx::errcode SqlFileHost::execute_file_sql(const fmx::ExprEnv&, const fmx::Text& statement, const fmx::Text&,
                                           const fmx::DataVect&, fmx::RowVect& result, fmx::ErrorRecord&) {
  sent.push_back(statement.utf8());
  return file.execute(sent.back(), result);
}

std::string ldstr(const std::string& text) { return "LDSTR " + quoted(text) + "\n"; }

std::string declare_locals(const std::vector<Local>& locals) {
  std::string text;
  for (size_t slot = 0; slot < locals.size(); ++slot) {
    const Local& local = locals[slot];
    // The pool line ties a name to a slot, which DECL alone doesn't do; for min in slot 1 it
    // starts with loc170@/main/min/1/. POP 1 takes the string off again, so declarations leave the
    // stack as it was.
    text += ldstr("loc170@/main/" + local.name + "/" + std::to_string(slot) + "/" + std::to_string(local.type)) +
            "POP 1\n";
    text += "DECL ";
    text += std::to_string(slot);
    text += ' ';
    text += std::to_string(local.type);
    // An element type of 0 marks a scalar. For an array, DECL gets the element type as a third
    // operand.
    if (local.element != 0) {
      text += ' ';
      text += std::to_string(local.element);
    }
    text += "\n";
  }
  return text;
}

void SqlVmTest::SetUp() {
  VmTest::SetUp();
  clearGlobalRuntimeData();
}

void SqlVmTest::TearDown() {
  // The runtime is destroyed before the global data it ran with is cleared.
  runtime.reset();
  clearGlobalRuntimeData();
  VmTest::TearDown();
}

vstack SqlVmTest::run_main(const std::string& body) {
  // The line break before RETURN lets a body end without one. RETURN 1 hands back the cell the
  // body left on top.
  install_source("test", "func main 0\n" + body + "\nRETURN 1\n");
  FunctionInfo fi;
  // The index starts at -1, so a failed lookup can't look like a found package.
  fi.package_index = -1;
  findFunctionByLabel("main", fi);
  // The runtime stays in the member after the run, so that tests can still read its arrays and
  // stack.
  runtime = std::make_unique<ZYL_Runtime>();
  runtime->initRuntime();
  return runtime->execute_Function(fi, env);
}

std::vector<std::string> SqlVmTest::array_texts(const vstack& cell) const {
  std::vector<std::string> texts;
  // An array cell holds an index into the current runtime's arrays, so it must be read before the
  // next run. Any other cell gives one descriptive string, which shows up in the failed
  // comparison.
  if (cell.type != TYPE_ARRAY) return {"not an array: " + show(cell)};
  for (const arr_cell& element : runtime->user_arrays.at(static_cast<size_t>(cell.ival)).cells())
    texts.push_back(element.value.text);
  return texts;
}

std::vector<std::string> SqlVmTest::array_keys(const vstack& cell) const {
  std::vector<std::string> keys;
  if (cell.type != TYPE_ARRAY) return {"not an array: " + show(cell)};
  for (const arr_cell& element : runtime->user_arrays.at(static_cast<size_t>(cell.ival)).cells())
    keys.emplace_back(element.key());
  return keys;
}

// A cell that is no error gives empty text, so a test that expects a message fails.
std::string error_of(const vstack& cell) { return error_text(cell).value_or(""); }
