// How installed packages get their global value cells.
//
// The installer (packages/) only names the value cell; the virtual machine supplies the
// routine that makes one empty cell per declared global. Call install_vm_package_hooks
// once before the first installation (the plug-in at start, tests in their setup).
#pragma once

#include <cstdint>

#include "packages/package_records.h"
#include "vm/vstack.h"

struct package;

// The globals of a package as the interpreter loop's steps and loop plans read them:
// their value cells and their declarations, `count` the globals that have both (0 without
// a package).
struct GlobalsView {
  vstack* cells = nullptr;
  const variable* declared = nullptr;
  int32_t count = 0;
};
GlobalsView view_globals(package* record);

// Global `g` of the view when its cell holds its declared type, the type LDVARG pushes
// and STOREG converts to; null otherwise (an index outside the view included).
[[gnu::always_inline]] inline vstack* declared_global(const GlobalsView& view, int32_t g) {
  if (static_cast<uint32_t>(g) >= static_cast<uint32_t>(view.count)) return nullptr;  // a negative g too
  vstack* cell = view.cells + g;
  return cell->type == view.declared[g].type ? cell : nullptr;
}

// Installations so far (prepare_installed_package counts them): what the interpreter
// keeps about a package's code holds while this is unchanged.
extern uint64_t installed_package_count;

// Fills record.global_values with one empty cell of each global's declared type
// (containers hold -1, XML and JSON an empty document or null).
void init_package_global_values(package& record);

// Everything a record needs before its code runs: the global value cells and the
// interpreter loop's dispatch entries (vm/dispatch_entries.h).
void prepare_installed_package(package& record);

// Registers prepare_installed_package with the installer.
void install_vm_package_hooks();
