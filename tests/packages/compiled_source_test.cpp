// Source compiled by the compiler goes through the writer into the installed list: the
// code the compiler emits passes the installer's checks, and a recompile replaces in place.
#include <gtest/gtest.h>

#include "compiler/compile.h"
#include "core/consolle.h"
#include "packages/package_installer.h"
#include "packages/package_state.h"

namespace {

class CompiledSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_all_packages();
    set_package_progress_stream(nullptr);
  }
  void TearDown() override {
    clear_all_packages();
    set_package_progress_stream(&std::cout);
    consolle_clear();
  }
  // Compiles into memory; answers the error count and keeps the package text.
  static int compile(const char* source) {
    CompileOutput output = compile_source(source, "");
    package_text = std::move(output.package);
    return output.error_count;
  }
  static inline std::string package_text;
};

TEST_F(CompiledSourceTest, CompiledPackagesInstallAndReplaceInPlace) {
  ASSERT_EQ(compile("package lib \"Library\";\n"
                    "function g(int a)\n  int x;\n  x = a * 2;\n  string s;\n  s = \"abc\";\nend\n"
                    "function h()\n  double d;\n  d = 1.5;\nend\n"),
            0)
      << consolle_text();
  std::string first_text = package_text;
  EXPECT_EQ(first_text.rfind("Korvath Binary Package\n", 0), 0u);
  ASSERT_EQ(pack.size(), 1u);
  EXPECT_EQ(pack[0].name, "lib");
  EXPECT_EQ(pack[0].info, "Library");
  ASSERT_EQ(pack[0].labels.size(), 2u);
  FunctionInfo info;
  ASSERT_TRUE(findFunctionByLabel("H", info));
  EXPECT_EQ(info.label_index, 1);
  bool has_local_line = false;
  for (const std::string& text : pack[0].string_literals)
    has_local_line = has_local_line || text == "loc170@/g/x/1/1\n";
  EXPECT_TRUE(has_local_line);

  ASSERT_EQ(compile("package lib \"Library v2\";\nfunction h()\n  int y;\nend\n"), 0) << consolle_text();
  ASSERT_EQ(pack.size(), 1u);
  EXPECT_EQ(pack[0].info, "Library v2");
  EXPECT_FALSE(findFunctionByLabel("g", info));

  // The first package text, installed again, replaces the second version.
  EXPECT_TRUE(installPackage(first_text));
  EXPECT_EQ(pack[0].info, "Library");
  EXPECT_TRUE(findFunctionByLabel("g", info));
}

}  // namespace
