// Every built-in function word of the language compiles: through the catalogue,
// through the operand compiler (structure and container words, jsonarray), or it is
// one of the words listed here, which are not expression built-ins and report
// "Function not defined - misspelled ?".
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compiler/builtins.h"
#include "compiler/builtins_catalogue.h"
#include "compiler/word_tables.h"
#include "core/excel_functions.h"
#include "tests/compiler/compile_fixture.h"

namespace {

// Words of the word table without an expression form.
const std::set<std::string, std::less<>> kNotDefined = {
    // Statements only (alert, close_zip, container_loadfile) or words without any form.
    "patterncount", "alert", "absolute_path", "close_zip", "container_loadfile", "find",
    "create_httpform", "add_httpform_object", "list_httpform_objects", "get_httpform_object",
    "node_exists", "remove_node", "node_isarray", "node_isobject", "connect_imap",
    "set_imap_folder", "findinarray", "getjsonarray",
    // Spreadsheet words without any operation.
    "excel_gettableinfo", "excel_settableoptions",
};

// Spreadsheet operations that leave no value: statements only.
bool isSpreadsheetStatementWord(std::string_view word) {
  const ExcelOperation* operation = findExcelOperation(word);
  return operation != nullptr && !operation->isFunction();
}

// The operand compiler's own words.
bool isOperandWord(const std::string& word) {
  toc token;
  token.text = word;
  token.kind = TOK_STDFUNCTION;
  return isStructureBuiltin(token) || word == "jsonarray";
}

TEST(Completeness, EveryFunctionWordHasAForm) {
  for (const std::string& word : functions_words) {
    if (isOperandWord(word))
      continue;
    const CallOutcome outcome = compileCall(word + "()");
    const bool undefined =
        std::find(outcome.messages.begin(), outcome.messages.end(),
                  "Function not defined - misspelled ?") != outcome.messages.end();
    if (kNotDefined.contains(word) || isSpreadsheetStatementWord(word)) {
      EXPECT_TRUE(undefined) << word;
      EXPECT_EQ(findBuiltin(word), nullptr) << word;
    } else {
      EXPECT_FALSE(undefined) << word << "\n" << outcome.console;
      EXPECT_NE(findBuiltin(word), nullptr) << word;
    }
  }
}

TEST(Completeness, CatalogueHoldsOnlyFunctionWords) {
  // A row whose name the tokenizer never delivers as a function word is dead.
  for (auto family : {mathBuiltins(), textBuiltins(), fileHandleBuiltins(), hostBuiltins(),
                      folderBuiltins(), patternBuiltins(), cryptoBuiltins(), sqlBuiltins(),
                      httpBuiltins(), encodingBuiltins(), spreadsheetBuiltins()})
    for (const BuiltinRow& row : family)
      EXPECT_TRUE(isFunctionWord(row.name)) << row.name;
}

TEST(Completeness, PackageWithBuiltinsIsSaved) {
  const CompileResult result = compileSource(
      "function f(string s, int i)\n"
      "  string r;\n"
      "  r = left(upper(s), i) + format(\"%d\", max_(i, 2));\n"
      "  r = r + http_get(\"https://example.com\") + create_hash(sha256, s, hexenc);\n"
      "end\n");
  EXPECT_EQ(result.errors, 0) << result.console;
  EXPECT_TRUE(result.product.has_value());
  EXPECT_NE(result.disassembly.find("LDVARL 0, UPPER, LDVARL 1, LEFT"), std::string::npos)
      << result.disassembly;
}

TEST(Completeness, PackageWithWrongCallIsNotSaved) {
  const CompileResult result = compileSource(
      "function f(string s)\n"
      "  string r;\n"
      "  r = left(s);\n"
      "end\n");
  EXPECT_EQ(result.errors, 1) << result.console;
  EXPECT_FALSE(result.product.has_value());
  EXPECT_NE(result.console.find("'left' Wrong number of parameters: Required: 2 given: 1"),
            std::string::npos)
      << result.console;
}

} // namespace

namespace {

TEST(Completeness, CallsThatLeaveNoTypeEndTheCompileCleanly) {
  // An unknown word or a rejected translation leaves no value; the statement around
  // it then meets an empty type stack, which the driver reports. Nothing is saved.
  for (const char* call : {"patterncount(\"a\", \"b\")", "_(5)", "sizeof(s)"}) {
    const CompileResult result = compileSource(std::string("function f(string s)\n  string r;\n  r = ") +
                                               call + ";\n  r = \"after\";\nend\n");
    EXPECT_GE(result.errors, 1) << call;
    EXPECT_FALSE(result.product.has_value()) << call;
  }
}

} // namespace

namespace {

TEST(Completeness, RegularRowsWriteTheirListingComment) {
  for (auto family : {mathBuiltins(), textBuiltins(), fileHandleBuiltins(), hostBuiltins(),
                      folderBuiltins(), patternBuiltins(), cryptoBuiltins(), sqlBuiltins(),
                      httpBuiltins(), encodingBuiltins(), spreadsheetBuiltins()})
    for (const BuiltinRow& row : family) {
      if (row.handler != nullptr || row.comment.empty())
        continue;
      const CallOutcome outcome = compileCall(std::string(row.name) + "()", 1);
      EXPECT_NE(outcome.console.find("// " + std::string(row.comment)), std::string::npos)
          << row.name << "\n" << outcome.console;
    }
}

} // namespace
