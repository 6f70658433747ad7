// Host calls and their failures.
//
// Every operation of the fmx layer that the host carries out is a host call. The host
// reports a failed call in an error record: kind 1 (out of memory) surfaces in the
// plug-in as std::bad_alloc, kind 2 (any other failure) as a plain std::exception.
// Tests make chosen calls fail through the fault plan (fmx/host_link.h).
#pragma once

#include <cstdint>

namespace fmx {

// A host error code as the host's entries answer it; 0 means success.
using errcode = std::int16_t;

enum class HostErrorKind : std::uint8_t {
  kNone = 0,
  kOutOfMemory = 1,
  kOther = 2,
};

// Filled by the host when a call fails.
struct ErrorRecord {
  HostErrorKind kind = HostErrorKind::kNone;
};

// The families of host calls, for fault injection. kAny matches every call.
enum class HostCall : std::uint8_t {
  kAny,
  kTextWrite,          // assigning, inserting or deleting text
  kTextRead,           // reading text as bytes or UTF-16
  kDataRead,           // reading a value as text, number, date, boolean or container
  kDataWrite,          // setting a value (the function result)
  kDataVectAt,         // reading an argument or a field of a row
  kRowVectAt,          // reading a row of an SQL result
  kBinaryData,         // container streams
  kEvaluate,           // ExprEnv::Evaluate
  kExecuteFileSQL,     // ExprEnv::ExecuteFileSQL
  kRegisterFunction,   // ExprEnv::RegisterExternalFunction
  kUnregisterFunction, // ExprEnv::UnRegisterExternalFunction
  kStartScript,        // the start-script entry of the call structure
};

// Throws for a failed record: std::bad_alloc for kind 1, std::exception for kind 2.
void raise_if_failed(const ErrorRecord& record);

// Passes the call through the fault plan; throws as raise_if_failed when a fault is due.
// Costs one test while no fault is planned.
void host_call(HostCall call);

} // namespace fmx
