// The process-wide login state of the document-service functions, kept in one place.
//
// Filled by kvRX_AuthBase64Encrypted from a parameter block, changed in part by
// kvRX_SetDocumentEncryptionKey (the document key) and kvRX_Auth (clears the one-time
// secret and the Basic login), read by fetch and store. Nothing is locked: the host
// calls the plug-in one call at a time on one thread. The state holds secrets and is
// never written to the console.
#pragma once

#include <string>

namespace docservice {

struct LoginState {
  std::string c_user;  // service user; empty means nobody is logged in
  std::string c_pass;
  std::string c_key;   // sent as the SOAP Key by fetch
  std::string c_url;   // the service's endpoint URL
  std::string rootEncryptionKey;  // 64 hexadecimal digits, from the settings
  std::string selectedDocKey;     // 64 hexadecimal digits, or empty: no document encryption
  std::string DocOTPsecret;       // base32; empty sends no one-time code
  std::string BasicUser;          // empty sends no Authorization line
  std::string BasicPass;
};

// The state; created on first use with the root key of the settings.
LoginState& login_state();
// Back to the state at load (used by tests and at unload).
void reset_login_state();

} // namespace docservice
