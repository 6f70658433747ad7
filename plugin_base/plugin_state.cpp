// Process-wide state of the plug-in (see plugin_state.h).
#include "plugin_base/plugin_state.h"

#include "fmx/expr_env.h"
#include "platform/drop_overlay.h"
#include "plugin_base/debug_log.h"

fmx::ExternCallStruct* gFMX_ExternCallPtr = nullptr;
bool gPlugInInitialized = false;
bool gPrefsOpen = false;
std::int16_t g_last_error = 0;
std::unique_ptr<zyl::DebugLogClient> gDebugLog;
std::int64_t global_uSec_Timer = 0;
bool globalTimerStarted = false;
DropZone dz;
fmx::ExprEnv gCurrentEnv;

namespace {

// The host may unload the plug-in while its desktop lives on: the zone's view, drop block
// and observers (code of this plug-in) must leave the desktop first. Made after dz, so
// destroyed before it. The shutdown message itself leaves the zone in place.
struct ReleaseZoneAtUnload {
  ~ReleaseZoneAtUnload() { release_drop_overlay(dz); }
};
const ReleaseZoneAtUnload release_zone_at_unload;

} // namespace
