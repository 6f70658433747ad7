// Process-wide state of the plug-in, kept in one place.
//
// Written by the entry (plugin/entry.cpp) and the plug-in functions, all on the thread
// on which the host calls the plug-in; nothing is locked. The debug-log client guards
// its own socket (plugin_base/debug_log.h).
#pragma once

#include <cstdint>
#include <memory>

namespace fmx {
struct ExternCallStruct;
class ExprEnv;
}
struct DropZone;
namespace zyl {
class DebugLogClient;
}

// The host's call structure of the most recent entry call; stored first on every call.
// Read between messages by the bundle-string readers, ExecuteScript and the SQL queries.
extern fmx::ExternCallStruct* gFMX_ExternCallPtr;
// Set after a successful init, cleared by shutdown; idle messages are answered only
// while it is set.
extern bool gPlugInInitialized;
// Set while the preferences window is shown.
extern bool gPrefsOpen;
// The host error code of the running plug-in function: cleared by NoError, stored by
// MapError (plugin_base/host_helpers.h).
extern std::int16_t g_last_error;
// The debug-log client; empty unless InitDebugLog connected (plugin_base/debug_log.h).
extern std::unique_ptr<zyl::DebugLogClient> gDebugLog;
// Stopwatch of ZYL_StartDurationTimer: start point of the monotonic clock in
// nanoseconds, and whether it was ever started.
extern std::int64_t global_uSec_Timer;
extern bool globalTimerStarted;

// Drop zones (plugin/drop_zone_functions.h), main thread only. The zone: handle 1 while
// one exists, 0 (and everything reset) otherwise. Its overlay leaves the desktop when
// the plug-in is unloaded, before the record itself goes.
extern DropZone dz;
// The environment of the most recent ZYL_DefineDragAndDrop call, passed along when the
// zone's script is started; nothing is evaluated in it after that call.
extern fmx::ExprEnv gCurrentEnv;
