// excel_sheetprotection written in ZYL source: the guard on editing operations, the
// optional arguments, and the saved file's sheetProtection element as openpyxl reads it
// (its hash recomputed by python3's hashlib from the password).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "tests/workbook/dispatch/dispatch_support.h"
#include "workbook/sheet_protection.h"

namespace {

// Runs short ZYL scripts that protect a sheet, then checks the returned text, the sheet record
// left in the registry and finally the saved file as read by Python. A script that fails comes
// back as text starting with "error:", so this constant is that prefix plus the guard's message.
// The tests that inspect the record reach it through cells[0], which holds the workbook handle
// because the scripts declare b first.
const std::string kRefused =
    "error:Cannot modify a protected sheet. Either unprotect it with the Excel_SheetProtection "
    "function, or open the document in excel and unprotect it first";

TEST_F(WorkbookDispatch, ProtectedSheetRefusesEditsUntilUnprotected) {
  // The cell is written before protection is switched on, or that write would itself be refused.
  // The empty third argument stands for no old password, and a spin count of 10 keeps the hashing
  // short over the many runs.
  const std::string prefix =
      "  b = excel_create(" + literal("p.xlsx") + ");\n"
      "  excel_setcell(b, 1, 1, \"before\");\n"
      "  excel_sheetprotection(b, \"pw\", \"\", 10);\n";
  // Each editing operation on the protected sheet fails before changing anything.
  const std::vector<std::string> edits = {
      "excel_setcell(b, 1, 1, 2);",
      "excel_setcellformula(b, 1, 1, \"=1+1\");",
      "excel_mergecells(b, 1, 1, 2, 2);",
      "excel_insertrows(b, 1);",
      "excel_deletecolumns(b, 1, 1);",
      "excel_setgridlines(b, false);",
      "excel_setcolumnwidth(b, 1, 20.0);",
  };
  // Every edit gets a script and workbook of its own, because the first refusal ends the run.
  for (const std::string& edit : edits)
    EXPECT_EQ(run(prefix + "  " + edit, "int b;\n"), kRefused) << edit;

  // Reading works while the sheet is protected. An empty new password together with the right old
  // one lifts the protection, after which the second write goes through.
  const std::string result = run(prefix +
                                     "  string c = excel_getcell(b, 1, 1);\n"
                                     "  excel_sheetprotection(b, \"\", \"pw\");\n"
                                     "  excel_setcell(b, 1, 2, \"after\");\n"
                                     "  return c + \"/\" + excel_getcell(b, 1, 2);",
                                 "int b;\n");
  EXPECT_EQ(result, "text:before/after");
  const zyl::ExcelSheet& sheet = sheetOf(cells[0].ival);
  EXPECT_FALSE(sheet.protection.isProtected);
}

TEST_F(WorkbookDispatch, ProtectionArgumentsAndErrors) {
  // Two arguments: the default spin count; re-protecting without the old password fails.
  EXPECT_EQ(run("  b = excel_create(" + literal("q.xlsx") + ");\n"
                "  excel_sheetprotection(b, \"one\");\n"
                "  excel_sheetprotection(b, \"two\");",
                "int b;\n"),
            "error:Sheet is protected, You must supply old password as third parameter");
  // The failed second call must leave the first protection in place, so the record is still
  // checked against "one" and the default spin count.
  const zyl::ExcelSheet& first = sheetOf(cells[0].ival);
  EXPECT_TRUE(first.protection.isProtected);
  EXPECT_EQ(first.protection.spinCount, zyl::kDefaultProtectionSpinCount);
  // The hash is recomputed with the salt stored in the record, so the check holds whatever salt
  // was chosen.
  EXPECT_EQ(first.protection.hashValue,
            zyl::generate_password_hash("one", zyl::base64_decode2Vector(first.protection.saltValue),
                                        zyl::kDefaultProtectionSpinCount));

  EXPECT_EQ(run("  b = excel_create(" + literal("r.xlsx") + ");\n"
                "  excel_sheetprotection(b, \"one\", \"\", 3);\n"
                "  excel_sheetprotection(b, \"two\", \"nope\", 3);",
                "int b;\n"),
            "error:Incorrect old password.");
  EXPECT_EQ(run("  b = excel_create(" + literal("s.xlsx") + ");\n"
                "  excel_sheetprotection(b, \"one\", \"\", 3);\n"
                "  excel_sheetprotection(b, \"two\", \"one\", 7);",
                "int b;\n"),
            "text:No result");
  // With the right old password, hash and spin count change together: the hash depends on the
  // count, so keeping the former 3 beside a hash made with 7 would make the new password fail.
  const zyl::ExcelSheet& second = sheetOf(cells[0].ival);
  EXPECT_EQ(second.protection.spinCount, 7);
  EXPECT_EQ(second.protection.hashValue,
            zyl::generate_password_hash("two", zyl::base64_decode2Vector(second.protection.saltValue), 7));
}

TEST_F(WorkbookDispatch, SavedFileCarriesTheProtectionAsReadersSeeIt) {
  std::string python;
  // The first interpreter that can import openpyxl wins; python3 without that module does not
  // count.
  for (const char* candidate : {"python3", "/usr/bin/python3"})
    if (python.empty() && have(std::string(candidate) + " -c 'import openpyxl'")) python = candidate;
  // With the environment variable set, a missing module fails the test; otherwise the test is
  // skipped. Both macros return, so python is not empty below.
  if (python.empty()) {
    if (std::getenv("ZYL_UNDER_MAKE_TEST") != nullptr) FAIL() << "python3 with openpyxl is missing";
    GTEST_SKIP() << "python3 cannot import openpyxl; install python3-openpyxl";
  }
  // The second sheet stays unprotected for contrast. The password has letters outside ASCII, so a
  // wrong text encoding would change the hash. The script has no separate save call: the file read
  // below is there once excel_close has run.
  ASSERT_EQ(run("  b = excel_create(" + literal("saved.xlsx") + ");\n"
                "  s = excel_add_worksheet(b, \"Open\");\n"
                "  excel_setcell(b, 1, 1, \"locked\");\n"
                "  excel_sheetprotection(b, \"Grüße\", \"\", 1000);\n"
                "  excel_close(b);",
                "int b;\nint s;\n"),
            "text:No result");
  const std::string script = pathOf("read.py");
  // The script derives the hash without the C++ code: SHA-512 over salt and UTF-16LE password,
  // then one more round per spin, each over the previous digest followed by the round number as
  // four little-endian bytes. For 1000 spins the numbers run from 0 to 999, which makes 1001
  // digests in all.
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import base64, hashlib, json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = {}
for ws in book.worksheets:
    p = ws.protection
    entry = {"sheet": bool(p.sheet), "objects": bool(p.objects), "scenarios": bool(p.scenarios),
             "algorithmName": p.algorithmName, "spinCount": p.spinCount}
    if p.sheet:
        h = hashlib.sha512(base64.b64decode(p.saltValue) + "Grüße".encode("utf-16-le")).digest()
        for i in range(int(p.spinCount)):
            h = hashlib.sha512(h + i.to_bytes(4, "little")).digest()
        entry["hashMatches"] = base64.b64encode(h).decode() == p.hashValue
        entry["saltBytes"] = len(base64.b64decode(p.saltValue))
    out[ws.title] = entry
print(json.dumps(out))
)PY";
  const auto [output, status] = shell(python + " '" + script + "' '" + pathOf("saved.xlsx") + "'");
  ASSERT_EQ(status, 0) << output;
  // With exceptions turned off, bad JSON gives a discarded value, so the next check can print what
  // Python really wrote.
  const nlohmann::json read = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(read.is_discarded()) << output;
  const nlohmann::json& locked = read["Sheet1"];
  EXPECT_EQ(locked["sheet"], true);
  EXPECT_EQ(locked["objects"], true);
  EXPECT_EQ(locked["scenarios"], true);
  EXPECT_EQ(locked["algorithmName"], "SHA-512");
  EXPECT_EQ(locked["spinCount"], 1000);
  EXPECT_EQ(locked["hashMatches"], true);
  // This is the length after base64 decoding, not that of the text in the file.
  EXPECT_EQ(locked["saltBytes"], 16);
  // Protection belongs to one sheet; the other sheet of the same workbook is saved without it.
  EXPECT_EQ(read["Open"]["sheet"], false);
}

}  // namespace
