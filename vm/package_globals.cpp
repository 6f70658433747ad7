// Global value cells of installed packages.
#include "vm/package_globals.h"

#include <algorithm>

#include "packages/package_state.h"
#include "vm/dispatch_entries.h"
#include "vm/vstack.h"

// Builds a package's global value cells in declaration order, so one index serves cell and
// declaration alike, and lends both lists out as raw pointers that hold only until either vector
// reallocates.
void init_package_global_values(package& record) {
  std::vector<vstack>& values = record.global_values.get();
  values.clear();
  values.reserve(record.globals.size());
  for (const variable& global : record.globals) {
    vstack& cell = values.emplace_back(global.type);
    if (global.type == TYPE_CONTAINER) cell.ival = -1;
  }
}

GlobalsView view_globals(package* record) {
  GlobalsView view;
  if (record == nullptr) return view;
  std::vector<vstack>& cells = *record->global_values;
  view.cells = cells.data();
  view.declared = record->globals.data();
  // The shorter list sets the bound: 3 cells against 5 declarations give 3, so no index below it
  // overruns either array.
  view.count = static_cast<int32_t>(std::min(cells.size(), record->globals.size()));
  return view;
}

uint64_t installed_package_count = 0;

void prepare_installed_package(package& record) {
  // Raised before the rebuild, so what was kept under the old count is stale even if a later step
  // throws.
  ++installed_package_count;
  init_package_global_values(record);
  record.dispatch_entries =
      decode_dispatch_entries(record.binary.data(), static_cast<int32_t>(record.binary.size()));
}

void install_vm_package_hooks() { set_global_values_initializer(&prepare_installed_package); }
