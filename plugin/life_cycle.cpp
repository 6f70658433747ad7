// Start-up and shutdown handlers of the plug-in.
#include "plugin/entry.h"

#include "cli/bootstrap_package.h"
#include "compiler/compile.h"
#include "core/consolle.h"
#include "core/diagnostics_channel.h"
#include "packages/function_registration.h"
#include "packages/package_installer.h"
#include "packages/package_state.h"
#include "plugin/dialog_preferences.h"
#include "plugin/package_registrar.h"
#include "plugin_base/debug_log.h"
#include "vm/package_globals.h"
#include "vm/runtime_state.h"
#include "workbook/workbook_registry.h"

#include <exception>
#include <iostream>
#include <string>

bool Startup() {
  debug_log_sink = LogMessage; // the virtual machine's log lines go to the debug log
  // Standard output belongs to the host. The installer's progress lines go to the log
  // stream (standard error too), which a host can silence on its own; diagnostics stay on
  // standard error.
  set_package_progress_stream(&std::clog);
  set_diagnostics_channel(std::cerr);
  set_package_function_registrar(&filemaker_package_registrar());
  install_vm_package_hooks(); // every installed package, the bootstrap first, gets its cells
  return InstallBootstrap();
}

bool InstallBootstrap() {
  try {
    installPackage(std::string(embedded_bootstrap_package()));
  } catch (const std::exception&) {
    // The installer has written its message to the console buffer; the start goes on.
  }
  return true;
}

void Shutdown() {
  // Workbooks never closed: their temporary picture files go, and their records before
  // the packages they point to.
  zyl::Excel_ReleaseAllWorkbooks();
  clear_all_packages(); // withdraws the packages' FileMaker functions first
  release_compiler_tables();
  clearGlobalRuntimeData();
  set_package_function_registrar(nullptr);
  consolle_clear();
}

void Preferences() { ShowPreferences(); }

void SafeIdle() {}
void SemiSafeIdle(unsigned char) {}
void UnsafeIdle() {}
