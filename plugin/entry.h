// The plug-in's entry: FMExternCallProc answers the host's messages (init, idle,
// shutdown, preferences, get-string), starts the system at init and takes it down at
// shutdown.
//
// Init: interface versions 50 to 255 are accepted (else -1); the bootstrap package is
// installed, the functions are registered (a refusal withdraws them, runs Shutdown and
// answers -2), the debug log starts when its marker exists, and the answer is 59.
// Shutdown: the functions are withdrawn, then Shutdown releases the workbooks still open
// (removing their temporary picture files) and drops packages, runtime tables and the
// console text. Nothing thrown inside reaches the host.
#pragma once

#include "fmx/extern_call.h"

extern "C" __attribute__((visibility("default"))) void FMExternCallProc(fmx::ExternCallStruct* call);

// The answers of init.
inline constexpr std::int64_t kInitAccepted = 59;
inline constexpr std::int64_t kInitBadVersion = -1;
inline constexpr std::int64_t kInitFailed = -2;
inline constexpr std::uint16_t kLowestInterfaceVersion = 50;
inline constexpr std::uint16_t kHighestInterfaceVersion = 255;
// The options string answered for get-string 131; its first four characters are the
// plug-in id.
inline constexpr char16_t kOptionsString[] = u"ZVRX1YnYYnn";

// Message handlers.
bool Startup();
void Shutdown();
void Preferences();
void SafeIdle();
void SemiSafeIdle(unsigned char idle_kind);
void UnsafeIdle();

// Installs the embedded bootstrap package; its outcome is ignored, the answer is true.
bool InstallBootstrap();
