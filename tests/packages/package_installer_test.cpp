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
    // Logged before the refusal check, so the log also holds attempts that were refused.
    log.push_back("+" + std::to_string(id) + " " + name);
    if (refuse.count(id)) return 800;
    // emplace keeps the first prototype when the ID is already present. The call still succeeds,
    // and only the counter shows that an ID was registered without being unregistered first.
    if (!registered.emplace(id, prototype).second) duplicates++;
    last_min = min_args;
    last_max = max_args;
    last_flags = flags;
    return 0;
  }
  int unregister_function(std::int16_t id) override {
    log.push_back("-" + std::to_string(id));
    // A refused ID stays in registered, as it would if the host kept the function.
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
    // Packages left from before are cleared with no registrar attached, so each test starts with
    // an empty log.
    set_package_function_registrar(nullptr);
    clear_all_packages();
    set_package_progress_stream(nullptr);
    set_package_function_registrar(&registrar_);
    consolle_clear();
  }
  void TearDown() override {
    // registrar_ dies with the fixture, so it is detached before the packages are cleared;
    // otherwise the installer would keep a pointer to a destroyed object.
    set_package_function_registrar(nullptr);
    clear_all_packages();
    set_package_progress_stream(&std::cout);
    set_global_values_initializer(nullptr);
    consolle_clear();
  }

  static bool install(const CompiledPackage& product) { return installPackage(package_text(product)); }

  // The exception text of an installation that must fail.
  static std::string install_error(const CompiledPackage& product) {
    // Tests compare the result with the whole message, leading line break included. "installed"
    // stands for a call that threw nothing.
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
  // The base64 alone, without START and END lines, is accepted as a package text.
  EXPECT_TRUE(installPackage(text.base64));
  ASSERT_EQ(pack.size(), 1u);
  const package& record = pack[0];
  EXPECT_EQ(record.name, "lib");
  EXPECT_EQ(record.info, "Package lib");
  EXPECT_EQ(record.binary, lib.binary);
  EXPECT_EQ(record.string_literals, lib.string_literals);
  ASSERT_EQ(record.labels.size(), 2u);
  // display_name keeps the spelling of the source, while the name used for lookup is in lower
  // case.
  EXPECT_EQ(record.labels[1].display_name, "SaveFile");

  CompiledPackage other = make_package("other", {{"Go", {}}});
  EXPECT_TRUE(installPackage(package_text(other)));
  EXPECT_EQ(pack.size(), 2u);
  FunctionInfo info;
  // The lookup ignores the case of ASCII letters: "GO" finds "Go". The answer is the package's
  // position in pack and the label's position within that package.
  ASSERT_TRUE(findFunctionByLabel("GO", info));
  EXPECT_EQ(info.package_index, 1);
  EXPECT_EQ(info.label_index, 0);
}

TEST_F(InstallerTest, InstallingTwiceReplacesInPlaceAndReregisters) {
  install(make_package("first", {{"A", {}}}));
  CompiledPackage lib = make_package("lib", {kLoadFile, kSaveFile});
  install(lib);
  install(make_package("last", {{"B", {}}}));
  // Drops the entries of the first installations, so the comparison below sees the replacement
  // alone.
  registrar_.log.clear();

  lib.info = "second version";
  ASSERT_TRUE(install(lib));
  ASSERT_EQ(pack.size(), 3u);
  // The new version takes the old slot. Links in other packages hold positions in pack, so moving
  // a record would turn them to the wrong package.
  EXPECT_EQ(pack[1].name, "lib");
  EXPECT_EQ(pack[1].info, "second version");
  // All functions of the old version are unregistered before the first one of the new version is
  // registered. Mixing the two would offer the host an ID that is still taken, which the
  // duplicates counter would show.
  EXPECT_EQ(registrar_.log, (std::vector<std::string>{"-1001", "-1002", "+1001 ZYLU_LoadFile",
                                                      "+1002 ZYLU_SaveFile"}));
  EXPECT_EQ(registrar_.duplicates, 0);
  EXPECT_EQ(registrar_.registered[1002], "ZYLU_SaveFile( text_P0; text_P1 )");
  // Minimum and maximum are the same because both parameters of SaveFile are required.
  EXPECT_EQ(registrar_.last_min, 2);
  EXPECT_EQ(registrar_.last_max, 2);
  EXPECT_EQ(registrar_.last_flags, 0xFF01u);
}

TEST_F(InstallerTest, CallerInstalledBeforeItsCalleeIsLinkedWhenTheCalleeArrives) {
  install(make_package("first", {{"A", {}}}));
  CompiledPackage app = make_package("app", {});
  add_call(app, make_link("lib", kSaveFile, 7, 9));  // compile-time indexes of another process
  ASSERT_TRUE(install(app));
  // The indexes 7 and 9 from the package text are not kept. Without an installed callee both
  // fields get the unresolved mark.
  EXPECT_EQ(pack[1].extrefs[0].package_index, kUnresolvedLink);
  EXPECT_EQ(pack[1].extrefs[0].label_index, kUnresolvedLink);

  ASSERT_TRUE(install(make_package("lib", {kLoadFile, kSaveFile})));
  // Installing lib also updates packages that are already there: lib is third in pack, giving 2,
  // and SaveFile is its second label, giving 1.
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

  // LoadFile is unchanged, so the link of "good" still matches, while "app" calls SaveFile with
  // two parameters and the new version takes one. The installation fails on the second caller
  // after the first could already have been linked.
  CompiledPackage changed = make_package("lib", {kLoadFile, {"SaveFile", {TYPE_STRING}, TYPE_BOOL, 1002}});
  changed.info = "changed";
  EXPECT_EQ(install_error(changed),
            "\nLink error: Function savefile is calling this implementation with different number "
            "of parameters: ");
  // The message goes to the console as well as into the exception.
  EXPECT_EQ(consolle_text(),
            "\nLink error: Function savefile is calling this implementation with different number "
            "of parameters: ");
  EXPECT_EQ(pack.size(), 3u);
  // The old record of lib is still in place, with its description and its two-parameter SaveFile.
  EXPECT_EQ(pack[0].info, "Package lib");
  EXPECT_EQ(pack[0].labels[1].param_count, 2);
  // The rollback must bring back the saved values 5 and 6. Linking again to the old lib would give
  // 0 and 0 instead, so the odd values tell the two apart.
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
  // Each replacement differs from the installed SaveFile in one respect: name, type of the second
  // parameter, or return type. The messages count parameters from 1, so the mismatch at index 1 is
  // reported as parameter 2.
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
    // The refused version left nothing behind, so the next case again starts from the original lib
    // and a resolved link.
    EXPECT_EQ(pack[0].labels[0].name, "savefile");
    EXPECT_EQ(pack[1].extrefs[0].package_index, 0);
  }
}

TEST_F(InstallerTest, OutwardLinkErrorsLeaveTheListUnchanged) {
  struct Case {
    FunctionSpec compiled_against;
    std::string message;
  };
  // Here the package being installed is the caller, and its idea of SaveFile is wrong. The first
  // case names a function lib does not have; the others differ in parameter count, first parameter
  // type and return type.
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
    // The caller is not left in pack after a failed link, so the next case can use the name "app"
    // again as a new package.
    EXPECT_EQ(pack.size(), 1u);
  }
}

TEST_F(InstallerTest, RefusalsAnswerFalse) {
  CompiledPackage lib = make_package("lib", {kLoadFile});
  std::string text = package_text(lib);
  // Cutting from the END marker onward leaves a text that opens an envelope and never closes it.
  std::string without_end = text.substr(0, text.find("=== END ==="));
  EXPECT_FALSE(installPackage(without_end));
  EXPECT_EQ(consolle_text(), "\nThe package has START tag, but no end tag - cannot install this file\n");

  std::ostringstream standalone;
  // With a message stream set, the refusal text is written there; nullptr takes the stream away
  // again before the local object goes out of scope.
  set_install_message_stream(&standalone);
  EXPECT_FALSE(installPackage(without_end));
  set_install_message_stream(nullptr);
  EXPECT_EQ(standalone.str(), "\nThe package has START tag, but no end tag - cannot install this file\n");

  EXPECT_FALSE(installPackage(""));
  EXPECT_FALSE(installPackage("=== START ===\n\n=== END ===\n"));
  // Characters outside the base64 alphabet raise an exception, whereas a text with nothing to
  // install just answers false.
  EXPECT_THROW(installPackage("YW*j"), Base64DecodeError);

  // A header whose magic is wrong.
  PackageBody body = build_package_body(lib);
  // The offset adds up to byte 10, past the four-byte header length. Flipping a single bit leaves
  // all lengths as they were, so only the signature comparison can notice it.
  body.bytes[4 + 3 + 2 + 1] ^= 0x01;
  std::ostringstream diagnostics;
  set_diagnostics_channel(diagnostics);
  EXPECT_FALSE(installPackage(base64_encode_unpadded(body.bytes)));
  // diagnostics is local to the test, so the channel must go back to cerr before it is destroyed.
  set_diagnostics_channel(std::cerr);
  EXPECT_EQ(diagnostics.str(),
            "Header signature is wrong, looks not as a compiled source - or has been tampered with");
  EXPECT_TRUE(pack.empty());
}

TEST_F(InstallerTest, DescriptionQuotingTheMarkersStillInstalls) {
  CompiledPackage lib = make_package("lib", {kLoadFile});
  // The description holds both marker texts, START even on a line of its own. Neither may be taken
  // for the envelope's own marker, and the description must come back unchanged.
  lib.info = "Usage:\n=== START ===\nthen === END === follows";
  EXPECT_TRUE(install(lib));
  EXPECT_EQ(pack[0].info, lib.info);
}

TEST_F(InstallerTest, ImplausibleHeaderLengthOnlyWarns) {
  PackageBody body = build_package_body(make_package("lib", {kLoadFile}));
  // The first four bytes of a body are the header length, high byte first. 3000 draws the warning,
  // but reading goes on, and the failure comes from the archive reader as an exception rather than
  // as a false result.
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
  // The size in the progress line is that of the serialized code archive, not the number of code
  // words, so the test serializes the code itself to know it.
  serialize_save(lib.binary, code);
  std::size_t body_size = build_package_body(lib).bytes.size();
  install(lib);
  EXPECT_EQ(progress.str(), "\n The package length when decoded is " + std::to_string(body_size) +
                                "\n\n: Package read: libSize of binary: " + std::to_string(code.size()));
}

TEST_F(InstallerTest, VersionOneHeaderHasNoLinkTableAndLongNamesStay) {
  CompiledPackage lib = make_package(std::string(98, 'x'), {kLoadFile});
  // A link is put in on purpose: it has to be absent from the installed record, which shows that
  // the version decides whether links are read.
  lib.extrefs = {make_link("elsewhere", kSaveFile)};
  PackageBody body = build_package_body(lib);
  PackageBodyReader reader(body.bytes);
  file_header header = reader.read_header();
  header.version = 1;
  std::string header_archive;
  serialize_save(header, header_archive);
  // The changed header is written over the old one in place. That works only if its archive has
  // the same length, since the length prefix and everything behind the header stay where they are.
  ASSERT_EQ(static_cast<std::int32_t>(header_archive.size()), body.header_length);
  std::string version1 = body.bytes;
  version1.replace(4, header_archive.size(), header_archive);
  std::string links;
  serialize_save(lib.extrefs, links);
  // The link table is the last part of the body: a four-byte length, then the archive. Cutting
  // both off the end leaves a body that stops after the part before them.
  version1.resize(version1.size() - 4 - links.size());  // no link length, no link archive
  ASSERT_TRUE(installPackage(base64_encode_unpadded(version1)));
  EXPECT_EQ(pack[0].name, std::string(98, 'x'));
  EXPECT_TRUE(pack[0].extrefs.empty());
}

// Package "bad" with one global and function f(text) whose code is ENTER, DECL 0 3,
// LDPARX 0, then `body` from code position 9, then RETURN 0.
CompiledPackage with_body(const std::vector<std::int16_t>& body) {
  // The package has exactly one global, one number and no links, so index 0 is the only valid one
  // for globals and numbers, and any link index is wrong.
  CompiledPackage bad = make_package("bad", {{"F", {TYPE_STRING}}});
  variable global;
  global.name = "g";
  global.type = TYPE_INT;
  bad.globals = {global};
  bad.number_literals = {"1.5"};
  // The four words kept are THROW at 0 and ENTER with its two operands at 1 to 3. The function's
  // entry is therefore 1. DECL follows at 4 to 6 and LDPARX at 7 and 8, which puts the body at 9.
  bad.binary.resize(4);  // THROW, ENTER f 1
  bad.binary.insert(bad.binary.end(), {codeWord(mnemoinic::DECL, 2), 0, TYPE_STRING, codeWord(mnemoinic::LDPARX, 1), 0});
  bad.binary.insert(bad.binary.end(), body.begin(), body.end());
  bad.binary.push_back(codeWord(mnemoinic::RETURN, 0));
  return bad;
}

// Each body breaks one rule of the code check, and the message has to name the position of the
// offending instruction. Positions count words from the start of the package's code, not from the
// start of the function.
TEST_F(InstallerTest, CodeTheCompilerCannotHaveWrittenIsRefusedAsDamaged) {
  using M = mnemoinic;
  struct Case {
    std::vector<std::int16_t> body;  // from code position 9
    std::string message;             // after "Damaged package: bad, function f, code position "
  };
  // RETURN without operands takes one word, so it serves as filler where a case needs valid
  // instructions at given positions.
  const std::int16_t kReturn = codeWord(M::RETURN, 0);
  // A lone JMP takes 9 and 10 and the closing RETURN 11, so 12 is already outside. Position 5 is
  // an operand of the DECL at 4. JMPR counts from its own position: 9 - 3 = 6. A skip passes over
  // one whole instruction: from 9 over the RETURN at 10 it lands on 11, past the end. For
  // CLEARVARIABLE a negative operand n means global -n - 1, so -2 is global 1, while 2 in LISTKEYS
  // is a local.
  const std::vector<Case> cases = {
      // Words that are no instruction of the table, or not as the table allows.
      {{codeWord(0, 0)}, "9: unknown opcode 0"},
      {{codeWord(kLastOpcode + 1, 0)}, "9: unknown opcode 262"},
      {{static_cast<std::int16_t>(-4)}, "9: unknown opcode -1"},
      {{codeWord(M::LDINT, 3), 1, 2, 3}, "9: LDINT with 3 operands"},
      {{codeWord(M::CONC, 1), 0}, "9: CONC with 1 operands"},
      // Jumps, skips and TRY addresses: inside the function, on an instruction.
      {{codeWord(M::JMP, 1), 0}, "9: JMP to 0, outside the function"},
      {{codeWord(M::JMP, 1), 1}, "9: JMP to 1, outside the function"},
      {{codeWord(M::JMP, 1), 12}, "9: JMP to 12, outside the function"},
      {{codeWord(M::JMP, 1), -1}, "9: JMP to -1, outside the function"},
      {{codeWord(M::JMP, 1), 5}, "9: JMP to 5, inside an instruction"},
      {{codeWord(M::JMPR, 1), -3}, "9: JMPR to 6, inside an instruction"},
      {{codeWord(M::SKP_Zero, 0)}, "9: skip past the end of the function"},
      {{codeWord(M::TRY, 2), 12, 14, kReturn, kReturn, kReturn}, "9: TRY without its CATCH at 12 and ENDTRY at 14"},
      {{codeWord(M::TRY, 2), 12, 40, codeWord(M::CATCH, 0)}, "9: TRY to 40, outside the function"},
      // Calls: a function entry or a link, with the callee's parameter count.
      {{codeWord(M::CALL, 2), 1, 2}, "9: CALL of f with 2 arguments, it takes 1"},
      {{codeWord(M::CALL, 2), 4, 1}, "9: CALL of 4, which is no function entry"},
      {{codeWord(M::CALL, 2), 0, 1}, "9: CALL of 0, which is no function entry"},
      {{codeWord(M::CALL, 3), 0, 0, 0}, "9: CALL of link 0, which does not exist"},
      {{codeWord(M::CALL, 3), 1, 0, 0}, "9: CALL through a link with entry 1"},
      {{codeWord(M::ENTER, 2), 0, 1}, "9: ENTER inside a function"},
      {{codeWord(M::RETURN, 1), 2}, "9: RETURN of 2 values"},
      // Indexes into the function's locals and parameters and the package's tables.
      {{codeWord(M::LDVARL, 1), 1}, "9: LDVARL of local 1, which does not exist"},
      {{codeWord(M::STOREL, 2), -1, 1}, "9: STOREL of local -1, which does not exist"},
      {{codeWord(M::CONTAINER_LOADFILE, 2), 0, 3}, "9: CONTAINER_LOADFILE of local 3, which does not exist"},
      {{codeWord(M::LDPARX, 1), 1}, "9: LDPARX of parameter 1, which does not exist"},
      // LDPARX i right after DECL or DECLP i, and nothing jumps or skips past that onto it.
      {{codeWord(M::LDPARX, 1), 0}, "9: LDPARX of parameter 0 without its DECL right before it"},
      {{codeWord(M::DECL, 2), 1, TYPE_INT, codeWord(M::LDPARX, 1), 0},
       "12: LDPARX of parameter 0 without its DECL right before it"},
      {{codeWord(M::JMP, 1), 7}, "9: JMP to 7, past the DECL of a parameter"},
      {{codeWord(M::LDINT, 1), 0, codeWord(M::SKP_Zero, 0), codeWord(M::DECL, 2), 0, TYPE_STRING,
        codeWord(M::LDPARX, 1), 0},
       "11: skip past the DECL of a parameter"},
      {{codeWord(M::CLEARVARIABLE, 1), -2}, "9: CLEARVARIABLE of global 1, which does not exist"},
      {{codeWord(M::LISTKEYS, 1), 2}, "9: LISTKEYS of local 2, which does not exist"},
      {{codeWord(M::STOREG, 1), 1}, "9: STOREG of global 1, which does not exist"},
      {{codeWord(M::LDVARG, 1), -1}, "9: LDVARG of global -1, which does not exist"},
      {{codeWord(M::LDSTR, 1), 9}, "9: LDSTR of string 9, which does not exist"},
      {{codeWord(M::LDNUM, 1), 1}, "9: LDNUM of number 1, which does not exist"},
      {{codeWord(M::LDDATETIME, 2), -1, TYPE_DATE}, "9: LDDATETIME of number -1, which does not exist"},
      {{codeWord(M::POP, 1), 1, codeWord(M::PUSH, 1), 30000}, "11: PUSH of 30000 values"},
      // PUSH 1 gives back what a POP 1 right before it (or before a conversion) took.
      {{codeWord(M::LDINT, 1), 1, codeWord(M::PUSH, 1), 1}, "11: PUSH without the POP 1 whose value it gives back"},
      {{codeWord(M::POP, 1), 0, codeWord(M::PUSH, 1), 1}, "11: PUSH without the POP 1 whose value it gives back"},
      {{codeWord(M::POP, 1), 1, codeWord(M::CONC, 0), codeWord(M::PUSH, 1), 1},
       "12: PUSH without the POP 1 whose value it gives back"},
      {{codeWord(M::JMP, 1), 13, codeWord(M::POP, 1), 1, codeWord(M::I2A, 0), codeWord(M::PUSH, 1), 1},
       "9: JMP to 13, past a POP before its PUSH"},
      {{codeWord(M::LDINT, 1), 0, codeWord(M::SKP_Zero, 0), codeWord(M::POP, 1), 1, codeWord(M::I2A, 0),
        codeWord(M::PUSH, 1), 1},
       "11: skip past a POP before its PUSH"},
      {{codeWord(M::LDINT, 1), 0, codeWord(M::SKP_One, 0), codeWord(M::POP, 1), 1, codeWord(M::PUSH, 1), 1},
       "11: skip past a POP before its PUSH"},
      {{codeWord(M::POP, 1), -1}, "9: POP of -1 values"},
      {{codeWord(M::DECL, 2), -3, TYPE_INT}, "9: declaration of local -3"},
      // Declarations of a type a variable has: DECL n, t of a scalar, DECL or DECLP n, 9, e of an array.
      {{codeWord(M::DECL, 2), 1, 99}, "9: DECL of type 99, which is no type of a variable"},
      {{codeWord(M::DECL, 2), 1, TYPE_UNDEFINED}, "9: DECL of type 0, which is no type of a variable"},
      {{codeWord(M::DECL, 2), 1, TYPE_ARRAY}, "9: DECL of type 9, which is no type of a variable"},
      {{codeWord(M::DECL, 3), 1, TYPE_INT, TYPE_INT}, "9: DECL of type 1 of 1, which is no type of a variable"},
      {{codeWord(M::DECL, 3), 1, TYPE_ARRAY, 15}, "9: DECL of type 9 of 15, which is no type of a variable"},
      {{codeWord(M::DECLP, 3), 1, TYPE_ARRAY, TYPE_ARRAY}, "9: DECLP of type 9 of 9, which is no type of a variable"},
      // TRYAGAIN only in the CATCH block of a TRY of the function (here: in the TRY's body).
      {{codeWord(M::TRYAGAIN, 1), 0}, "9: TRYAGAIN outside the CATCH block of a TRY of its function"},
      {{codeWord(M::TRY, 2), 16, 17, codeWord(M::TRYAGAIN, 1), 0, codeWord(M::JMP, 1), 17, codeWord(M::CATCH, 0),
        codeWord(M::ENDTRY, 0)},
       "12: TRYAGAIN outside the CATCH block of a TRY of its function"},
  };
  for (const Case& c : cases) {
    // Names the case in the output, as all of them fail on the same source line.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(install_error(with_body(c.body)), "\nDamaged package: bad, function f, code position " + c.message);
    EXPECT_TRUE(pack.empty());
  }
  // The parameter's DECL made an instruction that declares nothing: a later DECL covers
  // the local's index, but when LDPARX runs the local is not there.
  for (const M nothing : {M::DECLARRAY, M::JSON2STRING}) {
    // This DECL declares local 1, so the function does have a declaration that reaches beyond
    // index 0.
    CompiledPackage undeclared = with_body({codeWord(M::DECL, 2), 1, TYPE_INT});
    // Word 4 is the parameter's DECL. The replacement also has two operands, so LDPARX stays at 7
    // and only the missing declaration is wrong.
    undeclared.binary[4] = codeWord(nothing, 2);
    EXPECT_EQ(install_error(undeclared),
              "\nDamaged package: bad, function f, code position 7: LDPARX of parameter 0 without its DECL right before it");
    EXPECT_TRUE(pack.empty());
  }
  // The shapes those cases break, as the compiler writes them, install.
  const std::vector<std::int16_t> sound = {
      codeWord(M::LDINT, 1), 0, codeWord(M::SKP_Zero, 0), codeWord(M::JMP, 1), 17,
      codeWord(M::TRY, 2), 19, 20, codeWord(M::JMP, 1), 20, codeWord(M::CATCH, 0), codeWord(M::ENDTRY, 0),
      codeWord(M::LDVARL, 1), 0, codeWord(M::CALL, 2), 1, 1, codeWord(M::POP, 1), 1,
      codeWord(M::CLEARVARIABLE, 1), -1, codeWord(M::LDNUM, 1), 0, codeWord(M::STOREG, 1), 0};
  // Traced from 9: the skip at 11 passes over the JMP at 12 to the TRY at 14, whose CATCH is at 19
  // and ENDTRY at 20. CALL 1, 1 is f calling itself with its one argument, and CLEARVARIABLE -1 is
  // global 0.
  EXPECT_EQ(install_error(with_body(sound)), "installed");
  const std::vector<std::int16_t> sound_declarations = {
      codeWord(M::TRY, 2), 14, 17, codeWord(M::JMP, 1), 17, codeWord(M::CATCH, 0), codeWord(M::TRYAGAIN, 1), 0,
      codeWord(M::ENDTRY, 0), codeWord(M::DECL, 3), 1, TYPE_ARRAY, TYPE_STRING, codeWord(M::DECL, 2), 2,
      TYPE_CONTAINER, codeWord(M::POP, 1), 1, codeWord(M::I2A, 0), codeWord(M::PUSH, 1), 1, codeWord(M::POP, 1), 1,
      codeWord(M::PUSH, 1), 1};
  // TRYAGAIN stands at 15, between the CATCH at 14 and the ENDTRY at 17. The last two pairs are
  // the allowed forms of PUSH 1: after a POP 1 with a conversion between them, and directly after
  // a POP 1.
  EXPECT_EQ(install_error(with_body(sound_declarations)), "installed");
}

// Every entry of the number pool is a finite number, as the compiler writes them.
TEST_F(InstallerTest, NumberPoolEntriesThatAreNoNumbersAreDamaged) {
  // Besides plain text, the list holds values beyond the range of a double (1e400), words that C's
  // number parser would accept (inf, nan), and valid numbers with something left over (1.2.3,
  // 12abc).
  for (const char* entry : {"x", "", "1e400", "-1e400", "inf", "nan", "1.2.3", "1e", "12abc"}) {
    CompiledPackage bad = with_body({});
    // The valid "7" comes first, so the message has to report index 1, counted from 0.
    bad.number_literals = {"7", entry};
    EXPECT_EQ(install_error(bad), std::string("\nDamaged package: bad, number 1 of the pool, \"") + entry +
                                      "\", is no number");
    EXPECT_TRUE(pack.empty());
  }
  CompiledPackage sound = with_body({});
  // Large integers need not fit 64 bits. The last three are below the smallest normal double but
  // not zero, so a parser that reports underflow for them must not lead to a refusal.
  sound.number_literals = {"1.5", "5000000000", "-1", "1e10", "99999999999999999999", "2.5E-3", "0.1",
                           "1e-310", "4.9e-324", "1e-320"};
  EXPECT_EQ(install_error(sound), "installed");
}

// The readers' failures in words; the installer's own texts as they are.
TEST(InstallFailureText, SaysWhatIsDamaged) {
  // install_failure_text needs no installed packages, so this test runs without the fixture and
  // passes in exceptions it builds itself.
  EXPECT_EQ(install_failure_text(Base64DecodeError()),
            "Damaged package: the package text holds characters that are not base64");
  EXPECT_EQ(install_failure_text(eos::archive_exception(eos::archive_exception::input_stream_error)),
            "Damaged package: the package ends before its contents do");
  EXPECT_EQ(install_failure_text(eos::portable_archive_exception(-91)),
            "Damaged package: a number in the package is malformed");
  // This is the same exception type as for the early end above; the code inside it selects the
  // wording.
  EXPECT_EQ(install_failure_text(eos::archive_exception(eos::archive_exception::invalid_signature)),
            "Damaged package: the contents of the package are malformed");
  // An installer message loses its leading line break and gets no prefix.
  EXPECT_EQ(install_failure_text(std::runtime_error("\nFunction f Does not exists in package lib")),
            "Function f Does not exists in package lib");
}

TEST_F(InstallerTest, FunctionsThatDoNotStartWithEnterOrRunOnAreDamaged) {
  CompiledPackage inside = make_package("bad", {kLoadFile});
  // The function really starts at 1; 2 is the first operand of its ENTER.
  inside.labels[0].entry_pc = 2;
  EXPECT_EQ(install_error(inside), "\nDamaged package: bad, function loadfile, code position 2: the function does not start with ENTER");
  CompiledPackage shared = make_package("bad", {kLoadFile, kSaveFile});
  // Two labels on one entry are reported for the later one, and the message names the earlier one.
  shared.labels[1].entry_pc = shared.labels[0].entry_pc;
  EXPECT_EQ(install_error(shared), "\nDamaged package: bad, function savefile, code position 1: function loadfile starts here as well");
  CompiledPackage renamed = make_package("bad", {kLoadFile});
  renamed.string_literals.push_back("other");
  renamed.binary[2] = 1;  // ENTER's name: another text of the pool
  EXPECT_EQ(install_error(renamed), "\nDamaged package: bad, function loadfile, code position 1: ENTER names another function");
  CompiledPackage counted = make_package("bad", {kLoadFile});
  // Word 3 is ENTER's parameter count, which must agree with the function's record.
  counted.binary[3] = 2;
  EXPECT_EQ(install_error(counted), "\nDamaged package: bad, function loadfile, code position 1: ENTER with 2 parameters, the function has 1");
  CompiledPackage runs_on = make_package("bad", {kLoadFile, kSaveFile});
  // POP with one operand is as long as the RETURN it replaces, so savefile still starts at its own
  // entry and only the ending of loadfile is wrong.
  runs_on.binary[6] = codeWord(mnemoinic::POP, 1);  // RETURN 1 of loadfile
  EXPECT_EQ(install_error(runs_on), "\nDamaged package: bad, function loadfile, code position 6: the function ends without RETURN");
  CompiledPackage cut = make_package("bad", {kLoadFile});
  // The added ENTER at 8 needs words 8 to 10, but the code ends at 9. No label starts there, so
  // the words count as part of loadfile.
  cut.binary.push_back(codeWord(mnemoinic::ENTER, 2));
  cut.binary.push_back(4);
  EXPECT_EQ(install_error(cut), "\nDamaged package: bad, function loadfile, code position 8: the instruction runs past the end of the code");
  EXPECT_TRUE(pack.empty());
}

TEST_F(InstallerTest, MalformedRecordsAreDamaged) {
  CompiledPackage entry_outside = make_package("bad", {kLoadFile});
  // An entry beyond the end of the code is found in the record itself, before any instruction is
  // looked at; hence the message has no code position.
  entry_outside.labels[0].entry_pc = 200;
  EXPECT_EQ(install_error(entry_outside), "\nDamaged package: bad, malformed record of function loadfile");
  CompiledPackage bad_type = make_package("bad", {kLoadFile});
  bad_type.labels[0].param_types[0] = static_cast<var_types>(15);
  EXPECT_EQ(install_error(bad_type), "\nDamaged package: bad, malformed record of function loadfile");
  CompiledPackage bad_link = make_package("bad", {});
  add_call(bad_link, make_link("lib", kLoadFile));
  // Only the type list of the link is emptied. lib is not installed, so the refusal comes from
  // checking the record and not from comparing it with a callee.
  bad_link.extrefs[0].param_types.clear();
  EXPECT_EQ(install_error(bad_link), "\nDamaged package: bad, malformed link to function loadfile");
  EXPECT_TRUE(pack.empty());
}

TEST_F(InstallerTest, RegistrationRefusalsAreReportedAndInstallationGoesOn) {
  registrar_.refuse = {1001};
  // The host's refusal of one function is only reported: the package counts as installed, and
  // SaveFile is still registered after the failure of LoadFile.
  ASSERT_TRUE(install(make_package("lib", {kLoadFile, kSaveFile})));
  EXPECT_EQ(consolle_text(), "\nError registering function LoadFile Errcode: 800");
  EXPECT_EQ(registrar_.registered.count(1002), 1u);
  consolle_clear();
  clear_all_packages();
  // LoadFile is unregistered although its registration had failed, so the fake refuses again with
  // its other code. SaveFile goes through, and both function maps end up empty in spite of the
  // error.
  EXPECT_EQ(consolle_text(), "\nError UN-registering function LoadFile Errcode: 801");
  EXPECT_TRUE(registrar_.registered.empty());
  EXPECT_TRUE(functionMap.empty());
  EXPECT_TRUE(functionMapID.empty());
}

TEST_F(InstallerTest, FunctionsWithoutIdAreNeverRegistered) {
  install(make_package("lib", {{"Plain", {}}}));
  // The log would hold refused attempts too, so an empty one proves that the host was not called
  // at all.
  EXPECT_TRUE(registrar_.log.empty());
}

TEST_F(InstallerTest, GlobalValuesInitializerSeesTheInstalledRecord) {
  // A lambda without captures can use a static variable. Being static, it keeps its contents when
  // the tests are repeated in one process, hence the clear.
  static std::vector<std::string> seen;
  seen.clear();
  set_global_values_initializer([](package& record) { seen.push_back(record.name); });
  install(make_package("lib", {kLoadFile}));
  install(make_package("lib", {kLoadFile}));
  // The initializer runs for the first installation and again for the replacement.
  EXPECT_EQ(seen, (std::vector<std::string>{"lib", "lib"}));
}

TEST_F(InstallerTest, FunctionMapsFollowInstallationOrder) {
  // Total and total are the same name to the lookup, but have their own IDs.
  install(make_package("one", {{"Total", {}, TYPE_INT, 2000}, {"total", {}, TYPE_STRING, 2001}}));
  install(make_package("two", {{"Other", {}}, {"TOTAL", {}, TYPE_INT, 2000}}));
  FunctionInfo info;
  // The first entry wins: label 0 of "one" stands before its own second spelling and before TOTAL
  // in the package installed later. The same holds for ID 2000, which both packages use.
  ASSERT_TRUE(findFunctionByLabel("Total", info));
  EXPECT_EQ(info.package_index, 0);
  EXPECT_EQ(info.label_index, 0);
  ASSERT_TRUE(findFunctionByID(2000, info));
  EXPECT_EQ(info.package_index, 0);

  // A new version with another order, and without ID 2001.
  install(make_package("one", {{"New", {}, TYPE_INT, 2002}, {"Total", {}, TYPE_INT, 2000}}));
  // Replacing "one" has to rebuild the maps: Total has moved from label 0 to label 1, and its old
  // position now belongs to New.
  ASSERT_TRUE(findFunctionByID(2000, info));
  EXPECT_EQ(info.label_index, 1);
  ASSERT_TRUE(findFunctionByID(2002, info));
  EXPECT_EQ(info.label_index, 0);
  // The values 7 and 7 show that a failed lookup leaves the caller's result as it was.
  FunctionInfo untouched{7, 7};
  EXPECT_FALSE(findFunctionByID(2001, untouched));
  EXPECT_EQ(untouched.package_index, 7);

  install(make_package("three", {{"\xC3\xA9t\xC3\xA9", {}}}));
  // Case folding covers ASCII letters only. The T in the middle matches t, but the accented
  // capital is a different byte pair in UTF-8 and is not found.
  EXPECT_TRUE(findFunctionByLabel("\xC3\xA9T\xC3\xA9", info));
  EXPECT_FALSE(findFunctionByLabel("\xC3\x89T\xC3\x89", info));
}

TEST_F(InstallerTest, PackageTextRoundTripsByteForByte) {
  install(make_package("lib", {kLoadFile, kSaveFile}));
  CompiledPackage app = make_package("app", {{"Main", {TYPE_INT, TYPE_JSON}, TYPE_STRING, 3000}});
  // The link carries the indexes the linker will assign: lib is package 0 and SaveFile its label
  // 1. With other numbers the installed link would differ from the one written, and the texts
  // could not be equal.
  add_call(app, make_link("lib", kSaveFile, 0, 1));
  // Numbers travel as text; "10.0" must not come back as "10".
  app.number_literals = {"10.0", "1", "-1"};
  variable global;
  global.name = "counter";
  global.type = TYPE_INT;
  app.globals = {global};
  // Doubled carriage returns and bytes outside ASCII would show any conversion of line ends or
  // characters.
  app.info = "Line\r\rwith \xC3\xA9";
  std::string text = package_text(app);
  ASSERT_TRUE(installPackage(text));

  const package& record = pack[1];
  // The package is put together again from the installed record alone, so a field that the
  // installer drops or alters shows up as a difference in the text.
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
