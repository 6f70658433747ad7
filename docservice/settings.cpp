// The document-service settings: defaults, environment overrides and the test setter.
#include "docservice/settings.h"

#include <cstdlib>
#include <utility>

namespace docservice {

namespace {

// A variable set to empty text counts as not set and keeps the default.
void override_from_env(std::string& value, const char* name) {
  if (const char* text = std::getenv(name); text != nullptr && *text != '\0') value = text;
}

DocServiceSettings from_environment() {
  DocServiceSettings settings;
  override_from_env(settings.namespace_host, "ZYL_KVRX_NAMESPACE_HOST");
  override_from_env(settings.root_key_hex, kRootKeySetting);
  override_from_env(settings.root_iv_passphrase, kRootPassPhraseSetting);
  // Unlike the others, this setting may be emptied from the environment, which means no prefix at
  // all.
  if (const char* text = std::getenv("ZYL_KVRX_VOLUMES_PREFIX"); text != nullptr) settings.volumes_prefix = text;
  return settings;
}

// The environment is read once, at the first call; later changes to the variables have no effect.
DocServiceSettings& current() {
  static DocServiceSettings settings = from_environment();
  return settings;
}

} // namespace

const DocServiceSettings& docservice_settings() { return current(); }

void set_docservice_settings(DocServiceSettings settings) { current() = std::move(settings); }

// Returns a reference to its argument, so `value` must outlive the use of the result.
const std::string& required_setting(const std::string& value, const char* setting) {
  if (value.empty()) throw DocServiceNotConfigured(setting);
  return value;
}

} // namespace docservice
