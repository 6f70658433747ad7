// Installer and linker: placement, inward and outward linking with rollback, refusals,
// checks of the package's own tables, FileMaker registration and the function maps.
#include "packages/package_installer.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/consolle.h"
#include "core/diagnostics_channel.h"
#include "package_fixtures.h"
#include "packages/base64.h"
#include "packages/function_registration.h"
#include "packages/package_state.h"
#include "packages/portable_archive.h"

namespace {

using package_fixtures::add_call;
using package_fixtures::FunctionSpec;
using package_fixtures::make_link;
using package_fixtures::make_package;
using package_fixtures::package_text;

// Records what the host sees; refuses the IDs listed in `refuse`.
class FakeRegistrar : public PackageFunctionRegistrar {
 public:
  int register_function(std::int16_t id, const std::string& name, const std::string& prototype,
                        std::int16_t min_args, std::int16_t max_args, std::uint32_t flags) override {
    log.push_back("+" + std::to_string(id) + " " + name);
    if (refuse.count(id)) return 800;
    if (!registered.emplace(id, prototype).second) duplicates++;
    last_min = min_args;
    last_max = max_args;
    last_flags = flags;
    return 0;
  }
  int unregister_function(std::int16_t id) override {
    log.push_back("-" + std::to_string(id));
    if (refuse.count(id)) return 801;
    registered.erase(id);
    return 0;
  }
  std::vector<std::string> log;
  std::map<int, std::string> registered;
  std::set<int> refuse;
  int duplicates = 0;
  int last_min = -1, last_max = -1;
  std::uint32_t last_flags = 0;
};

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_package_function_registrar(nullptr);
    clear_all_packages();
    set_package_progress_stream(nullptr);
    set_package_function_registrar(&registrar_);
    consolle_clear();
  }
  void TearDown() override {
    set_package_function_registrar(nullptr);
    clear_all_packages();
    set_package_progress_stream(&std::cout);
    set_global_values_initializer(nullptr);
    consolle_clear();
  }

  static bool install(const CompiledPackage& product) { return installPackage(package_text(product)); }

  // The exception text of an installation that must fail.
  static std::string install_error(const CompiledPackage& product) {
    try {
      installPackage(package_text(product));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "installed";
  }

  FakeRegistrar registrar_;
};

const FunctionSpec kLoadFile{"LoadFile", {TYPE_STRING}, TYPE_STRING, 1001};
const FunctionSpec kSaveFile{"SaveFile", {TYPE_STRING, TYPE_STRING}, TYPE_BOOL, 1002};

TEST_F(InstallerTest, BareBase64AndEnvelopeBothInstall) {
  CompiledPackage lib = make_package("lib", {kLoadFile, kSaveFile});
  PackageText text = build_package_text(lib, package_fixtures::kFixedClock);
  EXPECT_TRUE(installPackage(text.base64));
  ASSERT_EQ(pack.size(), 1u);
  const package& record = pack[0];
  EXPECT_EQ(record.name, "lib");
  EXPECT_EQ(record.info, "Package lib");
  EXPECT_EQ(record.binary, lib.binary);
  EXPECT_EQ(record.string_literals, lib.string_literals);
  ASSERT_EQ(record.labels.size(), 2u);
  EXPECT_EQ(record.labels[1].display_name, "SaveFile");

  CompiledPackage other = make_package("other", {{"Go", {}}});
  EXPECT_TRUE(installPackage(package_text(other)));
  EXPECT_EQ(pack.size(), 2u);
  FunctionInfo info;
  ASSERT_TRUE(findFunctionByLabel("GO", info));
  EXPECT_EQ(info.package_index, 1);
  EXPECT_EQ(info.label_index, 0);
}

TEST_F(InstallerTest, InstallingTwiceReplacesInPlaceAndReregisters) {
  install(make_package("first", {{"A", {}}}));
  CompiledPackage lib = make_package("lib", {kLoadFile, kSaveFile});
  install(lib);
  install(make_package("last", {{"B", {}}}));
  registrar_.log.clear();

  lib.info = "second version";
  ASSERT_TRUE(install(lib));
  ASSERT_EQ(pack.size(), 3u);
  EXPECT_EQ(pack[1].name, "lib");
  EXPECT_EQ(pack[1].info, "second version");
  EXPECT_EQ(registrar_.log, (std::vector<std::string>{"-1001", "-1002", "+1001 ZYLU_LoadFile",
                                                      "+1002 ZYLU_SaveFile"}));
  EXPECT_EQ(registrar_.duplicates, 0);
  EXPECT_EQ(registrar_.registered[1002], "ZYLU_SaveFile( text_P0; text_P1 )");
  EXPECT_EQ(registrar_.last_min, 2);
  EXPECT_EQ(registrar_.last_max, 2);
  EXPECT_EQ(registrar_.last_flags, 0xFF01u);
}

TEST_F(InstallerTest, CallerInstalledBeforeItsCalleeIsLinkedWhenTheCalleeArrives) {
  install(make_package("first", {{"A", {}}}));
  CompiledPackage app = make_package("app", {});
  add_call(app, make_link("lib", kSaveFile, 7, 9));  // compile-time indexes of another process
  ASSERT_TRUE(install(app));
  EXPECT_EQ(pack[1].extrefs[0].package_index, kUnresolvedLink);
  EXPECT_EQ(pack[1].extrefs[0].label_index, kUnresolvedLink);

  ASSERT_TRUE(install(make_package("lib", {kLoadFile, kSaveFile})));
  EXPECT_EQ(pack[1].extrefs[0].package_index, 2);
  EXPECT_EQ(pack[1].extrefs[0].label_index, 1);

  // Outward: a package installed after its callee is linked at once.
  CompiledPackage late = make_package("late", {});
  add_call(late, make_link("lib", kLoadFile, 7, 9));
  ASSERT_TRUE(install(late));
  EXPECT_EQ(pack[3].extrefs[0].package_index, 2);
  EXPECT_EQ(pack[3].extrefs[0].label_index, 0);
}

TEST_F(InstallerTest, ChangedCalleeSignatureIsRefusedAndEveryLinkRolledBack) {
  install(make_package("lib", {kLoadFile, kSaveFile}));
  CompiledPackage good_caller = make_package("good", {});
  add_call(good_caller, make_link("lib", kLoadFile));
  install(good_caller);
  CompiledPackage caller = make_package("app", {});
  add_call(caller, make_link("lib", kSaveFile));
  install(caller);
  // Pretend the good caller was linked elsewhere, to see the rollback restore it.
  pack[1].extrefs[0].label_index = 5;
  pack[1].extrefs[0].package_index = 6;
  consolle_clear();

  CompiledPackage changed = make_package("lib", {kLoadFile, {"SaveFile", {TYPE_STRING}, TYPE_BOOL, 1002}});
  changed.info = "changed";
  EXPECT_EQ(install_error(changed),
            "\nLink error: Function savefile is calling this implementation with different number "
            "of parameters: ");
  EXPECT_EQ(consolle_text(),
            "\nLink error: Function savefile is calling this implementation with different number "
            "of parameters: ");
  EXPECT_EQ(pack.size(), 3u);
  EXPECT_EQ(pack[0].info, "Package lib");
  EXPECT_EQ(pack[0].labels[1].param_count, 2);
  EXPECT_EQ(pack[1].extrefs[0].label_index, 5);
  EXPECT_EQ(pack[1].extrefs[0].package_index, 6);
  EXPECT_EQ(pack[2].extrefs[0].label_index, 1);
  EXPECT_EQ(pack[2].extrefs[0].package_index, 0);
}

TEST_F(InstallerTest, InwardLinkErrors) {
  struct Case {
    FunctionSpec replacement;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"Other", {TYPE_STRING, TYPE_STRING}, TYPE_BOOL},
       "\nFunction savefile Does not exists in this package lib"},
      {{"SaveFile", {TYPE_STRING, TYPE_INT}, TYPE_BOOL},
       "\nFunction savefile is called with mismatching parameter types for 2 Parameter"},
      {{"SaveFile", {TYPE_STRING, TYPE_STRING}, TYPE_INT},
       "\nFunction savefile is called with mismatching return type"},
  };
  install(make_package("lib", {kSaveFile}));
  CompiledPackage caller = make_package("app", {});
  add_call(caller, make_link("lib", kSaveFile));
  install(caller);
  for (const Case& c : cases) {
    EXPECT_EQ(install_error(make_package("lib", {c.replacement})), c.message);
    EXPECT_EQ(pack[0].labels[0].name, "savefile");
    EXPECT_EQ(pack[1].extrefs[0].package_index, 0);
  }
}

TEST_F(InstallerTest, OutwardLinkErrorsLeaveTheListUnchanged) {
  struct Case {
    FunctionSpec compiled_against;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"Missing", {}}, "\nFunction missing Does not exists in package lib"},
      {{"SaveFile", {TYPE_STRING}, TYPE_BOOL},
       "\nLink error: Calling external function with wrong number of parameters. Function: savefile"},
      {{"SaveFile", {TYPE_INT, TYPE_STRING}, TYPE_BOOL},
       "\nFunction savefile is called with mismatching parameter types for 1 Parameter"},
      {{"SaveFile", {TYPE_STRING, TYPE_STRING}, TYPE_STRING},
       "\nFunction savefile is called with mismatching return type"},
  };
  install(make_package("lib", {kSaveFile}));
  for (const Case& c : cases) {
    CompiledPackage caller = make_package("app", {});
    add_call(caller, make_link("lib", c.compiled_against));
    EXPECT_EQ(install_error(caller), c.message);
    EXPECT_EQ(pack.size(), 1u);
  }
}

TEST_F(InstallerTest, RefusalsAnswerFalse) {
  CompiledPackage lib = make_package("lib", {kLoadFile});
  std::string text = package_text(lib);
  std::string without_end = text.substr(0, text.find("=== END ==="));
  EXPECT_FALSE(installPackage(without_end));
  EXPECT_EQ(consolle_text(), "\nThe package has START tag, but no end tag - cannot install this file\n");

  std::ostringstream standalone;
  set_install_message_stream(&standalone);
  EXPECT_FALSE(installPackage(without_end));
  set_install_message_stream(nullptr);
  EXPECT_EQ(standalone.str(), "\nThe package has START tag, but no end tag - cannot install this file\n");

  EXPECT_FALSE(installPackage(""));
  EXPECT_FALSE(installPackage("=== START ===\n\n=== END ===\n"));
  EXPECT_THROW(installPackage("YW*j"), Base64DecodeError);

  // A header whose magic is wrong.
  PackageBody body = build_package_body(lib);
  body.bytes[4 + 3 + 2 + 1] ^= 0x01;
  std::ostringstream diagnostics;
  set_diagnostics_channel(diagnostics);
  EXPECT_FALSE(installPackage(base64_encode_unpadded(body.bytes)));
  set_diagnostics_channel(std::cerr);
  EXPECT_EQ(diagnostics.str(),
            "Header signature is wrong, looks not as a compiled source - or has been tampered with");
  EXPECT_TRUE(pack.empty());
}

TEST_F(InstallerTest, DescriptionQuotingTheMarkersStillInstalls) {
  CompiledPackage lib = make_package("lib", {kLoadFile});
  lib.info = "Usage:\n=== START ===\nthen === END === follows";
  EXPECT_TRUE(install(lib));
  EXPECT_EQ(pack[0].info, lib.info);
}

TEST_F(InstallerTest, ImplausibleHeaderLengthOnlyWarns) {
  PackageBody body = build_package_body(make_package("lib", {kLoadFile}));
  body.bytes.replace(0, 4, int32ToBigEndianBytes(3000));
  std::ostringstream diagnostics;
  set_diagnostics_channel(diagnostics);
  EXPECT_THROW(installPackage(base64_encode_unpadded(body.bytes)), eos::archive_exception);
  set_diagnostics_channel(std::cerr);
  EXPECT_EQ(diagnostics.str(),
            "Header info is wrong, looks not as a compiled source - or has been tampered with");
}

TEST_F(InstallerTest, ProgressLines) {
  std::ostringstream progress;
  set_package_progress_stream(&progress);
  CompiledPackage lib = make_package("lib", {kLoadFile});
  std::string code;
  serialize_save(lib.binary, code);
  std::size_t body_size = build_package_body(lib).bytes.size();
  install(lib);
  EXPECT_EQ(progress.str(), "\n The package length when decoded is " + std::to_string(body_size) +
                                "\n\n: Package read: libSize of binary: " + std::to_string(code.size()));
}

TEST_F(InstallerTest, VersionOneHeaderHasNoLinkTableAndLongNamesStay) {
  CompiledPackage lib = make_package(std::string(98, 'x'), {kLoadFile});
  lib.extrefs = {make_link("elsewhere", kSaveFile)};
  PackageBody body = build_package_body(lib);
  PackageBodyReader reader(body.bytes);
  file_header header = reader.read_header();
  header.version = 1;
  std::string header_archive;
  serialize_save(header, header_archive);
  ASSERT_EQ(static_cast<std::int32_t>(header_archive.size()), body.header_length);
  std::string version1 = body.bytes;
  version1.replace(4, header_archive.size(), header_archive);
  std::string links;
  serialize_save(lib.extrefs, links);
  version1.resize(version1.size() - 4 - links.size());  // no link length, no link archive
  ASSERT_TRUE(installPackage(base64_encode_unpadded(version1)));
  EXPECT_EQ(pack[0].name, std::string(98, 'x'));
  EXPECT_TRUE(pack[0].extrefs.empty());
}

TEST_F(InstallerTest, CodeReferencesOutsideThePackageAreLinkErrors) {
  struct Case {
    std::vector<std::int16_t> tail;  // appended after one valid function
    std::string message;
  };
  const std::vector<Case> cases = {
      {{codeWord(mnemoinic::LDSTR, 1), 9}, "refers to string 9 that does not exist, at code position 8"},
      {{codeWord(mnemoinic::LDNUM, 1), 0}, "refers to number 0 that does not exist, at code position 8"},
      {{codeWord(mnemoinic::STOREG, 1), 1}, "refers to global variable 1 that does not exist, at code position 8"},
      {{codeWord(mnemoinic::LDVARG, 1), -1}, "refers to global variable -1 that does not exist, at code position 8"},
      {{codeWord(mnemoinic::CALL, 3), 0, 2, 0}, "refers to link 2 that does not exist, at code position 8"},
      {{codeWord(mnemoinic::CALL, 2), 5, 0}, "refers to function entry 5 that does not exist, at code position 8"},
      {{codeWord(mnemoinic::ENTER, 2), 4}, "ends inside the instruction at code position 8"},
  };
  for (const Case& c : cases) {
    CompiledPackage bad = make_package("bad", {kLoadFile});
    variable global;
    global.name = "g";
    global.type = TYPE_INT;
    bad.globals = {global};
    bad.binary.insert(bad.binary.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(install_error(bad), "\nLink error: package bad " + c.message);
  }
  CompiledPackage entry_outside = make_package("bad", {kLoadFile});
  entry_outside.labels[0].entry_pc = 200;
  EXPECT_EQ(install_error(entry_outside), "\nLink error: package bad has a malformed record of function loadfile");
  CompiledPackage bad_type = make_package("bad", {kLoadFile});
  bad_type.labels[0].param_types[0] = static_cast<var_types>(15);
  EXPECT_EQ(install_error(bad_type), "\nLink error: package bad has a malformed record of function loadfile");
  CompiledPackage bad_link = make_package("bad", {});
  add_call(bad_link, make_link("lib", kLoadFile));
  bad_link.extrefs[0].param_types.clear();
  EXPECT_EQ(install_error(bad_link), "\nLink error: package bad has a malformed link to function loadfile");
  EXPECT_TRUE(pack.empty());
}

TEST_F(InstallerTest, RegistrationRefusalsAreReportedAndInstallationGoesOn) {
  registrar_.refuse = {1001};
  ASSERT_TRUE(install(make_package("lib", {kLoadFile, kSaveFile})));
  EXPECT_EQ(consolle_text(), "\nError registering function LoadFile Errcode: 800");
  EXPECT_EQ(registrar_.registered.count(1002), 1u);
  consolle_clear();
  clear_all_packages();
  EXPECT_EQ(consolle_text(), "\nError UN-registering function LoadFile Errcode: 801");
  EXPECT_TRUE(registrar_.registered.empty());
  EXPECT_TRUE(functionMap.empty());
  EXPECT_TRUE(functionMapID.empty());
}

TEST_F(InstallerTest, FunctionsWithoutIdAreNeverRegistered) {
  install(make_package("lib", {{"Plain", {}}}));
  EXPECT_TRUE(registrar_.log.empty());
}

TEST_F(InstallerTest, GlobalValuesInitializerSeesTheInstalledRecord) {
  static std::vector<std::string> seen;
  seen.clear();
  set_global_values_initializer([](package& record) { seen.push_back(record.name); });
  install(make_package("lib", {kLoadFile}));
  install(make_package("lib", {kLoadFile}));
  EXPECT_EQ(seen, (std::vector<std::string>{"lib", "lib"}));
}

TEST_F(InstallerTest, FunctionMapsFollowInstallationOrder) {
  install(make_package("one", {{"Total", {}, TYPE_INT, 2000}, {"total", {}, TYPE_STRING, 2001}}));
  install(make_package("two", {{"Other", {}}, {"TOTAL", {}, TYPE_INT, 2000}}));
  FunctionInfo info;
  ASSERT_TRUE(findFunctionByLabel("Total", info));
  EXPECT_EQ(info.package_index, 0);
  EXPECT_EQ(info.label_index, 0);
  ASSERT_TRUE(findFunctionByID(2000, info));
  EXPECT_EQ(info.package_index, 0);

  // A new version with another order, and without ID 2001.
  install(make_package("one", {{"New", {}, TYPE_INT, 2002}, {"Total", {}, TYPE_INT, 2000}}));
  ASSERT_TRUE(findFunctionByID(2000, info));
  EXPECT_EQ(info.label_index, 1);
  ASSERT_TRUE(findFunctionByID(2002, info));
  EXPECT_EQ(info.label_index, 0);
  FunctionInfo untouched{7, 7};
  EXPECT_FALSE(findFunctionByID(2001, untouched));
  EXPECT_EQ(untouched.package_index, 7);

  install(make_package("three", {{"\xC3\xA9t\xC3\xA9", {}}}));
  EXPECT_TRUE(findFunctionByLabel("\xC3\xA9T\xC3\xA9", info));
  EXPECT_FALSE(findFunctionByLabel("\xC3\x89T\xC3\x89", info));
}

TEST_F(InstallerTest, PackageTextRoundTripsByteForByte) {
  install(make_package("lib", {kLoadFile, kSaveFile}));
  CompiledPackage app = make_package("app", {{"Main", {TYPE_INT, TYPE_JSON}, TYPE_STRING, 3000}});
  add_call(app, make_link("lib", kSaveFile, 0, 1));
  app.number_literals = {"10.0", "1", "-1"};
  variable global;
  global.name = "counter";
  global.type = TYPE_INT;
  app.globals = {global};
  app.info = "Line\r\rwith \xC3\xA9";
  std::string text = package_text(app);
  ASSERT_TRUE(installPackage(text));

  const package& record = pack[1];
  CompiledPackage again;
  again.name = record.name;
  again.info = record.info;
  again.binary = record.binary;
  again.labels = record.labels;
  again.string_literals = record.string_literals;
  again.number_literals = record.number_literals;
  again.globals = record.globals;
  again.extrefs = record.extrefs;
  EXPECT_EQ(package_text(again), text);
}

}  // namespace
