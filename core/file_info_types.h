// Query codes of the FILEINFO instruction (its first operand word).
//
// The compiler emits them for the file-information built-ins and the platform
// constants (which compile to FILEINFO with the code and 0); the library answers
// them at run time. The numbers are stored in compiled packages and must never change.
#pragma once

#include <cstdint>

enum class FileInfoTypes : std::int16_t {
  FileSizeOfPath = 1,           // file_size(path)
  FileSizeOfHandle = 2,         // file_size(handle)
  ModifiedTimeOfPath = 3,       // modified_date(path), local wall-clock time
  ModifiedTimeOfHandle = 4,     // modified_date(handle), UTC
  ModifiedDateOfPath = 5,       // as 3; what the compiler emits for a text argument
  ModifiedDateOfHandle = 6,     // as 4; what the compiler emits for other arguments
  TemporaryDirectory = 50,
  DesktopDirectory = 51,
  DocumentsDirectory = 52,
  HomeDirectory = 53,
  ApplicationSupportDirectory = 54,
  FileExists = 100,
  DirectoryExists = 101,
  ListFiles = 102,
  IsMac = 300,          // bool: running on macOS
  IsWindows = 301,      // bool: running on Windows
  IsLinux = 302,        // bool: running on Linux
  IsServer = 303,       // bool: running on a FileMaker server
  AppVersion = 304,     // text: the FileMaker application version
  PluginVersion = 305,  // text: the plug-in's own version
};
