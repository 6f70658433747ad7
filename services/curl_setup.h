// libcurl set-up shared by the HTTP client and mail: the once-per-process global
// initialisation, owning handles, and the choice of CA bundle. Only the files that drive
// libcurl include this header.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace zyl {

// libcurl's global initialisation, done once per process: initialising and cleaning up
// around every transfer is not safe while anything else in the process uses libcurl
// (mail, the HTTP client, another plug-in), and gives nothing a caller can observe.
void init_curl_once();

struct CurlEasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// What appends a copy of a line to a libcurl list: libcurl's own append, which walks
// from the entry it is given to the end of the list (tests count that walk).
using CurlListAppend = curl_slist* (*)(curl_slist* list, const char* line);

// A list of copies of `lines`, in order (none for no lines); std::bad_alloc when libcurl
// cannot make it. Each line costs the same however many came before it: it is appended
// to the last entry, never to the head.
CurlList make_curl_list(const std::vector<std::string>& lines, CurlListAppend append = curl_slist_append);

// What choose_ca_bundle does when the support-folder path cannot be examined.
enum class CaPathError { raise, ignore };

// Sets the CA file: CURL_CA_BUNDLE when set and not empty, else the support-folder path
// (http_support_ca_path) when anything exists there, else libcurl's default (the system
// bundle). Logs the choice. When the support path cannot be examined (an unreadable
// folder), CaPathError::raise throws std::filesystem::filesystem_error and
// CaPathError::ignore keeps libcurl's default.
void choose_ca_bundle(CURL* handle, CaPathError on_error);

}  // namespace zyl
