// The FileMaker functions that run installed ZYL functions: ZYL_run (by name, with
// FileMaker-typed arguments) and ZYL_run_FuncID, the callback behind every ZYLU_
// function that a package registered (by FileMaker function id, with text arguments).
// Each call gets a fresh virtual machine that lives for that call only.
#pragma once

#include "plugin/plugin_functions.h"

#include <string>

// ZYL_run(name; arguments...) -> the function's result by its type; errors (not
// installed, wrong argument count, undefined or array results) answer the console text.
PluginFunction ZYL_run;
