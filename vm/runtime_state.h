// Process-wide state of the virtual machine: the values that outlive single runs.
//
// This is the one place where the runtime keeps mutable globals. Locale detection
// fills the date format, decimal point and application version once per process;
// SETOPTION 2 changes the locale name. The open-file table is here; the SQL handle
// tables are the library's (library/library_state.h).
// Not locked: every writer runs on the thread on which the host calls the plug-in.
#pragma once

#include <cstdint>
#include <string>

namespace zyl {
class OpenFileTable;
}

// Date format of the FileMaker file in strftime notation ("%d.%m.%Y" until detected).
extern std::string std_date_format;
// Decimal point of the FileMaker file ("," until detected).
extern std::string std_dec_point;
// Set once locale detection has run.
extern bool locale_initialized;
// FileMaker's application version text ("" until detected).
extern std::string appVersion;
// True when appVersion begins with "Server".
extern bool isServer;
// Locale name used for collation and case operations ("en_US.UTF8"); SETOPTION 2.
extern std::string currentLocale;

// Deepest nesting of calls a run may reach; one call more raises the catchable error
// "Call depth limit exceeded: " + limit + " frames". Default 100,000 frames, which
// keeps a run of small functions (a frame, its locals and arguments) well within 256 MB.
inline constexpr int32_t kDefaultMaxCallDepth = 100000;
extern int32_t max_call_depth;

// Most elements one user array may hold (kMaxArrayElements unless a test lowers it); a
// store, append or whole-array assignment past it raises the catchable error
// "Array too large: more than " + limit + " elements" and leaves the array as it was.
extern int64_t max_array_elements;

// Receiver of the runtime's debug-log lines (the plug-in's debug-log client sets it
// at start-up); null means the lines are dropped.
using DebugLogSink = void (*)(const std::string& line);
extern DebugLogSink debug_log_sink;

// Sends one line to the debug log when a receiver is set. Never fails.
void log_debug_line(const std::string& line);

// The files that ZYL code opened (`open`), shared by every run until closed or until
// shutdown (library/open_files.h).
extern zyl::OpenFileTable filetable;

// Releases the process-wide handle tables at plug-in shutdown.
void clearGlobalRuntimeData();
