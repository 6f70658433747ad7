// The bootstrap package's functions run in the virtual machine (those that need no
// FileMaker and no dialog). Needs in tests/cli/CMakeLists.txt: DEPS zyl_vm, and
//   target_sources(test_cli PRIVATE ${PROJECT_SOURCE_DIR}/tests/vm/assembler.cpp
//                  ${PROJECT_SOURCE_DIR}/tests/vm/vm_test_support.cpp)
#include <gtest/gtest.h>

#include "cli/bootstrap_package.h"
#include "packages/package_installer.h"
#include "temp_home.h"
#include "tests/vm/vm_test_support.h"

namespace {

// Runs functions of the embedded bootstrap package in the virtual machine and compares each result
// as text with its type in front, such as "int:1". SetUp installs the package after the base
// fixture is ready and makes a fresh temporary folder; TearDown removes that folder before the
// base fixture closes. One test is a table of independent calls, the other a sequence in which
// later calls depend on files and a handle made by earlier ones.
class BootstrapFunctions : public VmTest {
protected:
  void SetUp() override {
    VmTest::SetUp();
    ASSERT_FALSE(embedded_bootstrap_package().empty());
    ASSERT_TRUE(installPackage(std::string(embedded_bootstrap_package())));
    std::string pattern = (std::filesystem::temp_directory_path() / "zylboot-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer, and folder_ is set only once the folder exists.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown. If SetUp
    // stopped early, folder_ is empty and nothing is removed.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    VmTest::TearDown();
  }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(BootstrapFunctions, TextAndNumberFunctions) {
  // The AddMod10 digit follows the Luhn rule: for 7992739871 the sum is 67, and 3 more reach 70.
  // The AddMod11 digit fits weights 2 to 7 repeated from the right: 12345678 sums to 138,
  // remainder 6, and 11 - 6 = 5. The number rows fix the rounding: -1999.999 carries into the
  // thousands, 2.5 becomes 3, and -0.004 loses its minus sign when it rounds to zero.
  const struct {
    const char* function;
    std::vector<vstack> args;
    const char* result;
  } table[] = {
      {"bootstrap_AreWeLoaded", {}, "text:Yes"},
      {"AddMod10", {text_cell("7992739871")}, "text:79927398713"},
      {"AddMod10", {text_cell("12a")}, "text:ERROR: Expects only digits as parameter: 12a"},
      {"AddMod10", {text_cell("")}, "text:ERROR: Expects only digits as parameter: "},
      {"AddMod11", {text_cell("12345678")}, "text:123456785"},
      {"AddMod11", {text_cell("6")}, "text:6-"},        // remainder 1: "-"
      {"AddMod11", {text_cell("0")}, "text:00"},        // remainder 0: "0"
      {"AddMod11", {text_cell("0000001")}, "text:00000019"},
      {"AddMod11", {text_cell("x1")}, "text:ERROR: Expects only digits as parameter: x1"},
      {"GetFilenameFromPath", {text_cell("/a/b/c.txt")}, "text:c.txt"},
      {"GetFilenameFromPath", {text_cell("HD:Users:x.pdf")}, "text:x.pdf"},
      {"GetFilenameFromPath", {text_cell("C:\\dir\\y.doc")}, "text:y.doc"},
      {"GetFilenameFromPath", {text_cell("plain.txt")}, "text:plain.txt"},
      {"GetFilenameFromPath", {text_cell("/a/b/")}, "text:"},
      {"GetDirectoriesFromPath", {text_cell("/a/b/c.txt")}, "text:/a/b/"},
      {"GetDirectoriesFromPath", {text_cell("plain.txt")}, "text:"},
      {"GetExtentionFromPath", {text_cell("/a/b/c.tar.gz")}, "text:gz"},
      {"GetExtentionFromPath", {text_cell("/a/.profile")}, "text:"},
      {"GetExtentionFromPath", {text_cell("/a.d/b")}, "text:"},
      {"NumFormat", {double_cell(1234567.891), text_cell(",")}, "text:1 234 567,89"},
      {"NumFormat", {double_cell(12.5), text_cell(".")}, "text:12.50"},
      {"NumFormatDec", {double_cell(1234.05), text_cell(","), int_cell(2)}, "text:1 234,05"},
      {"NumFormatDec", {double_cell(-1999.999), text_cell("."), int_cell(2)}, "text:-2 000.00"},
      {"NumFormatDec", {double_cell(-0.004), text_cell(","), int_cell(2)}, "text:0,00"},
      {"NumFormatDec", {double_cell(2.5), text_cell(","), int_cell(0)}, "text:3"},
      {"GetPlatformString", {text_cell("mac"), text_cell("win")}, "text:"},
      {"GetPlatformStringFull", {text_cell("m"), text_cell("w"), text_cell("l"), text_cell("i")},
       "text:l"},
  };
  // The rows share one expectation, so the function name is added to tell which call failed.
  for (const auto& c : table)
    EXPECT_EQ(show(run(c.function, c.args)), c.result) << c.function;
}

TEST_F(BootstrapFunctions, FileFunctions) {
  EXPECT_EQ(show(run("SaveFile", {text_cell(path("a.txt")), text_cell("line 1\nline 2")})), "int:1");
  EXPECT_EQ(show(run("LoadFile", {text_cell(path("a.txt"))})), "text:line 1\nline 2");
  EXPECT_EQ(show(run("FileExists", {text_cell(path("a.txt"))})), "bool:1");
  EXPECT_EQ(show(run("FileExists", {text_cell(path("none.txt"))})), "bool:0");
  EXPECT_EQ(show(run("DirectoryExists", {text_cell(folder_.string())})), "bool:1");
  // The path exists at this point, so the answer shows that a plain file does not count as a
  // directory.
  EXPECT_EQ(show(run("DirectoryExists", {text_cell(path("a.txt"))})), "bool:0");

  EXPECT_EQ(show(run("Append_Logg", {text_cell("one\rtwo\r"), text_cell(path("log.txt"))})), "text:OK");
  // The second call must add to the file the first one made. Carriage returns arrive as line
  // feeds, and "three" gets no line end because its text has none.
  EXPECT_EQ(show(run("Append_Logg", {text_cell("three"), text_cell(path("log.txt"))})), "text:OK");
  EXPECT_EQ(TempHome::read(path("log.txt")), "one\ntwo\nthree");

  // The handle is a number that the write and close calls below take as their first argument, so
  // the test stops here if opening gave anything else.
  const vstack handle = run("OpenOutputFile", {text_cell(path("out.txt"))});
  ASSERT_EQ(handle.type, TYPE_INT) << show(handle);
  EXPECT_EQ(show(run("WriteOutputMacFileUTF8", {handle, text_cell("a\rb\r")})), "text:OK");
  EXPECT_EQ(show(run("WriteOutputWinFileUTF8", {handle, text_cell("c\r")})), "text:OK");
  // The two UTF-8 bytes C3 A6 are one character and must reach the file as the single byte E6,
  // followed by CRLF.
  EXPECT_EQ(show(run("WriteOutputWinFileIso8859_1", {handle, text_cell("\xC3\xA6\r")})), "text:OK");
  // Closing before the file is read back keeps the comparison from depending on output that is
  // still buffered.
  EXPECT_EQ(show(run("CloseFile", {handle})), "text:OK");
  EXPECT_EQ(TempHome::read(path("out.txt")), "a\nb\nc\r\n\xE6\r\n");
}

} // namespace
