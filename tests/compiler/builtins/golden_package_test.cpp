// One realistic package using every kind of statement and built-ins of every family
// compiles without errors; its code listing is compared with a checked-in golden file.
// Set ZYL_UPDATE_GOLDEN=1 to rewrite the golden file after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/instruction_set.h"
#include "packages/package_state.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/support/files.h"

namespace {

class GoldenPackage : public ::testing::Test {
protected:
  // The helper package "lib" with g(int) -> int, as if installed.
  void SetUp() override {
    package lib;
    lib.name = "lib";
    lib.labels = {intFunctionLabel("g")};
    pack.push_back(std::move(lib));
  }
  void TearDown() override { clear_all_packages(); }
};

TEST_F(GoldenPackage, WorkbookReportCompilesToItsListing) {
  const std::string dir = std::string(ZYL_SOURCE_DIR) + "/tests/fixtures/";
  const std::string source = test_support::read_file(dir + "workbook_report.zyl");
  ASSERT_FALSE(source.empty());
  const CompileResult result = compileSource(source);
  EXPECT_EQ(result.errors, 0) << result.console;
  EXPECT_TRUE(result.product.has_value());
  EXPECT_EQ(result.console.find("Last statement left something on the stack"), std::string::npos)
      << result.console;
  std::string listing = result.disassembly;
  for (std::size_t at = listing.find(", "); at != std::string::npos; at = listing.find(", ", at))
    listing.replace(at, 2, 1, '\n');
  listing += "\n";
  const std::string golden_path = dir + "workbook_report.listing";
  if (const char* update = std::getenv("ZYL_UPDATE_GOLDEN"); update != nullptr && *update == '1')
    std::ofstream(golden_path, std::ios::binary) << listing;
  EXPECT_EQ(listing, test_support::read_file(golden_path));
}

// Text appends in every spelling compile to loads, CONC and stores: the package holds
// only the format's instructions (opcodes 1 to 261, with their operand counts), and its
// code is the checked-in listing.
TEST_F(GoldenPackage, TextAppendsCompileToTheFormatsInstructions) {
  const std::string source = R"(package appends "Appends";
string log;
function note(int n)
  string note;
  log += "<" + n + ">";
  log = log + "|";
  return "n" + n;
end
function build(int n)
  string build;
  string text;
  array string parts;
  int i;
  for (i = 1, n)
    text += i;
    text += "-";
    text = text + mid("abc", i, 1);
    text = text + note(i) + "!";
    text += parts[i];
    log += text;
  endfor
  text = text + text;
  return text;
end
)";
  const CompileResult result = compileSource(source);
  ASSERT_EQ(result.errors, 0) << result.console;
  ASSERT_TRUE(result.product.has_value());
  const std::vector<std::int16_t>& code = result.product->binary;
  for (std::size_t pc = 0; pc < code.size(); pc += 1 + (code[pc] & 3)) {
    const int opcode = code[pc] >> 2;
    EXPECT_TRUE(opcode >= 1 && opcode <= 261 && opcodeInfo(opcode).defined &&
                operandCountAllowed(opcode, code[pc] & 3))
        << "word " << code[pc] << " at " << pc;
  }
  std::string listing = result.disassembly;
  for (std::size_t at = listing.find(", "); at != std::string::npos; at = listing.find(", ", at))
    listing.replace(at, 2, 1, '\n');
  listing += "\n";
  const std::string golden_path = std::string(ZYL_SOURCE_DIR) + "/tests/fixtures/text_appends.listing";
  if (const char* update = std::getenv("ZYL_UPDATE_GOLDEN"); update != nullptr && *update == '1')
    std::ofstream(golden_path, std::ios::binary) << listing;
  EXPECT_EQ(listing, test_support::read_file(golden_path));
}

} // namespace
