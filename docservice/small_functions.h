// The small document-service functions: version texts, the PHP key and samples for a
// pass phrase, the SHA-512 digest and the two hex encodings.
#pragma once

#include <optional>
#include <string>

namespace docservice {

inline constexpr const char* kPluginVersion = "1.7.8.4";
inline constexpr const char* kPlatformName = "MacOS";

// kvRX_Version with an option: `plugin_name` is the bundle's string 1. Unknown options
// give the empty text.
std::string VersionText(const std::string& option, const std::string& plugin_name);

// kvRX_GetPHPSampleEncryptDecryptCode: option "HEX" (default), "DECRYPT" or "ENCRYPT"
// in any case.
std::string PhpSampleForPassPhrase(const std::string& pass_phrase, const std::string& option);

// SHA-512 of the bytes as 128 lower-case hexadecimal digits.
std::string kv_SHA512(const std::string& text);
// Two upper-case hexadecimal digits per byte, high half first.
std::string kv_TextToHex(const std::string& text);
// The same for the complement of every byte.
std::string kv_TextToHexInv(const std::string& text);

} // namespace docservice
