// The plug-in's FileMaker functions: one table row per function, registered at init in
// ascending id order and withdrawn at shutdown from the highest id down. Names and
// prototypes come from the string table (plugin/bundle_strings.h): string 100 + id is the
// prototype, and its text before the first "(" the name. Every registration uses the
// plug-in id "ZVRX"; package functions use the same id and the same unregistration.
#pragma once

#include "fmx/expr_env.h"
#include "fmx/text.h"

#include <array>
#include <cstdint>

struct ExternalFunctionRow {
  std::int16_t id;
  fmx::ExtPluginType function;
  std::int16_t min_args;
  std::int16_t max_args; // -1: no upper limit
  std::uint32_t flags;
};

inline constexpr fmx::QuadChar kPluginId{'Z', 'V', 'R', 'X'};
// Shown in all calculation dialogs and allowed on a server; drop-zone functions leave
// out the server bit.
inline constexpr std::uint32_t kFlagsAnywhere = fmx::kDisplayInAllDialogs | fmx::kMayEvaluateOnServer;
inline constexpr std::uint32_t kFlagsClientOnly = fmx::kDisplayInAllDialogs;
// Ids run from 1 to 35; 26 is not used.
inline constexpr std::int16_t kHighestFunctionId = 35;

extern const std::array<ExternalFunctionRow, 34> ExternalFunctionTable;

// Registers one function under "ZVRX"; answers the host's code (0 registered). Host
// failures escape.
fmx::errcode RegisterExternalFunction(std::int16_t id, std::int16_t min_args, std::int16_t max_args,
                                      std::uint32_t flags, fmx::ExtPluginType function);
// Withdraws one id under "ZVRX"; answers the host's code. Host failures escape.
fmx::errcode UnRegisterExternalFunction(std::int16_t id);

// Registers every row; on the first refusal (or host failure) withdraws the ids already
// registered, highest first, and answers false.
bool RegisterExternalFunctions();
// Withdraws ids 35 down to 1; the host's answers are not examined and a host failure
// does not stop the others.
void UnRegisterExternalFunctions();
