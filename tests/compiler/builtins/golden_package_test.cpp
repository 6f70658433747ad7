// One realistic package using every kind of statement and built-ins of every family
// compiles without errors; its code listing is compared with a checked-in golden file.
// Set ZYL_UPDATE_GOLDEN=1 to rewrite the golden file after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

} // namespace
