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

CurlList make_curl_list(const std::vector<std::string>& lines, CurlListAppend append) {
  CurlList list;
  // The append walks from the entry it is given to the end of the list, so each line is
  // appended to the last entry, not to the head.
  curl_slist* last = nullptr;
  for (const std::string& line : lines) {
    curl_slist* appended = append(last, line.c_str());
    if (!appended) throw std::bad_alloc();  // the list made so far is left whole, and freed
    if (!last) {
      list.reset(appended);
      last = appended;
    } else {
      last = last->next;
    }
  }
  return list;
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
