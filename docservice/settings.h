// Settings of the document-service client: the host named in the service namespace of
// every SOAP request, the root key of parameter blocks with the pass phrase whose
// derived IV encrypts root-key blocks, and the prefix put before the folders FileMaker
// reports. Root-key blocks can only be read by an installation configured with the same
// root key and pass phrase.
//
// The defaults below are the build's configuration. At first use each may be replaced
// from the environment (ZYL_KVRX_NAMESPACE_HOST, ZYL_KVRX_ROOT_KEY,
// ZYL_KVRX_ROOT_PASSPHRASE, ZYL_KVRX_VOLUMES_PREFIX); tests replace them with
// set_docservice_settings. Never written to the console.
#pragma once

#include <string>

namespace docservice {

struct DocServiceSettings {
  std::string namespace_host = "localhost";
  // 64 hexadecimal digits, read as the 32 bytes of an AES-256 key.
  std::string root_key_hex = "4B7A3E91C05D2F68A1E47B93D6025C8FE1739A4B06D28C5F3E91A7042BD6C85E";
  // Its IV is derived from this text like a pass phrase's.
  std::string root_iv_passphrase = "kvrxb";
  // Put before Get ( DesktopPath ) and Get ( TemporaryPath ) to reach the folder.
  std::string volumes_prefix = "/Volumes";
};

// The current settings (the defaults with the environment's overrides until set).
const DocServiceSettings& docservice_settings();
void set_docservice_settings(DocServiceSettings settings);

} // namespace docservice
