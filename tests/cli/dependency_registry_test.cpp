// The dependency registry: file place and layout, loading, name checks, resolution.
#include "cli/dependency_registry.h"

#include <sstream>

#include <gtest/gtest.h>

#include "temp_home.h"

namespace {

using Names = std::vector<std::string>;

// Builds registries in memory with setDependencyEntry, saves them below a temporary HOME and loads
// them back, comparing both the bytes on disk and the entries that return. Loading has three
// outcomes that callers must tell apart: true, false for a missing file, and an exception for a
// malformed one. The tests on names, resolution and parent paths touch no files and use plain
// suites without this fixture.
class Registry : public TempHome {};

TEST_F(Registry, LivesUnderHomeOrTheWorkingFolder) {
  EXPECT_EQ(dependencyFilePath(), registry_file());
  // registry_file() builds on the fixture's folder and not on HOME, so it is unaffected; TearDown
  // sets HOME again.
  unsetenv("HOME");
  EXPECT_EQ(dependencyFilePath(), "./Library/Application Support/ZYLcompiler/depJSON.json");
}

// Entries go in as util, reports and are written as reports, util. The keys inside an entry are
// sorted as well, so "dependencies" stands before "path". The whole text is compared, which pins
// indent, the empty list form and the missing final line end.
TEST_F(Registry, SavedFileHasSortedKeysFourBlankIndentAndNoFinalLineEnd) {
  DependencyRegistry registry;
  setDependencyEntry(registry, "util", "/src/util.kvComp", {});
  setDependencyEntry(registry, "reports", "/src/reports.kvComp", {"util"});
  std::ostringstream errors;
  ASSERT_TRUE(saveDependencyFile(registry, registry_file(), errors));
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(read(registry_file()), R"({
    "reports": {
        "dependencies": [
            "util"
        ],
        "path": "/src/reports.kvComp"
    },
    "util": {
        "dependencies": [],
        "path": "/src/util.kvComp"
    }
})");
  // No temporary file may stay beside the registry after a successful save.
  EXPECT_FALSE(std::filesystem::exists(registry_file() + ".tmp"));
}

TEST_F(Registry, SaveAndLoadRoundTripKeepsNonAsciiNames) {
  DependencyRegistry registry;
  // The empty name is a valid key: a source without a package statement has that name.
  setDependencyEntry(registry, "", "/src/nameless.kvComp", {"bootstrap"});
  setDependencyEntry(registry, "r\xC3\xA6v", "/src/r\xC3\xA6v.kvComp", {"util", "bootstrap"});
  std::ostringstream errors;
  ASSERT_TRUE(saveDependencyFile(registry, registry_file(), errors));
  EXPECT_NE(read(registry_file()).find("\"r\xC3\xA6v\""), std::string::npos);

  DependencyRegistry loaded;
  ASSERT_TRUE(loadDependencyFile(loaded, registry_file()));
  ASSERT_EQ(loaded.entries.size(), 2u);
  EXPECT_EQ(loaded.entries.at("").path, "/src/nameless.kvComp");
  // The list keeps its order, util before bootstrap, and is not sorted like the keys: packages are
  // loaded in the order of this list.
  EXPECT_EQ(loaded.entries.at("r\xC3\xA6v").dependencies, (Names{"util", "bootstrap"}));
  EXPECT_EQ(findPackagePath(loaded, "r\xC3\xA6v"), "/src/r\xC3\xA6v.kvComp");
  // An unknown name gives no value, which differs from an entry whose path is empty.
  EXPECT_EQ(findPackagePath(loaded, "other"), std::nullopt);
}

// A missing file is the normal state before the first compile, so it gives false and no exception.
// The earlier entry must go all the same, or a caller would mistake it for something loaded.
TEST_F(Registry, MissingFileLeavesTheRegistryEmpty) {
  DependencyRegistry registry;
  setDependencyEntry(registry, "stale", "/x.kvComp", {});
  EXPECT_FALSE(loadDependencyFile(registry, registry_file()));
  EXPECT_TRUE(registry.entries.empty());
}

// The rows go from broken JSON, through a wrong top-level type and missing or wrongly typed
// fields, to names that are not allowed. Names are checked both as keys and inside dependency
// lists, so a hand-edited file cannot bring in a name that setDependencyEntry refuses.
TEST_F(Registry, MalformedFilesThrowAndLeaveTheRegistryEmpty) {
  const struct {
    const char* text;
    const char* what; // part of the exception's text
  } cases[] = {
      {"{\"a\": ", "parse error"},
      {"[1, 2]", "is not a JSON object"},
      {R"({"a": {"dependencies": []}})", "key 'path' not found"},
      {R"({"a": {"path": 5, "dependencies": []}})", "type must be string"},
      {R"({"a": {"path": "/a", "dependencies": "util"}})", "type must be array"},
      {R"({"../a": {"path": "/a", "dependencies": []}})", "Invalid package name in dependency file: '../a'"},
      {R"({"a": {"path": "/a", "dependencies": ["x/y"]}})", "Invalid package name in dependency file: 'x/y'"},
  };
  for (const auto& c : cases) {
    write(registry_file(), c.text);
    DependencyRegistry registry;
    // An entry from before the load, so that the check for emptiness shows that the registry was
    // cleared, not just left unfilled.
    setDependencyEntry(registry, "stale", "/x.kvComp", {});
    try {
      loadDependencyFile(registry, registry_file());
      // Reached only if the load returned. ADD_FAILURE records the failure and goes on, so the
      // remaining rows still run.
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.what), std::string::npos) << error.what();
    }
    EXPECT_TRUE(registry.entries.empty()) << c.text;
  }
}

// Single dots are fine ("a.b"), but two in a row are refused anywhere, even in "a..b", which is no
// parent step. Both kinds of slash are refused on every platform.
TEST(PackageNames, PathSeparatorsAndParentStepsAreRefused) {
  for (const char* name : {"util", "", "my_pkg", "r\xC3\xA6v", "a.b"})
    EXPECT_TRUE(is_valid_package_name(name)) << name;
  // The names are std::string because the last one holds a NUL byte and needs its length of 3.
  // Passed as a plain C string it would end after "a" and count as valid.
  for (const std::string& name : Names{"a/b", "/abs", "a\\b", "..", "../up", "a..b", std::string("a\0b", 3)})
    EXPECT_FALSE(is_valid_package_name(name)) << name;

  DependencyRegistry registry;
  // A refused name changes nothing in the registry, and resolving it fails as an unknown name
  // does.
  EXPECT_FALSE(setDependencyEntry(registry, "../evil", "/x.kvComp", {}));
  EXPECT_TRUE(registry.entries.empty());
  Names load_list;
  EXPECT_FALSE(resolveDependencies(registry, "../evil", load_list));
}

// Resolution goes depth first and adds a name after its dependencies: reports leads to text, text
// to util, which gives util, text, reports. bootstrap is accepted without an entry and not listed.
TEST(Resolution, DependenciesComeBeforeThePackagesThatUseThem) {
  DependencyRegistry registry;
  setDependencyEntry(registry, "util", "/u", {"bootstrap"});
  setDependencyEntry(registry, "text", "/t", {"util"});
  setDependencyEntry(registry, "reports", "/r", {"text", "util", "bootstrap"});
  setDependencyEntry(registry, "charts", "/c", {"util"});
  // a and b use each other. Starting at a, the walk reaches b, meets a again and stops there, so b
  // is added first and then a.
  setDependencyEntry(registry, "a", "/a", {"b"});
  setDependencyEntry(registry, "b", "/b", {"a"});
  // util is added before gone fails, so the list keeps a partial result; callers must go by the
  // return value, not by the list.
  setDependencyEntry(registry, "broken", "/x", {"util", "gone"});

  const struct {
    Names used;
    bool resolves;
    Names load_list;
  } cases[] = {
      {{"bootstrap"}, true, {}},
      {{"util"}, true, {"util"}},
      {{"reports"}, true, {"util", "text", "reports"}},
      {{"reports", "charts"}, true, {"util", "text", "reports", "util", "charts"}}, // shared: twice
      {{"a"}, true, {"b", "a"}}, // a cycle ends at the first name met again
      {{"broken"}, false, {"util"}},
      {{"missing"}, false, {}},
  };
  for (const auto& c : cases) {
    // Shared by the calls of one row. Within one call a package is listed once, as util is for
    // reports, but the next call starts afresh, so charts adds util a second time.
    Names load_list;
    bool resolved = true;
    for (const std::string& name : c.used)
      resolved = resolved && resolveDependencies(registry, name, load_list);
    EXPECT_EQ(resolved, c.resolves) << c.used.front();
    EXPECT_EQ(load_list, c.load_list) << c.used.front();
  }
}

// The new path and the new dependency list both replace the old ones; nothing is merged. The entry
// of reports, which names util, is left as it was.
TEST_F(Registry, SettingAnEntryAgainReplacesOnlyThatEntry) {
  DependencyRegistry registry;
  setDependencyEntry(registry, "util", "/old/util.kvComp", {});
  setDependencyEntry(registry, "reports", "/r.kvComp", {"util"});
  setDependencyEntry(registry, "util", "/new/util.kvComp", {"bootstrap"});
  EXPECT_EQ(registry.entries.size(), 2u);
  EXPECT_EQ(findPackagePath(registry, "util"), "/new/util.kvComp");
  EXPECT_EQ(registry.entries.at("util").dependencies, Names{"bootstrap"});
  EXPECT_EQ(findPackagePath(registry, "reports"), "/r.kvComp");
}

TEST_F(Registry, FolderThatCannotBeMadeIsReportedAndNothingWritten) {
  // A plain file in the place of a parent folder makes creation fail for any user, even one whom
  // permission bits would not stop.
  write(path("blocker"), "a file where a folder should be");
  const std::string file = path("blocker/sub/depJSON.json");
  DependencyRegistry registry;
  setDependencyEntry(registry, "util", "/u", {});
  std::ostringstream errors;
  EXPECT_FALSE(saveDependencyFile(registry, file, errors));
  // Only the beginning is compared, because the text after the colon comes from the system and
  // differs between platforms.
  const std::string expected = "Error: Failed to create directory \"" + path("blocker/sub") + "\": ";
  EXPECT_EQ(errors.str().substr(0, expected.size()), expected);
  EXPECT_EQ(errors.str().back(), '\n');
}

TEST_F(Registry, FileThatCannotBeWrittenIsReportedAndTheOldOneKept) {
  // Writing a file over a folder fails whatever rights the test runs with. Here the parent folder
  // exists already, so the error is the one for the file and not the one for the folder.
  std::filesystem::create_directories(registry_file()); // a folder in the file's place
  DependencyRegistry registry;
  setDependencyEntry(registry, "util", "/u", {});
  std::ostringstream errors;
  EXPECT_FALSE(saveDependencyFile(registry, registry_file(), errors));
  EXPECT_EQ(errors.str().rfind("Error: Failed to write dependency file \"", 0), 0u) << errors.str();
  EXPECT_TRUE(std::filesystem::is_directory(registry_file()));
}

// A bare file name has an empty parent path, not ".".
TEST(RegistryPaths, ParentPathOf) {
  EXPECT_EQ(parentPathOf("/a/b/depJSON.json"), "/a/b");
  EXPECT_EQ(parentPathOf("depJSON.json"), "");
}

} // namespace
