// The plug-in's exported entry: answers the host's messages.
#include "plugin/entry.h"

#include "core/consolle.h"
#include "plugin/bundle_strings.h"
#include "plugin/function_table.h"
#include "plugin_base/debug_log.h"
#include "plugin_base/plugin_state.h"

#include <algorithm>
#include <exception>
#include <iterator>

namespace {

// Receives every host message at one exported function, sorts it by message number and writes the
// answer, if there is one, into the call record. Init builds the system before registering
// functions, and shutdown goes the opposite way. An initialized flag set at the end of init and
// cleared at the start of shutdown keeps idle messages out of a half-built system.
constexpr unsigned kNameString = 1;
constexpr unsigned kPreferencesTextString = 2;

std::int64_t init_plugin(const fmx::ExternCallStruct& call) {
  if (call.interface_version < kLowestInterfaceVersion || call.interface_version > kHighestInterfaceVersion)
    return kInitBadVersion;
  if (!Startup())
    return kInitFailed;
  if (!RegisterExternalFunctions()) {
    // The failed registration has already withdrawn its own rows, so only the state built by
    // Startup is left to release.
    Shutdown();
    return kInitFailed;
  }
  gPlugInInitialized = true;
  InitDebugLog();
  LogMessage("ZYL Plugin initialized.");
  return kInitAccepted;
}

void idle(std::uint8_t kind) {
  if (!gPlugInInitialized)
    return;
  switch (static_cast<fmx::IdleKind>(kind)) {
  case fmx::IdleKind::kUnsafe:
    UnsafeIdle();
    break;
  case fmx::IdleKind::kIdle:
    SafeIdle();
    break;
  default:
    SemiSafeIdle(kind);
  }
}

void shut_down() {
  gPlugInInitialized = false;
  // Withdrawn before Shutdown, so the host cannot call a function whose packages and tables are
  // already gone.
  UnRegisterExternalFunctions();
  Shutdown();
}

void show_preferences() {
  // A preferences message that arrives while the window is still open returns here.
  if (gPrefsOpen)
    return;
  gPrefsOpen = true;
  Preferences();
  gPrefsOpen = false;
}

void answer_options(char16_t* buffer, std::uint32_t size) {
  // Without this check size - 1 would wrap around to a huge length.
  if (size == 0)
    return;
  // Keeps one unit for the terminator: a size of 5 copies "ZVRX" and ends it, while 12 or more
  // holds all eleven characters.
  const std::size_t length = std::min<std::size_t>(std::size(kOptionsString) - 1, size - 1);
  std::copy_n(kOptionsString, length, buffer);
  buffer[length] = u'\0';
}

void answer_string(const fmx::ExternCallStruct& call) {
  // For this message the result word arrives holding the address of the host's buffer, and the
  // text is written there.
  auto* buffer = reinterpret_cast<char16_t*>(static_cast<std::intptr_t>(call.result));
  if (!buffer)
    return;
  switch (static_cast<fmx::StringId>(call.parameter1 & 0xFF)) {
  case fmx::StringId::kName:
    ReadString(buffer, call.answer_size, kNameString);
    break;
  case fmx::StringId::kPreferencesText:
    ReadString(buffer, call.answer_size, kPreferencesTextString);
    break;
  case fmx::StringId::kOptions:
    answer_options(buffer, call.answer_size);
    break;
  default:
    break;
  }
}

void dispatch(fmx::ExternCallStruct& call) {
  switch (static_cast<fmx::Message>(call.message)) {
  case fmx::Message::kInit:
    call.result = init_plugin(call);
    break;
  case fmx::Message::kIdle:
    idle(static_cast<std::uint8_t>(call.parameter1 & 0xFF));
    break;
  case fmx::Message::kShutdown:
    shut_down();
    break;
  case fmx::Message::kPreferences:
    show_preferences();
    break;
  case fmx::Message::kGetString:
    answer_string(call);
    break;
  default:
    break; // other messages are not ours; the result word stays as the host set it
  }
}

} // namespace

extern "C" void FMExternCallProc(fmx::ExternCallStruct* call) {
  gFMX_ExternCallPtr = call;
  if (!call)
    return;
  try {
    dispatch(*call);
  } catch (...) {
    // The host must never see an exception: a failed init answers -2, anything else is
    // dropped here.
    if (call->message == static_cast<std::uint8_t>(fmx::Message::kInit))
      call->result = kInitFailed;
  }
}
