// The preferences message: the inventory of installed packages shown in the preferences
// window (platform/preferences_window.h). The entry's preferences handler calls
// ShowPreferences; its re-entry guard keeps a second window from opening meanwhile.
#pragma once

#include "platform/preferences_window.h"

#include <vector>

// One entry per installed package, in list order, with each function's display name and
// its language and FileMaker prototypes; every version is "---".
std::vector<PackageInfoPref> CollectPackageInventory();

// Gathers the inventory and shows the window; returns when it is closed.
void ShowPreferences();
