// The plug-in's FileMaker functions, each with the host's signature (function id,
// environment, arguments, result) and each built on run_plugin_function
// (plugin_base/plugin_function.h). The function table (plugin/function_table.h) registers
// them.
#pragma once

#include "fmx/data.h"
#include "fmx/expr_env.h"

#include <cstdint>
#include <string>

// The host's signature of a plug-in function; `PluginFunction f;` declares one.
using PluginFunction = fmx::errcode(std::int16_t function_id, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                    fmx::Data& result);

// Prototype, console and timer functions.
PluginFunction ZYL_GetAllPrototypes;
PluginFunction ZYL_GetConsolleOutput;
PluginFunction ZYL_StartDurationTimer;
PluginFunction ZYL_GetDuration_uSec;

// The callback of every ZYLU_ function a package registered (plugin/run_functions.h).
PluginFunction ZYL_run_FuncID;
