// Sheet protection: the salted, iterated password hash and its attributes.
#include "workbook/sheet_protection.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <tinyxml2.h>
#include <utf8cpp/utf8.h>

#include "services/encodings.h"
#include "workbook/workbook_model.h"

namespace zyl {

namespace {

// Length of the raw salt before encoding. The base64 text stored in the record is longer: 16 bytes
// become 24 characters with padding.
constexpr std::size_t kSaltBytes = 16;

// A count of zero skips the generator and gives an empty vector. Any result but 1 from RAND_bytes
// is an error, so a caller never goes on with a predictable, zero-filled salt.
std::vector<unsigned char> randomBytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
    throw std::runtime_error("Sheet protection: no random bytes for the salt");
  return bytes;
}

// Compares hashes in a time that does not depend on where they first differ. The lengths must be
// compared first, because CRYPTO_memcmp reads a.size() bytes from both buffers.
bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::vector<unsigned char> to_utf16le(std::string_view text) {
  std::string valid;
  // The text is repaired before conversion because utf8to16 throws on malformed input.
  utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
  std::vector<uint16_t> units;
  // A UTF-8 text never has more UTF-16 units than bytes, so this reservation is enough: a 4-byte
  // sequence becomes a pair of 2 units.
  units.reserve(valid.size());
  utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(units));
  std::vector<unsigned char> bytes;
  bytes.reserve(units.size() * 2);
  for (uint16_t unit : units) {
    // The low byte goes first whatever the byte order of the machine. "é" is the unit 0x00E9 and
    // gives E9 00.
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  }
  return bytes;
}

// The order of the arguments matters to the hash: the password hash passes the salt as `a` and the
// encoded password as `b`.
std::vector<unsigned char> combineByteVectors(const std::vector<unsigned char>& a,
                                              const std::vector<unsigned char>& b) {
  std::vector<unsigned char> combined;
  combined.reserve(a.size() + b.size());
  combined.insert(combined.end(), a.begin(), a.end());
  combined.insert(combined.end(), b.begin(), b.end());
  return combined;
}

std::vector<unsigned char> create_hash_SHA512(const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> digest(SHA512_DIGEST_LENGTH);
  SHA512(bytes.data(), bytes.size(), digest.data());
  return digest;
}

std::vector<unsigned char> base64_decode2Vector(std::string_view text) {
  return Base64_Decode(std::string(text));  // empty for text that is not base64
}

std::string generate_salt(std::size_t n) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::vector<unsigned char> bytes = randomBytes(n);
  std::string salt;
  salt.reserve(n);
  // 256 is a multiple of 64, so the remainder favours no character. An alphabet of another length
  // would need another way to draw evenly.
  for (unsigned char byte : bytes) salt += kAlphabet[byte % 64];
  return salt;
}

std::string generate_password_hash(std::string_view password, const std::vector<unsigned char>& salt,
                                   int32_t spinCount) {
  // One buffer: the digest followed by the round number, hashed in place each round.
  unsigned char buffer[SHA512_DIGEST_LENGTH + 4];
  // The salt enters only here; the later rounds mix in just the round number.
  const std::vector<unsigned char> first = create_hash_SHA512(combineByteVectors(salt, to_utf16le(password)));
  std::copy(first.begin(), first.end(), buffer);
  // Rounds count from 0, and a spin count of 0 or less leaves the first digest as the result.
  for (int32_t round = 0; round < spinCount; ++round) {
    const auto value = static_cast<uint32_t>(round);
    // The number is split by shifts, so the bytes do not depend on the machine: round 258 (0x0102)
    // gives 02 01 00 00.
    buffer[SHA512_DIGEST_LENGTH] = static_cast<unsigned char>(value & 0xFF);
    buffer[SHA512_DIGEST_LENGTH + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
    buffer[SHA512_DIGEST_LENGTH + 2] = static_cast<unsigned char>((value >> 16) & 0xFF);
    buffer[SHA512_DIGEST_LENGTH + 3] = static_cast<unsigned char>((value >> 24) & 0xFF);
    unsigned char digest[SHA512_DIGEST_LENGTH];
    SHA512(buffer, sizeof buffer, digest);
    // Only the first 64 bytes are replaced; the last 4 are rewritten at the start of the next
    // round.
    std::memcpy(buffer, digest, sizeof digest);
  }
  // Only the digest is encoded, without the 4 number bytes: 64 bytes give 88 characters.
  return base64_encode_NoNewlines(std::vector<unsigned char>(buffer, buffer + SHA512_DIGEST_LENGTH));
}

void handleExcelSheetProtection(ExcelSheet& sheet, const std::string& newPassword,
                                const std::string& oldPassword, int32_t spinCount) {
  sheetProtection& protection = sheet.protection;
  // On an unprotected sheet the old password is ignored, and an empty new password still protects
  // the sheet, with the hash of the empty text.
  if (protection.isProtected) {
    if (oldPassword.empty())
      throw std::runtime_error("Sheet is protected, You must supply old password as third parameter");
    // The old password is hashed with the stored salt and spin count, not with the `spinCount`
    // argument, as only those can reproduce the stored hash.
    const std::string oldHash = generate_password_hash(
        oldPassword, base64_decode2Vector(protection.saltValue), protection.spinCount);
    if (!sameText(oldHash, protection.hashValue)) throw std::runtime_error("Incorrect old password.");
    if (newPassword.empty()) {
      // A default record replaces the whole old one, so no hash or salt stays behind.
      protection = sheetProtection{};
      return;
    }
  }
  // A negative spin count would mean no rounds; it is stored as given only when sane.
  if (spinCount < 0) spinCount = 0;
  const std::vector<unsigned char> salt = randomBytes(kSaltBytes);
  // The new record is built apart and moved in at the end, so a failure while drawing the salt or
  // hashing leaves the sheet's protection as it was.
  sheetProtection updated;
  updated.isProtected = true;
  updated.algorithmName = "SHA-512";
  updated.hashValue = generate_password_hash(newPassword, salt, spinCount);
  updated.saltValue = base64_encode_NoNewlines(salt);
  updated.spinCount = spinCount;
  updated.sheet = true;
  updated.objects = true;
  updated.scenarios = true;
  protection = std::move(updated);
}

void write_sheet_protection_to_xml(const ExcelSheet& sheet, tinyxml2::XMLDocument& document) {
  const sheetProtection& protection = sheet.protection;
  tinyxml2::XMLElement* root = document.RootElement();
  // An unprotected sheet gets no element at all, and a document without a root is left alone.
  if (!protection.isProtected || root == nullptr) return;
  tinyxml2::XMLElement* element = document.NewElement("sheetProtection");
  element->SetAttribute("algorithmName", protection.algorithmName.c_str());
  element->SetAttribute("hashValue", protection.hashValue.c_str());
  element->SetAttribute("saltValue", protection.saltValue.c_str());
  element->SetAttribute("spinCount", protection.spinCount);
  element->SetAttribute("sheet", protection.sheet ? "1" : "0");
  element->SetAttribute("objects", protection.objects ? "1" : "0");
  element->SetAttribute("scenarios", protection.scenarios ? "1" : "0");
  // NewElement ties the element to the document's memory, so nothing is freed here. The element
  // becomes the last child the root has at the time of the call.
  root->InsertEndChild(element);
}

}  // namespace zyl
