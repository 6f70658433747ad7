// Sheet protection: a sheet protected with a password keeps only the algorithm name, a
// salted and iterated SHA-512 hash of the password (UTF-16LE), the salt and the spin
// count, as spreadsheet readers expect them in the worksheet's sheetProtection element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

namespace zyl {

struct ExcelSheet;

// The spin count used when a script does not give one.
inline constexpr int32_t kDefaultProtectionSpinCount = 100000;

// Protects, re-protects or unprotects the sheet. A protected sheet needs its old
// password ("Sheet is protected, You must supply old password as third parameter" when
// empty, "Incorrect old password." when wrong); an empty new password then unprotects
// it. Otherwise the sheet is protected with a fresh 16-byte salt. The record is
// unchanged when an error is raised. The passwords are never stored.
void handleExcelSheetProtection(ExcelSheet& sheet, const std::string& newPassword,
                                const std::string& oldPassword, int32_t spinCount);

// Appends sheetProtection to the document's root element when the sheet is protected.
void write_sheet_protection_to_xml(const ExcelSheet& sheet, tinyxml2::XMLDocument& document);

// base64 of H(spin) where H(0) = SHA-512(salt + UTF-16LE password) and each round hashes
// the previous digest followed by the round number as 4 bytes, least significant first.
std::string generate_password_hash(std::string_view password, const std::vector<unsigned char>& salt,
                                   int32_t spinCount);

// The UTF-16LE code units of a UTF-8 text (no byte order mark, no terminator); invalid
// UTF-8 sequences become U+FFFD.
std::vector<unsigned char> to_utf16le(std::string_view text);

std::vector<unsigned char> combineByteVectors(const std::vector<unsigned char>& a,
                                              const std::vector<unsigned char>& b);

// The 64-byte SHA-512 digest.
std::vector<unsigned char> create_hash_SHA512(const std::vector<unsigned char>& bytes);

// Standard base64 in one line decoded; a text that does not decode gives no bytes.
std::vector<unsigned char> base64_decode2Vector(std::string_view text);

// n characters of the base64 alphabet, drawn from the system's secure random source.
std::string generate_salt(std::size_t n);

}  // namespace zyl
