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

// Most values the operand stack may hold; a push beyond it raises the catchable error
// "Stack limit exceeded: " + limit + " values" and leaves the stack as it was. Default
// 2,000,000 values (about 150 MB of cells): ten values for every frame of the deepest
// call nesting, far more than any compiled function keeps on the stack.
inline constexpr int32_t kDefaultMaxStackValues = 2000000;
extern int32_t max_stack_values;

// Most elements one user array may hold (kMaxArrayElements unless a test lowers it); a
// store, append or whole-array assignment past it raises the catchable error
// "Array too large: more than " + limit + " elements" and leaves the array as it was.
extern int64_t max_array_elements;

// Which layers of the interpreter loop run instructions. kAll: the fast paths, combined
// runs, leaf calls and loop plans, each leaving to the instruction's handler whatever
// it does not take; kHandlersOnly: every instruction by its handler, the general form
// the other layers must agree with (the suites run both ways). A run reads the setting
// when it starts; the process starts with ZYL_VM_LAYERS from the environment
// ("handlers": kHandlersOnly, anything else or unset: kAll).
enum class VmLayers : uint8_t { kAll, kHandlersOnly };
VmLayers& vm_layers();

// What the layers above the handlers did, counted since the process started or the
// last reset, so that a test can show that the fast side ran as it intends. Plans: a
// loop's plan ran to the loop's end, stopped in the middle of a turn (the turn went on
// by instructions), or was declined (its values did not fit, or it waits after that).
struct VmCounters {
  uint64_t plans_run = 0;
  uint64_t plans_stopped = 0;
  uint64_t plans_declined = 0;
  uint64_t leaf_calls = 0;  // calls computed without a frame
  uint64_t locals_declared_by_calls = 0;  // number and text locals a call's step declared with its parameters
  uint64_t text_locals_declared = 0;  // text locals the loop's DECL step declared
  uint64_t parameters_converted = 0;  // number arguments a call's or LDPARX's step converted for their parameters
  uint64_t texts_returned = 0;        // texts a return step of the loop moved to the caller
  uint64_t text_element_steps = 0;  // loads and stores of text array elements the loop's steps ran
  uint64_t number_element_steps = 0;  // loads and stores of number array elements the loop's steps ran
  uint64_t texts_compared = 0;      // comparisons of two texts on the stack the loop's steps ran
  uint64_t texts_joined = 0;        // CONCs of two texts on the stack the loop's steps ran
  uint64_t compare_jumps = 0;       // compares of the two top cells that decided a jump in one step
  uint64_t expression_tests = 0;    // tests of a load against two loads computed that decided a jump in one step
  uint64_t logic_steps = 0;         // ANDs, ORs and XORs of two numbers the loop's steps ran
  uint64_t compared_loads = 0;      // two loads compared into a bool in one step
  uint64_t locals_copied = 0;       // locals given another local's value in one step
  uint64_t globals_moved = 0;       // loads and stores of globals the loop's steps ran
  uint64_t numbers_converted = 0;   // conversions between numbers the loop's steps ran
  uint64_t wide_expressions = 0;    // two loads computed into a long or double in one step
  uint64_t constants_converted = 0;  // int constants compared as longs or doubles (LDINT c, I2L|I2F) in one step
  uint64_t text_leaf_calls = 0;      // calls of text leaves computed without a frame (also in leaf_calls)
  // What runs under every layer, counted with the handlers only too:
  uint64_t keyed_lookups = 0;          // keyed loads and stores that looked the key up in the array's key index
  uint64_t texts_sorted_by_heads = 0;  // sorts of one text column by the texts' first sixteen bytes
  uint64_t text_slices = 0;            // texts made a slice of another text's buffer
};
extern VmCounters vm_counters;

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
