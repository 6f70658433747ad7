// Host calls, the fault plan and the rest of the fmx process-wide state.
#include "fmx/host_call.h"

#include "fmx/host_link.h"

#include <exception>
#include <new>

namespace fmx {
namespace {

// Decides whether a host call fails, and keeps the attached host and text formats in the same
// per-process state. plan_fault arms a single plan, host_call uses it up as matching calls arrive,
// and raise_if_failed turns a due failure into an exception. Callers therefore see planned faults
// as ordinary C++ exceptions.
struct FaultPlan {
  bool armed = false;
  HostCall call = HostCall::kAny;
  HostErrorKind kind = HostErrorKind::kNone;
  int skip = 0;
  int remaining = 0;
  int fired = 0;
};

// The process-wide state declared in host_link.h, kept in one place.
struct LinkState {
  Host* host = nullptr;
  TextFormats formats;
  FaultPlan faults;
};

LinkState& link_state() {
  static LinkState state; // one per process; constructed on first use
  return state;
}

} // namespace

void raise_if_failed(const ErrorRecord& record) {
  switch (record.kind) {
  case HostErrorKind::kNone:
    return;
  case HostErrorKind::kOutOfMemory:
    throw std::bad_alloc();
  case HostErrorKind::kOther:
    throw std::exception();
  }
}

void host_call(HostCall call) {
  FaultPlan& plan = link_state().faults;
  if (!plan.armed)
    return;
  if (plan.call != HostCall::kAny && plan.call != call)
    return;
  // Only matching calls use up skip: with skip 2 and remaining 1, two pass and the third throws.
  if (plan.skip > 0) {
    --plan.skip;
    return;
  }
  ErrorRecord record{plan.kind};
  // The counters must change before the throw, because nothing after it runs.
  ++plan.fired;
  if (--plan.remaining <= 0)
    plan.armed = false;
  raise_if_failed(record);
}

void attach_host(Host* host) { link_state().host = host; }
Host* attached_host() { return link_state().host; }

void set_text_formats(const TextFormats& formats) { link_state().formats = formats; }
const TextFormats& text_formats() { return link_state().formats; }

void plan_fault(HostCall call, HostErrorKind kind, int skip, int count) {
  FaultPlan& plan = link_state().faults;
  // Also zeroes fired, so the count restarts with each plan.
  plan = FaultPlan{};
  plan.armed = count > 0 && kind != HostErrorKind::kNone;
  plan.call = call;
  plan.kind = kind;
  plan.skip = skip;
  plan.remaining = count;
}

// Zeroes fired too, so read faults_fired first.
void clear_faults() { link_state().faults = FaultPlan{}; }

int faults_fired() { return link_state().faults.fired; }

} // namespace fmx
