// Process-wide state of the services (see services_state.h).
#include "services/services_state.h"

#include "services/http_client.h"
#include "services/translations.h"

std::string resposeHeaders;
std::string support_ca_path = "/etc/ZYLplugin/cacert.pem";
HttpTimeLimits time_limits;

namespace zyl {
TranslationService g_service;
}  // namespace zyl
