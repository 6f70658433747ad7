// The preferences message: the package inventory shown in the preferences window.
#include "plugin/dialog_preferences.h"

#include "packages/package_state.h"
#include "plugin/prototypes.h"

// Builds the preferences inventory by walking the package list by position, because the two
// prototype lookups take a package index and a function index. The list must not change during the
// walk, since the inner loop holds a reference into it. An empty list gives an empty inventory.
std::vector<PackageInfoPref> CollectPackageInventory() {
  std::vector<PackageInfoPref> inventory;
  inventory.reserve(pack.size());
  for (std::size_t p = 0; p < pack.size(); ++p) {
    PackageInfoPref entry;
    entry.name = pack[p].name;
    entry.version = "---";
    const auto& functions = pack[p].labels;
    entry.functions.reserve(functions.size());
    for (std::size_t f = 0; f < functions.size(); ++f) {
      const int package_index = static_cast<int>(p);
      const int function_index = static_cast<int>(f);
      entry.functions.push_back({functions[f].display_name, getPrototypeZYLPref(package_index, function_index),
                                 getPrototypePref(package_index, function_index)});
    }
    inventory.push_back(std::move(entry));
  }
  return inventory;
}

void ShowPreferences() { ZYL_ShowPreferencesDialog(CollectPackageInventory()); }
