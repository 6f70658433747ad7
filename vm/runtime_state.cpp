// Process-wide state of the virtual machine (see runtime_state.h).
#include "vm/runtime_state.h"

#include <cstdlib>
#include <string_view>

#include "core/value_types.h"

#include "library/fm_sql_command.h"
#include "library/open_files.h"

std::string std_date_format = "%d.%m.%Y";
std::string std_dec_point = ",";
bool locale_initialized = false;
std::string appVersion;
bool isServer = false;
std::string currentLocale = "en_US.UTF8";
int32_t max_call_depth = kDefaultMaxCallDepth;
int32_t max_stack_values = kDefaultMaxStackValues;
int64_t max_array_elements = kMaxArrayElements;
DebugLogSink debug_log_sink = nullptr;
VmCounters vm_counters;

VmLayers& vm_layers() {
  // Read from the environment on first use, so that a suite runs handlers only without
  // a call of its own (the plug-in under the host simulator included).
  static VmLayers layers = [] {
    const char* setting = std::getenv("ZYL_VM_LAYERS");
    return setting != nullptr && std::string_view(setting) == "handlers" ? VmLayers::kHandlersOnly : VmLayers::kAll;
  }();
  return layers;
}
zyl::OpenFileTable filetable;

void log_debug_line(const std::string& line) {
  if (debug_log_sink == nullptr) return;
  try {
    debug_log_sink(line);
  } catch (const std::exception&) {
    // The debug log is best effort: a failing receiver must not change a run.
  }
}

void clearGlobalRuntimeData() {
  filetable.clear();
  zyl::global_sql.clear();
  // MySQL connections and result sets stay until the process ends.
}
