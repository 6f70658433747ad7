// The FileMaker functions that bring ZYL code into the running plug-in: compiling
// source text or a source file (the compiler installs what it compiles), installing
// compiled package text or a package file, and dropping every package. Compiler and
// installer messages go to the console buffer; compile errors are answered as text.
#pragma once

#include "plugin/plugin_functions.h"

// ZYL_CompileText(source; listing level?) -> the package text, or "Compilation errors: "
// + count + "\n\n" + the console text.
PluginFunction ZYL_CompileText;
// ZYL_CompileFile(path; listing level?) -> the path of the package file written beside
// the source (extension "kvComp"), or the compile-error text.
PluginFunction ZYL_CompileFile;
// ZYL_Install_base64Text(package text) -> empty; the outcome is in the console buffer.
PluginFunction ZYL_Install_base64Text;
// ZYL_InstallFile(path of a package file) -> empty; the outcome is in the console buffer.
PluginFunction ZYL_InstallFile;
// ZYL_ClearPackages() -> "OK": every package dropped, the bootstrap package reinstalled.
PluginFunction ZYL_ClearPackages;
