// Process-wide state of the fmx layer: the host that loaded the plug-in, the text forms
// the host's values take, and the fault plan of the tests.
//
// The fmx library is a shared library, so the host and the plug-in it loads see one copy
// of this state. The host sets it before it sends the first message; the plug-in only
// reads it through the fmx objects. Not locked: host and plug-in run on one thread.
#pragma once

#include "fmx/host_call.h"

#include <string>

namespace fmx {

class Host;

// The host whose services ExprEnv's static entries reach (registration). Null when no
// host is attached; the registration entries then fail with a kind-2 record.
void attach_host(Host* host);
Host* attached_host();

// How values read as text are written: the decimal point of numbers and the strftime
// patterns of dates, times and timestamps. The host's file locale sets them.
struct TextFormats {
  char decimal_point = '.';
  std::string date = "%Y-%m-%d";
  std::string time = "%H:%M:%S";
  std::string timestamp = "%Y-%m-%d %H:%M:%S";
};
void set_text_formats(const TextFormats& formats);
const TextFormats& text_formats();

// Fault plan: after `skip` matching calls pass, the next `count` calls of `call`
// (kAny: of any family) fail with `kind`. A new plan replaces the old one.
void plan_fault(HostCall call, HostErrorKind kind, int skip = 0, int count = 1);
void clear_faults();
// Number of planned failures that have fired since the plan was made.
int faults_fired();

} // namespace fmx
