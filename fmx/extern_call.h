// The plug-in's entry: the call structure the host passes to FMExternCallProc with every
// message, and the message kinds.
#pragma once

#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "fmx/host_call.h"
#include "fmx/text.h"

#include <cstdint>

namespace fmx {

// Message kinds (the call structure's `message`).
enum class Message : std::uint8_t {
  kInit = 0,
  kIdle = 1,
  kShutdown = 4,
  kPreferences = 5,
  kGetString = 7,
};

// Idle kinds (low byte of `parameter1` of an idle message).
enum class IdleKind : std::uint8_t {
  kIdle = 0,
  kUserIdle = 1,
  kScriptPaused = 2,
  kScriptRunning = 3,
  kUnsafe = 4,
};

// Get-string ids (low byte of `parameter1` of a get-string message).
enum class StringId : std::uint8_t {
  kName = 128,
  kPreferencesText = 129,
  kOptions = 131,
};

// The host's start-script entry: starts script `script_name` of file `file_name` with
// `parameter`; `control` says how a running script is treated.
using StartScriptEntry = errcode (*)(const Text* file_name, const Text* script_name, std::uint8_t control,
                                     const Data* parameter, ErrorRecord* error);
// The host's environment entry: the expression environment of the front file.
using EnvironmentEntry = const ExprEnv* (*)();

// One message from the host. The host keeps the structure alive while the plug-in is
// loaded.
struct ExternCallStruct {
  std::uint16_t interface_version = 0; // the host's plug-in interface version
  std::uint8_t message = 0;            // a Message value
  std::uint64_t parameter1 = 0;        // idle kind or string id in the low byte
  std::uint32_t answer_size = 0;       // get-string: buffer size in UTF-16 units
  const char* bundle = nullptr;        // the plug-in's bundle: path of the loaded file
  std::int64_t result = 0;             // the answer; get-string: the char16_t* buffer
  StartScriptEntry start_script = nullptr;
  EnvironmentEntry environment = nullptr;
};

// The exported entry's type; the plug-in exports it as extern "C" FMExternCallProc.
using ExternCallProc = void (*)(ExternCallStruct* call);
inline constexpr const char* kExternCallProcName = "FMExternCallProc";

// Calls the start-script entry of `call`, passing an error record and throwing for a
// failed one (see expr_env.h).
errcode start_script(const ExternCallStruct& call, const Text& file_name, const Text& script_name,
                     std::uint8_t control, const Data& parameter);

} // namespace fmx
