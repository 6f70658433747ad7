// Settings of the document-service client: the host named in the service namespace of
// every SOAP request, the root key of parameter blocks with the pass phrase whose
// derived IV encrypts root-key blocks, and the prefix put before the folders FileMaker
// reports. Root-key blocks can only be read by an installation configured with the same
// root key and pass phrase.
//
// The defaults below are the build's configuration; the root key and its pass phrase
// have none, so no secret ships with the code. At first use each may be replaced from
// the environment (ZYL_KVRX_NAMESPACE_HOST, ZYL_KVRX_ROOT_KEY, ZYL_KVRX_ROOT_PASSPHRASE,
// ZYL_KVRX_VOLUMES_PREFIX); tests replace them with set_docservice_settings. Never
// written to the console.
#pragma once

#include <stdexcept>
#include <string>

namespace docservice {

// Raised by the functions that need a setting the installation has not set:
// "Document service not configured: " + the setting's environment name.
class DocServiceNotConfigured : public std::runtime_error {
 public:
  explicit DocServiceNotConfigured(const std::string& setting)
      : std::runtime_error("Document service not configured: " + setting) {}
};

struct DocServiceSettings {
  std::string namespace_host = "localhost";
  // 64 hexadecimal digits, read as the 32 bytes of an AES-256 key; none until set.
  std::string root_key_hex;
  // Its IV is derived from this text like a pass phrase's; none until set.
  std::string root_iv_passphrase;
  // Put before Get ( DesktopPath ) and Get ( TemporaryPath ) to reach the folder.
  std::string volumes_prefix = "/Volumes";
};

// The current settings (the defaults with the environment's overrides until set).
const DocServiceSettings& docservice_settings();
void set_docservice_settings(DocServiceSettings settings);

// The names the root key and its pass phrase are set by.
inline constexpr const char* kRootKeySetting = "ZYL_KVRX_ROOT_KEY";
inline constexpr const char* kRootPassPhraseSetting = "ZYL_KVRX_ROOT_PASSPHRASE";

// `value`, or DocServiceNotConfigured(setting) when it is empty.
const std::string& required_setting(const std::string& value, const char* setting);

} // namespace docservice
