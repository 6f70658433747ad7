// Package writer: the last step of a successful compilation.
//
// The compiler fills a `CompiledPackage` (packages/package_format.h) from its tables and
// calls `save_product`, which writes the package text to a file or returns it, then
// installs the package at once (packages/package_installer.h), so a compiled package is
// always also an installed one. The compiler side keeps only the glue: copy its state
// into the struct, call save_product, copy the shortened name back into `PackageName`
// and the result into `internal_storage`. This library includes no compiler state.
//
// Messages: "\n The package length is <n>\n" goes to the progress stream (standard output
// unless the standalone compiler's "TM" format switched it off), "\nSaved compiled code
// to: <path>" to the console buffer in the plug-in, or to standard output in the
// standalone compiler (install_message_stream set) while progress lines are on.
#pragma once

#include <ctime>
#include <string>

#include "packages/package_format.h"

// Writes and installs `product`. An empty `path` keeps the package text in memory. The
// name is shortened to its first 98 bytes in place. `internal_storage` receives the whole
// package text without a path, else the path, before the package is installed.
// Throws std::length_error (a section too large for the header) or std::system_error
// "failed to open " + path, with nothing written and `internal_storage` unchanged;
// std::system_error "failed to write " + path; and the installer's exceptions (link
// errors as std::runtime_error), after the text was written.
void save_product(CompiledPackage& product, const std::string& path, std::string& internal_storage,
                  std::time_t compiled_at = std::time(nullptr));
