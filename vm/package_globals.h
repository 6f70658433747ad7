// How installed packages get their global value cells.
//
// The installer (packages/) only names the value cell; the virtual machine supplies the
// routine that makes one empty cell per declared global. Call install_vm_package_hooks
// once before the first installation (the plug-in at start, tests in their setup).
#pragma once

struct package;

// Fills record.global_values with one empty cell of each global's declared type
// (containers hold -1, XML and JSON an empty document or null).
void init_package_global_values(package& record);

// Registers init_package_global_values with the installer.
void install_vm_package_hooks();
