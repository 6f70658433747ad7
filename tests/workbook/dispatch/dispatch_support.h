// Fixture of the spreadsheet-operation tests: ZYL source compiled, installed and run,
// with a scratch folder for workbook paths; the workbooks are read back from the
// registry.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/openpyxl_checks.h"
#include "tests/vm/vm_test_support.h"
#include "workbook/workbook_registry.h"

class WorkbookDispatch : public VmTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs function f of "package t;" + globals + "function f()" + body + "end": the
  // run's result shown, or "error:" + the error text. The globals afterwards, shown,
  // are kept in `globals`; their raw cells in `cells`.
  std::string run(const std::string& body, const std::string& globalDeclarations = "");

  // A path in the scratch folder, and the same as a ZYL string literal.
  std::string pathOf(const std::string& name) const { return (folder / name).string(); }
  std::string literal(const std::string& name) const {
    std::string quoted(1, '"');
    quoted += pathOf(name);
    quoted += '"';
    return quoted;
  }

  // The workbook of an Excel_ID or SheetID, and one of its sheets.
  static zyl::ExcelWorkbook& workbookOf(int32_t handle);
  static zyl::ExcelSheet& sheetOf(int32_t sheetID);

  std::filesystem::path folder;
  std::vector<std::string> globals;
  std::vector<vstack> cells;
};

// Output (standard output and error together) and exit status of a shell command.
std::pair<std::string, int> shell(const std::string& command);
// Whether a shell check command succeeds (its output thrown away).
bool have(const std::string& check);
// Whether this is a `make test` run: a missing tool is then a failure, not a skip.
bool underMakeTest();
// A python3 that can import `modules` ("openpyxl, xlsxwriter"): the one on the path or
// the system's, which sees the Debian packages; empty when neither can.
std::string pythonImporting(const std::string& modules);
// A ZYL string literal of `text`: quotes and backslashes escaped, other bytes as they stand.
std::string zylText(const std::string& text);
