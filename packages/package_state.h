// Process-wide state of compiled packages: the installed-package list and function maps.
//
// `pack` holds every installed package in installation order. A package keeps its index
// from installation until all packages are cleared (a new version overwrites its
// predecessor in place, new packages are appended), so link entries, `FunctionInfo`
// values and both maps store indexes into it. `functionMap` (lower-case function name)
// and `functionMapID` (FileMaker function ID) find a function among all packages; when a
// name or ID occurs twice, the package installed first wins, and within one package the
// first function.
//
// Writers: only the installer (packages/package_installer.h) adds or replaces records
// and rebuilds the maps; `clear_all_packages` empties everything. Readers: the compiler
// (calls into used packages), the virtual machine (code, pools, globals), the plug-in's
// run and prototype functions. Nothing is locked: every user runs on the host's calling
// thread. Also here: the hooks through which higher layers take part in an installation
// (value cells of globals) and where progress lines go; the FileMaker registration hook
// is in packages/function_registration.h.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

#include "packages/opaque_vector.h"
#include "packages/package_records.h"

// Value cell of the virtual machine; only the VM's code touches the cells themselves.
class vstack;
// Open ZIP archive of the library (library/zip_archives.h); only the library's code
// touches it.
namespace zyl {
struct ArchiveObject;
}

// A 4-byte debug record; nothing fills them.
struct DebuggData {
  std::int32_t data = 0;
};

// One installed package.
struct package {
  std::string name;                           // from the header
  std::vector<variable> globals;              // global declarations
  std::vector<label> labels;                  // functions; index here = label index
  std::vector<std::int16_t> binary;           // code words
  std::vector<std::string> string_literals;   // string pool
  std::vector<std::string> number_literals;   // number pool, numbers as text
  std::string info;                           // description
  OpaqueVector<vstack> global_values;         // one cell per global, made at installation
  std::vector<DebuggData> debug_data;         // unused
  OpaqueVector<zyl::ArchiveObject> archives;  // ZIP archives opened by this package's code;
                                              // written and closed when the last record
                                              // holding an open one goes
  std::vector<linktable> extrefs;             // link table, resolved at installation
  std::vector<std::uint16_t> dispatch_entries;  // per code word, the interpreter's jump entry;
                                                // made by the virtual machine at installation
};

// The installed packages, in installation order; indexes are stable (see above).
extern std::vector<package> pack;

// Address of one function: index into `pack` and into that package's labels.
struct FunctionInfo {
  std::int32_t package_index = 0;
  std::int32_t label_index = 0;
};

// Lower-case function name -> function; rebuilt after every installation.
extern std::unordered_map<std::string, FunctionInfo> functionMap;
// FileMaker function ID (> 0) -> function; rebuilt after every installation.
extern std::unordered_map<int, FunctionInfo> functionMapID;

// Link-entry indexes of a call whose package is not installed: the virtual machine must
// refuse such a call (the compile-time indexes may name an unrelated package).
inline constexpr std::int32_t kUnresolvedLink = -1;

// Rebuilds both maps from `pack`: first package, then first function, wins.
void rebuildFunctionMap();

// Copy of `text` with every byte passed through the C library's tolower (C locale:
// only A to Z change; bytes from 0x80 are left alone).
std::string toLower(const std::string& text);

// Looks up toLower(name); fills `info` and answers true when found, else leaves it.
bool findFunctionByLabel(const std::string& name, FunctionInfo& info);

// Looks up a FileMaker function ID; same convention as findFunctionByLabel.
bool findFunctionByID(int id, FunctionInfo& info);

// Unregisters every installed package's FileMaker functions, destroys the records from
// the last to the first and empties both maps. Used by ZYL_ClearPackages and by the
// shutdown clean-up, so no map entry outlives its package.
void clear_all_packages();

// --- hooks of higher layers ------------------------------------------------------------

// Prepares an installed record for running: fills `record.global_values` with one fresh
// cell per declared global (and the interpreter's per-word tables). The virtual
// machine sets it before the first installation; unset (the standalone compiler, which
// runs no code), installed records keep no value cells.
using GlobalValuesInitializer = void (*)(package& record);
void set_global_values_initializer(GlobalValuesInitializer initializer);
GlobalValuesInitializer global_values_initializer_hook();

// Where the writer and the installer write their progress lines ("The package length
// is ..."): standard output by default; null leaves them out (the standalone compiler's
// "TM" listing format). Console messages are not affected.
void set_package_progress_stream(std::ostream* stream);
std::ostream* package_progress_stream();

// Where the installer's refusal of a START line without END goes: null (the default) is
// the console buffer; the standalone compiler, whose console is never shown, passes
// standard output.
void set_install_message_stream(std::ostream* stream);
std::ostream* install_message_stream();
