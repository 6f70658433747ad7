// Process-wide state of the plug-in (see plugin_state.h).
#include "plugin_base/plugin_state.h"

#include "plugin_base/debug_log.h"

fmx::ExternCallStruct* gFMX_ExternCallPtr = nullptr;
bool gPlugInInitialized = false;
bool gPrefsOpen = false;
std::int16_t g_last_error = 0;
std::unique_ptr<zyl::DebugLogClient> gDebugLog;
std::int64_t global_uSec_Timer = 0;
bool globalTimerStarted = false;
