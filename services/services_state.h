// Process-wide state of the services, kept in one place.
//
// The HTTP client's values are written and read on the thread on which the host calls
// the plug-in (requests come one at a time), so they are not locked. The translation
// service guards itself with its own mutex (services/translations.h). Everything here
// lives from plug-in load to process exit; plug-in shutdown leaves it alone.
#pragma once

#include <string>

struct HttpTimeLimits;
namespace zyl {
class TranslationService;
}

// HTTP client: every header line of the most recent request; emptied when a request
// starts, read by getReponseHeaders.
extern std::string resposeHeaders;
// HTTP client: the support-folder CA bundle path (http_support_ca_path, a setting).
extern std::string support_ca_path;
// HTTP client: connect, stall and overall limits of every request (http_time_limits, a setting).
extern HttpTimeLimits time_limits;

namespace zyl {
// The translation service of the process, reached through GetI18n().
extern TranslationService g_service;
}  // namespace zyl
