/*
 * Runs short scripts and opens up what they leave behind. A test passes a function body to run,
 * which wraps it in a package, compiles and executes it, keeps the globals and returns one text
 * for result or error. Handles found in those globals then lead through workbookOf and sheetOf to
 * the registry's own objects. The free functions call outside tools to inspect saved files.
 */
#include "tests/workbook/dispatch/dispatch_support.h"
#include "tests/support/process.h"

#include <cstdio>
#include <cstdlib>
#include <random>

void WorkbookDispatch::SetUp() {
  VmTest::SetUp();
  std::random_device random;
  // The random suffix keeps test processes running at the same time out of each other's files.
  folder = std::filesystem::temp_directory_path() /
           ("zyl-workbook-dispatch-" + std::to_string(random()));
  std::filesystem::create_directories(folder);
}

void WorkbookDispatch::TearDown() {
  VmTest::TearDown();  // releases the packages and with them their archives
  std::error_code ignored;
  // The error code overload does not throw, so a failed removal cannot fail a test.
  std::filesystem::remove_all(folder, ignored);
}

std::string WorkbookDispatch::run(const std::string& body, const std::string& globalDeclarations) {
  const std::string source =
      "package t;\n" + globalDeclarations + "function f()\n" + body + "\nend\n";
  FunctionInfo fi = compile_function(source, "f");
  if (fi.package_index < 0) return "not compiled";
  ZYL_Runtime runtime;
  runtime.initRuntime();
  const vstack result = runtime.execute_Function(fi);
  // Globals are captured before the error check, so they are available after a failed script too.
  globals = shown_globals(fi);
  cells = globals_of(fi);
  if (const std::optional<std::string> error = error_text(result)) return "error:" + *error;
  return show(result);
}

zyl::ExcelWorkbook& WorkbookDispatch::workbookOf(int32_t handle) {
  return zyl::workbookVector.at(static_cast<size_t>(zyl::slotOfHandle(handle)));
}

zyl::ExcelSheet& WorkbookDispatch::sheetOf(int32_t sheetID) {
  return workbookOf(sheetID).sheets.at(static_cast<size_t>(zyl::positionOfHandle(sheetID)));
}

std::pair<std::string, int> shell(const std::string& command) {
  test_support::CommandResult result = test_support::run_command(command + " 2>&1");
  return {std::move(result.output), result.exit_code};
}

bool have(const std::string& check) { return test_support::run_command(check + " >/dev/null 2>&1").succeeded(); }

bool underMakeTest() { return std::getenv("ZYL_UNDER_MAKE_TEST") != nullptr; }

std::string pythonImporting(const std::string& modules) {
  for (const char* candidate : {"python3", "/usr/bin/python3"})
    if (have(std::string(candidate) + " -c 'import " + modules + "'")) return candidate;
  return {};
}

std::string zylText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}
