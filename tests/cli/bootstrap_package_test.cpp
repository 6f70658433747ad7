// The bootstrap package that the programs carry, installed from its embedded text.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "cli/bootstrap_package.h"
#include "core/consolle.h"
#include "packages/package_installer.h"
#include "packages/package_state.h"

namespace {

// Installs the embedded bootstrap package and checks what the installer leaves in the package list
// pack: name, info text, function table and signatures. That list outlives a single test, so the
// fixture clears it before and after each one, and clears the console afterwards. One test walks
// the labels by position; the other finds functions by name and follows the returned indexes to
// the same kind of record.
class BootstrapPackage : public ::testing::Test {
protected:
  void SetUp() override { clear_all_packages(); }
  void TearDown() override {
    clear_all_packages();
    consolle_clear();
  }
};

TEST_F(BootstrapPackage, InstallsUnderItsNameWithTheFunctionIds) {
  ASSERT_TRUE(installPackage(std::string(embedded_bootstrap_package())));
  // The checks below call front(), which is undefined on an empty list, so a wrong count must end
  // the test here.
  ASSERT_EQ(pack.size(), 1u);
  EXPECT_EQ(pack.front().name, "bootstrap");
  EXPECT_EQ(pack.front().info, "Functions to faciltate load and save source and binary files\r\r"
                               "- Require ZYL_Plugin ver 1.7.8.3 as minimum.\r\r");
  EXPECT_TRUE(pack.front().extrefs.empty());
  EXPECT_TRUE(pack.front().globals.empty());
  // Rows stand in the order of the package's labels, not of their ids: FileExists with 229 comes
  // between 204 and 205. Moving a function in the package therefore means moving its row.
  const struct {
    const char* name;
    int id;
  } functions[] = {
      {"bootstrap_AreWeLoaded", 0}, {"LoadFile", 200}, {"SaveFile", 201},
      {"SelectAndGetFile", 202}, {"SelectFolder", 203}, {"DirectoryExists", 204},
      {"FileExists", 229}, {"GetFilenameFromPath", 205}, {"GetDirectoriesFromPath", 206},
      {"GetExtentionFromPath", 207}, {"SelectFileOnly", 208}, {"SaveFileDialogue", 209},
      {"OpenOutputFile", 210}, {"WriteOutputMacFileUTF8", 211},
      {"WriteOutputWinFileIso8859_1", 212}, {"CloseFile", 213}, {"WriteOutputWinFileUTF8", 214},
      {"NumFormat", 230}, {"NumFormatDec", 237}, {"QTVM_SaveDocumentDesktop", 231},
      {"GetPlatformString", 232}, {"GetPlatformStringFull", 238}, {"Save_Logg", 233},
      {"Append_Logg", 234}, {"AddMod10", 235}, {"AddMod11", 236}, {"find_in_array", 0},
  };
  const std::vector<label>& labels = pack.front().labels;
  // Equal sizes are required before the loop, because it uses one index for both the labels and
  // this table.
  ASSERT_EQ(labels.size(), std::size(functions));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].display_name, functions[i].name);
    EXPECT_EQ(labels[i].function_id, functions[i].id) << functions[i].name;
  }
}

TEST_F(BootstrapPackage, ParametersAndReturnTypesOfTheTable) {
  ASSERT_TRUE(installPackage(std::string(embedded_bootstrap_package())));
  // The names are in lower case, as this lookup is given them, while the parameter names keep
  // their written case, as in "DirectoryPath".
  const struct {
    const char* name;
    std::vector<std::string> parameters; // as written
    std::vector<int> types;
    int return_type;
  } functions[] = {
      {"savefile", {"filename", "content"}, {TYPE_STRING, TYPE_STRING}, TYPE_INT},
      {"directoryexists", {"DirectoryPath"}, {TYPE_STRING}, TYPE_BOOL},
      {"numformatdec", {"num", "comma", "NumDec"}, {TYPE_DOUBLE, TYPE_STRING, TYPE_INT}, TYPE_STRING},
      {"writeoutputmacfileutf8", {"FileNo", "data"}, {TYPE_INT, TYPE_STRING}, TYPE_STRING},
      {"openoutputfile", {"path"}, {TYPE_STRING}, TYPE_INT},
      {"find_in_array", {"arr", "key"}, {TYPE_ARRAY, TYPE_STRING}, TYPE_INT},
  };
  for (const auto& f : functions) {
    FunctionInfo info;
    // info holds usable indexes into pack and its labels only after a successful lookup, so a miss
    // must stop the test before they are used.
    ASSERT_TRUE(findFunctionByLabel(f.name, info)) << f.name;
    const label& record = pack[info.package_index].labels[info.label_index];
    EXPECT_EQ(record.param_display_names, f.parameters) << f.name;
    // Copied into a vector of int so that the types can be compared with the table's plain numbers
    // in one step.
    std::vector<int> types(record.param_types.begin(), record.param_types.end());
    EXPECT_EQ(types, f.types) << f.name;
    EXPECT_EQ(static_cast<int>(record.return_type), f.return_type) << f.name;
    EXPECT_TRUE(record.has_return_value) << f.name;
  }
}

} // namespace
