// Query codes of the FILEINFO instruction: the compiler emits them as the
// instruction's first operand word, the virtual machine dispatches on them.
// The numbers are stored in compiled packages and must never change.
#pragma once

#include <cstdint>

namespace zyl {

enum class FileInfoTypes : int16_t {
  FileSizeOfPath = 1,          // file_size(path)
  FileSizeOfHandle = 2,        // file_size(handle)
  ModifiedTimeOfPath = 3,      // modified_date(path), local wall-clock time
  ModifiedTimeOfHandle = 4,    // modified_date(handle), UTC
  ModifiedDateOfPath = 5,      // as 3; what the compiler emits for a text argument
  ModifiedDateOfHandle = 6,    // as 4; what the compiler emits for other arguments
  TemporaryDirectory = 50,
  DesktopDirectory = 51,
  DocumentsDirectory = 52,
  HomeDirectory = 53,
  ApplicationSupportDirectory = 54,
  FileExists = 100,
  DirectoryExists = 101,
  ListFiles = 102,
  IsMac = 300,
  IsWindows = 301,
  IsLinux = 302,
  IsServer = 303,
  AppVersion = 304,
  PluginVersion = 305,
};

}  // namespace zyl
