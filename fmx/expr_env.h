// The host's services as the plug-in sees them: the expression environment
// (fmx::ExprEnv: Evaluate, ExecuteFileSQL, registration of external functions), the
// interface a host implements (fmx::Host), and the signature of a plug-in function.
//
// Every service call passes an error record to the host and throws for a failed one
// (std::bad_alloc for kind 1, std::exception for kind 2); the errcode a service returns
// is the host's answer (0 success), not a failure of the call.
#pragma once

#include "fmx/data.h"
#include "fmx/host_call.h"
#include "fmx/text.h"

#include <cstdint>

namespace fmx {

class ExprEnv;

// A plug-in function as the host calls it: function id, environment, arguments, result.
using ExtPluginType = errcode (*)(std::int16_t function_id, const ExprEnv& env, const DataVect& args,
                                  Data& result);

// One registration request.
struct FunctionRegistration {
  QuadChar plugin_id;
  std::int16_t function_id = 0;
  Text name;
  Text prototype;
  std::int16_t min_args = 0;
  std::int16_t max_args = 0; // -1: no upper limit
  std::uint32_t flags = 0;
  ExtPluginType function = nullptr;
};

// Registration flags.
inline constexpr std::uint32_t kDisplayInAllDialogs = 0xFF00; // shown in every calculation dialog
inline constexpr std::uint32_t kMayEvaluateOnServer = 0x0001;

// What a host provides. The host fills `error` when a call fails as a call.
class Host {
 public:
  virtual ~Host();
  virtual errcode evaluate(const ExprEnv& env, const Text& expression, Data& result, ErrorRecord& error) = 0;
  virtual errcode execute_file_sql(const ExprEnv& env, const Text& statement, const Text& file_name,
                                   const DataVect& parameters, RowVect& result, ErrorRecord& error) = 0;
  virtual errcode register_function(const FunctionRegistration& registration, ErrorRecord& error) = 0;
  virtual errcode unregister_function(const QuadChar& plugin_id, std::int16_t function_id, ErrorRecord& error) = 0;
  virtual errcode start_script(const Text& file_name, const Text& script_name, std::uint8_t control,
                               const Data& parameter, ErrorRecord& error) = 0;
};

// The environment of one calculation: the file it runs in, and the host behind it.
class ExprEnv {
 public:
  explicit ExprEnv(Host* host = nullptr) : host_(host) {}

  // Evaluates a FileMaker calculation; a calculation error answers the text "?".
  errcode Evaluate(const Text& expression, Data& result) const;
  // Runs an SQL statement against the file (an empty name: the current file).
  errcode ExecuteFileSQL(const Text& statement, const Text& file_name, const DataVect& parameters,
                         RowVect& result) const;

  // Registration with the attached host (fmx/host_link.h).
  static errcode RegisterExternalFunction(const QuadChar& plugin_id, std::int16_t function_id, const Text& name,
                                          const Text& prototype, std::int16_t min_args, std::int16_t max_args,
                                          std::uint32_t flags, ExtPluginType function);
  static errcode UnRegisterExternalFunction(const QuadChar& plugin_id, std::int16_t function_id);

  Host* host() const { return host_; }

 private:
  Host* host_;
};

} // namespace fmx
