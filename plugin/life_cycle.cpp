// Start-up and shutdown handlers of the plug-in.
#include "plugin/entry.h"

#include "compiler/compiler_state.h"
#include "compiler/consolle.h"
#include "packages/package_state.h"
#include "plugin/base/debug_log.h"
#include "plugin/package_registrar.h"
#include "vm/runtime_state.h"

bool Startup() {
  debug_log_sink = LogMessage; // the virtual machine's log lines go to the debug log
  set_package_function_registrar(&filemaker_package_registrar());
  return InstallBootstrap();
}

bool InstallBootstrap() {
  // Nothing to install until the bootstrap package's text is embedded in the plug-in;
  // the start goes on, as it does when that package fails to install.
  return true;
}

void Shutdown() {
  clear_all_packages(); // withdraws the packages' FileMaker functions first
  compiler::releaseTables();
  clearGlobalRuntimeData();
  set_package_function_registrar(nullptr);
  consolle_clear();
}

void Preferences() {
  // The preferences window (package inventory) is shown by the preferences part of the
  // plug-in; without it the message has nothing to show.
}

void SafeIdle() {}
void SemiSafeIdle(unsigned char) {}
void UnsafeIdle() {}
