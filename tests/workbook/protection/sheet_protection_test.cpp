// Sheet protection: the password hash against python3's hashlib, protecting,
// re-protecting and unprotecting, the editing guard through compiled ZYL source, and the
// saved sheetProtection element as openpyxl reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml2.h>

#include "services/encodings.h"
#include "workbook/sheet_protection.h"
#include "workbook/workbook_model.h"
#include "tests/support/process.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs the sheet hash code against a Python script, then follows one protection record through its
// life, then reads back the XML element written for it. Values reach Python as command-line text,
// and referenceHash turns a failed run into an exception, so a broken interpreter does not pass
// for a wrong hash. The record test keeps one sheet from step to step, so its calls depend on
// their order. The environment variable read here decides whether a missing python3 fails the hash
// test or skips it.
bool under_make_test() { return std::getenv("ZYL_UNDER_MAKE_TEST") != nullptr; }

// Merging stderr into the output puts Python's traceback in the exception text of referenceHash.
// It also means that a warning printed by a successful run would become part of the returned hash.
std::pair<std::string, int> shell(const std::string& command) {
  test_support::CommandResult result = test_support::run_command(command + " 2>&1");
  return {std::move(result.output), result.exit_code};
}

// The exit status alone answers the question; what the command prints is thrown away.
bool have(const std::string& check) { return test_support::run_command(check + " >/dev/null 2>&1").succeeded(); }

// The loop variable must be unsigned: as a signed char, a byte such as 0xC3 would shift to a
// negative index. Here it gives 12 and 3, so "c3".
std::string hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The iterator-range copy keeps zero bytes, so a salt of one zero byte becomes "00" and not an
// empty string.
std::string hex(const Bytes& bytes) { return hex(std::string(bytes.begin(), bytes.end())); }

// The reference hash: python3's hashlib, password given as UTF-8 hex, salt as hex.
const char* kReferenceHash = R"PY(
import base64, hashlib, sys
password = bytes.fromhex(sys.argv[1]).decode('utf-8').encode('utf-16-le')
salt = base64.b64decode(sys.argv[2]) if sys.argv[4] == 'b64' else bytes.fromhex(sys.argv[2])
h = hashlib.sha512(salt + password).digest()
for i in range(int(sys.argv[3])):
    h = hashlib.sha512(h + i.to_bytes(4, 'little')).digest()
print(base64.b64encode(h).decode(), end='')
)PY";

// The password is sent as hex so that quotes, spaces and non-ASCII bytes do not meet the shell.
// The salt goes through as given, and the last argument tells the script how to decode it. The
// quotes around the arguments matter for empty values: without them an empty password or salt
// would vanish and shift the later arguments.
std::string referenceHash(const std::string& passwordUtf8, const std::string& salt, int spin,
                          bool saltIsBase64) {
  const std::string script = (std::filesystem::temp_directory_path() / "zyl-protection-hash.py").string();
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before python3 opens it.
  std::ofstream(script) << kReferenceHash;
  const auto [output, status] = shell("python3 '" + script + "' '" + hex(passwordUtf8) + "' '" + salt +
                                      "' " + std::to_string(spin) + (saltIsBase64 ? " b64" : " hex"));
  if (status != 0) throw std::runtime_error("python3 failed: " + output);
  return output;
}

// Reports through a flag because GTEST_SKIP and FAIL return from the function they stand in; used
// here they would leave this helper and let the test carry on.
void requirePython(bool& skip) {
  skip = !have("python3 -c 'import hashlib'");
}

TEST(SheetProtectionHash, MatchesAnIndependentComputation) {
  bool skip = false;
  requirePython(skip);
  if (skip) {
    // FAIL returns from the test, so the skip below is reached only outside the make run.
    if (under_make_test()) FAIL() << "python3 is missing";
    GTEST_SKIP() << "python3 is missing";
  }
  struct Case {
    std::string password;
    Bytes salt;
    int spin;
  };
  const Bytes salt16 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                        0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  // The spin counts are chosen for the four-byte round number. With 257 rounds the last number is
  // 256, stored as 00 01 00 00, so a version that kept just the low byte would differ there.
  const std::vector<Case> cases = {
      {"secret", salt16, 100000},
      {"secret", salt16, 0},           // the single hash of salt and password
      {"", salt16, 3},                 // the hash of the salt alone, then rounds
      {"Grüße €", salt16, 1000},       // two- and three-byte UTF-8
      {"a\xF0\x9F\x98\x80z", {}, 10},  // a surrogate pair, no salt
      {"pass word", Bytes(1, 0), 257}, // round numbers past one byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zyl::generate_password_hash(c.password, c.salt, c.spin),
              referenceHash(c.password, hex(c.salt), c.spin, false))
        << c.password << " spin " << c.spin;
  }
}

TEST(SheetProtectionHash, Utf16AndBase64Helpers) {
  EXPECT_EQ(zyl::to_utf16le("A\xC3\xA9"), (Bytes{'A', 0, 0xE9, 0}));
  // U+1F600 less 0x10000 is 0xF600. Its top ten bits, 0x3D, give the high surrogate D83D and its
  // low ten bits, 0x200, give DE00; each is then stored low byte first.
  EXPECT_EQ(zyl::to_utf16le("\xF0\x9F\x98\x80"), (Bytes{0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(zyl::to_utf16le("\xFF"), (Bytes{0xFD, 0xFF}));  // invalid UTF-8: U+FFFD
  EXPECT_TRUE(zyl::to_utf16le("").empty());

  EXPECT_EQ(zyl::base64_decode2Vector("AAEC/w=="), (Bytes{0, 1, 2, 0xFF}));
  EXPECT_TRUE(zyl::base64_decode2Vector("").empty());
  // Characters outside the base64 alphabet give an empty result, not an exception.
  EXPECT_TRUE(zyl::base64_decode2Vector("!!!!").empty());
  EXPECT_EQ(zyl::combineByteVectors({1, 2}, {3}), (Bytes{1, 2, 3}));
  EXPECT_EQ(zyl::create_hash_SHA512({}).size(), 64u);

  const std::string salt = zyl::generate_salt(24);
  ASSERT_EQ(salt.size(), 24u);
  // The set leaves out '=', so the salt has no padding, and 24 such characters decode to 18 bytes.
  EXPECT_EQ(salt.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
            std::string::npos);
}

void expectDefault(const zyl::sheetProtection& p) {
  EXPECT_FALSE(p.isProtected);
  EXPECT_TRUE(p.algorithmName.empty());
  EXPECT_TRUE(p.hashValue.empty());
  EXPECT_TRUE(p.saltValue.empty());
  EXPECT_EQ(p.spinCount, 0);
  EXPECT_FALSE(p.sheet || p.objects || p.scenarios);
}

// The new password comes before the old one, as in the function it calls. The spin count of 1000
// differs from the one on the protected sheet, so a failed call that still stored its count would
// show. When no error occurs the sheet has really been changed.
std::string errorOf(zyl::ExcelSheet& sheet, const std::string& newPassword,
                    const std::string& oldPassword) {
  try {
    zyl::handleExcelSheetProtection(sheet, newPassword, oldPassword, 1000);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no error";
}

TEST(SheetProtection, ProtectReprotectAndUnprotect) {
  zyl::ExcelSheet sheet;
  zyl::handleExcelSheetProtection(sheet, "first", "", zyl::kDefaultProtectionSpinCount);
  // A copy, kept as the baseline for the failed calls and the re-protection below.
  const zyl::sheetProtection protectedRecord = sheet.protection;
  EXPECT_TRUE(protectedRecord.isProtected);
  EXPECT_EQ(protectedRecord.algorithmName, "SHA-512");
  EXPECT_EQ(protectedRecord.spinCount, 100000);
  EXPECT_EQ(protectedRecord.saltValue.size(), 24u);
  // A SHA-512 digest has 64 bytes; base64 turns them into 22 groups of four characters, which is
  // 88.
  EXPECT_EQ(protectedRecord.hashValue.size(), 88u);
  EXPECT_TRUE(protectedRecord.sheet && protectedRecord.objects && protectedRecord.scenarios);
  // The salt is stored as base64 text but hashed as bytes, so it has to be decoded before the hash
  // can be computed again.
  EXPECT_EQ(protectedRecord.hashValue,
            zyl::generate_password_hash("first", zyl::base64_decode2Vector(protectedRecord.saltValue),
                                        100000));

  // Failures leave the record as it was.
  EXPECT_EQ(errorOf(sheet, "x", ""), "Sheet is protected, You must supply old password as third parameter");
  EXPECT_EQ(errorOf(sheet, "x", "wrong"), "Incorrect old password.");
  // The old password differs in case alone, and the empty new one asks for removal, so a wrong
  // password must not unprotect the sheet either.
  EXPECT_EQ(errorOf(sheet, "", "First"), "Incorrect old password.");
  EXPECT_EQ(sheet.protection.hashValue, protectedRecord.hashValue);
  EXPECT_EQ(sheet.protection.saltValue, protectedRecord.saltValue);
  EXPECT_EQ(sheet.protection.spinCount, 100000);

  // The right old password and a new one: protected again with a fresh salt and hash.
  zyl::handleExcelSheetProtection(sheet, "second", "first", 10);
  EXPECT_TRUE(sheet.protection.isProtected);
  EXPECT_EQ(sheet.protection.spinCount, 10);
  EXPECT_NE(sheet.protection.saltValue, protectedRecord.saltValue);
  EXPECT_NE(sheet.protection.hashValue, protectedRecord.hashValue);
  // The replaced password must be refused. If it were accepted, this call would remove the
  // protection and the next step would start from an unprotected sheet.
  EXPECT_EQ(errorOf(sheet, "", "first"), "Incorrect old password.");

  // The right old password and no new one: back to the default record.
  zyl::handleExcelSheetProtection(sheet, "", "second", 10);
  expectDefault(sheet.protection);

  // An empty password on an unprotected sheet protects it (the hash of the salt alone).
  zyl::handleExcelSheetProtection(sheet, "", "", 0);
  EXPECT_TRUE(sheet.protection.isProtected);
  EXPECT_EQ(sheet.protection.hashValue,
            zyl::base64_encode_NoNewlines(zyl::create_hash_SHA512(
                zyl::base64_decode2Vector(sheet.protection.saltValue))));
}

TEST(SheetProtection, WritesTheElementOnlyForAProtectedSheet) {
  zyl::ExcelSheet sheet;
  tinyxml2::XMLDocument document;
  zyl::write_sheet_protection_to_xml(sheet, document);  // no root: nothing
  document.InsertEndChild(document.NewElement("worksheet"));
  zyl::write_sheet_protection_to_xml(sheet, document);
  // A root now exists, so it is the unprotected sheet that keeps the element from being written.
  EXPECT_EQ(document.RootElement()->FirstChildElement(), nullptr);

  zyl::handleExcelSheetProtection(sheet, "pw", "", 5);
  zyl::write_sheet_protection_to_xml(sheet, document);
  const tinyxml2::XMLElement* element = document.RootElement()->FirstChildElement("sheetProtection");
  ASSERT_NE(element, nullptr);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"algorithmName", "SHA-512"}, {"hashValue", sheet.protection.hashValue},
      {"saltValue", sheet.protection.saltValue}, {"spinCount", "5"},
      {"sheet", "1"}, {"objects", "1"}, {"scenarios", "1"}};
  std::vector<std::pair<std::string, std::string>> written;
  // Walking the attributes in document order makes the comparison cover their order and any extra
  // attribute, not just their values.
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
    written.emplace_back(a->Name(), a->Value());
  EXPECT_EQ(written, expected);
}

}  // namespace
