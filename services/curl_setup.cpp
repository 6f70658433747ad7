// libcurl set-up shared by the HTTP client and mail (see curl_setup.h).
#include "services/curl_setup.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>

#include "core/consolle.h"
#include "services/http_client.h"

namespace zyl {

void init_curl_once() {
  static std::once_flag once;  // guards the one global initialisation
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void append_to_list(CurlList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw std::bad_alloc();
  list.release();  // curl_slist_append returned the same list, grown by one entry
  list.reset(grown);
}

void choose_ca_bundle(CURL* handle, CaPathError on_error) {
  if (const char* env = std::getenv("CURL_CA_BUNDLE"); env && *env) {
    consolle << "CA CERT (env): " << env << "\n";
    curl_easy_setopt(handle, CURLOPT_CAINFO, env);
    return;
  }
  const std::string& support = http_support_ca_path();
  const std::filesystem::path path(support);
  std::filesystem::file_status entry;
  if (on_error == CaPathError::raise) {
    entry = std::filesystem::symlink_status(path);
  } else {
    std::error_code ignored;
    entry = std::filesystem::symlink_status(path, ignored);
  }
  if (std::filesystem::exists(entry)) {
    consolle << "CA CERT (fallback): " << support << "\n";
    curl_easy_setopt(handle, CURLOPT_CAINFO, support.c_str());
  }
}

}  // namespace zyl
