// Query numbers of the FILEINFO instruction (its first operand word).
//
// The platform constants of the language compile to FILEINFO with one of these and
// 0 as operands; the library answers them at run time. Stored in packages.
#pragma once

#include <cstdint>

enum class FileInfoTypes : std::int16_t {
  IsMac = 300,         // bool: running on macOS
  IsWindows = 301,     // bool: running on Windows
  IsLinux = 302,       // bool: running on Linux
  IsServer = 303,      // bool: running on a FileMaker server
  AppVersion = 304,    // text: the FileMaker application version
  PluginVersion = 305, // text: the plug-in's own version
};
