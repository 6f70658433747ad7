// Use statements and calls into used packages, against installed-package records.
#include "compile_fixture.h"

#include "packages/package_state.h"

#include <gtest/gtest.h>

namespace {

// Installs two package records directly: "lib" with g(int) -> int, and "back",
// whose link table already calls into "user".
class UseTest : public ::testing::Test {
protected:
  void SetUp() override {
    package lib;
    lib.name = "lib";
    label unused;
    // Placed before g so that g gets label index 1; a link that wrongly kept index 0 would then be
    // noticed.
    unused.name = "h";
    lib.labels = {unused, intFunctionLabel("g")};
    package back;
    back.name = "back";
    back.extrefs.push_back(linktable{"f", "user", 0, 0, 0, TYPE_UNDEFINED, {}, false});
    // The order matters: lib becomes package 0, which the link checks below expect.
    pack.push_back(std::move(lib));
    pack.push_back(std::move(back));
  }
  // The package list is global, so without this the records would carry over into the next test.
  void TearDown() override { clear_all_packages(); }
};

// Both calls to g share one entry in the link table, so the two CALL instructions have the same
// operands and differ only in the argument loaded before them.
TEST_F(UseTest, CallsGoThroughOneLinkEntryPerName) {
  const CompileResult result = compileSource(
      "package user;\nuse lib;\nfunction f()\n  int x;\n  x = g(1) + g(2);\nend\n");
  ASSERT_EQ(result.errors, 0) << result.console;
  ASSERT_TRUE(result.product);
  EXPECT_NE(result.disassembly.find("LDINT 1, CALL 0 0 1, LDINT 2, CALL 0 0 1, ADD_II, STOREL 0"),
            std::string::npos)
      << result.disassembly;
  // Checked before extrefs[0] is read, and it also proves that the second call added no entry.
  ASSERT_EQ(result.product->extrefs.size(), 1u);
  const linktable& link = result.product->extrefs[0];
  EXPECT_EQ(link.function_name, "g");
  EXPECT_EQ(link.package_name, "lib");
  EXPECT_EQ(link.label_index, 1);
  EXPECT_EQ(link.package_index, 0);
  EXPECT_EQ(link.param_count, 1);
  EXPECT_EQ(link.return_type, TYPE_INT);
}

// The record of back already links to a package named user, so a package of that name may not use
// back in turn. The package name in the source is what triggers the refusal.
TEST_F(UseTest, MutualUseAndUnusedPackagesAreRefused) {
  const CompileResult mutual = compileSource("package user;\nuse back;\n");
  EXPECT_NE(mutual.console.find("Cannot use another package that also is using this package. Will "
                                "be impossible to load as both refering each other."),
            std::string::npos)
      << mutual.console;
  // Without the use statement, g is not reachable.
  const CompileResult unused = compileSource("function f()\n  int x;\n  x = g(1);\nend\n");
  EXPECT_NE(unused.console.find("Undeclared identifier g"), std::string::npos);
}

} // namespace
