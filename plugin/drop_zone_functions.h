// Drop zones, FileMaker side: the functions ZYL_DefineDragAndDrop, ZYL_UpdateDragAndDrop
// and ZYL_RemoveDragAndDrop (ids 33 to 35), the one zone of the process, and the start
// of the zone's script when files are dropped on it.
//
// The overlay itself (window, view, placement, acceptance) is platform/drop_overlay.h;
// the entries below pass it this file's zone record and the plug-in's log and drop
// handling. Everything runs on the host's main thread; the removal moves itself there.
#pragma once

#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "fmx/text.h"
#include "platform/drop_overlay.h"
#include "plugin/plugin_functions.h"
#include "plugin_base/plugin_state.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The zone record `dz` and `gCurrentEnv` are the plug-in's state (plugin_base/plugin_state.h).

// FileMaker functions. None sets a result on success; missing arguments give
// "ERROR: Define Drag and Drop, missing parameters" (define, update) or
// "ERROR: ZYL_RemoveDragAndDrop, missing parameters" (remove).
// Defines the zone (coordinates; script name; options), replacing any other, and traces
// "DD Startet:" and the zone to the console.
PluginFunction ZYL_DefineDragAndDrop;
// Reads a handle and an optional text and changes nothing.
PluginFunction ZYL_UpdateDragAndDrop;
// Removes the zone when the handle is its handle.
PluginFunction ZYL_RemoveDragAndDrop;

// The overlay's entries with the plug-in's zone: 1, -1 for invalid coordinates, -2 with
// no window (see define_drop_overlay).
std::int32_t ZYL_DefineDragAndDrop(const char* coordinates, const char* script_name, const char* options);
void ZYL_RemoveDragAndDrop(std::int32_t handle);

// Starts the script with the paths joined by line feeds.
std::int16_t ZYL_PerformScript_WithPaths(const std::string& script_name, const std::vector<std::string>& paths,
                                         const fmx::ExprEnv& env);
// Traces the start to the console and starts the script of dz's file with the
// parameter through ExecuteScript; answers its code.
std::int16_t ZYL_PerformScript_UTF8(const std::string& script_name, const std::string& parameter,
                                    const fmx::ExprEnv& env);

namespace ZYL {
// The bytes as a host text in the host's native encoding.
std::unique_ptr<fmx::Text> MakeText(const std::string& text);
// The UTF-8 text as a host text value with the system locale.
std::unique_ptr<fmx::Data> MakeTextData(const std::string& text);
} // namespace ZYL
