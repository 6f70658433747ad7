// The host's services as the plug-in calls them.
#include "fmx/expr_env.h"

#include "fmx/extern_call.h"
#include "fmx/host_link.h"

namespace fmx {
namespace {

// The host a call goes to; a missing host fails the call with a kind-2 record.
Host& require_host(Host* host) {
  // Both the missing environment host and the missing attached host end here. raise_if_failed has
  // to throw for this record, or the null pointer would be dereferenced.
  if (!host)
    raise_if_failed(ErrorRecord{HostErrorKind::kOther});
  return *host;
}

} // namespace

// Defined outside the class, which gives the compiler one place for the class's virtual table
// under the common C++ ABIs.
Host::~Host() = default;

errcode ExprEnv::Evaluate(const Text& expression, Data& result) const {
  host_call(HostCall::kEvaluate);
  ErrorRecord error;
  const errcode code = require_host(host_).evaluate(*this, expression, result, error);
  // The record is examined before the code is returned, so a caller that receives a code knows the
  // call itself went through. When this throws, result may already have been changed by the host.
  raise_if_failed(error);
  return code;
}

errcode ExprEnv::ExecuteFileSQL(const Text& statement, const Text& file_name, const DataVect& parameters,
                                RowVect& result) const {
  host_call(HostCall::kExecuteFileSQL);
  ErrorRecord error;
  const errcode code = require_host(host_).execute_file_sql(*this, statement, file_name, parameters, result, error);
  raise_if_failed(error);
  return code;
}

errcode ExprEnv::RegisterExternalFunction(const QuadChar& plugin_id, std::int16_t function_id, const Text& name,
                                          const Text& prototype, std::int16_t min_args, std::int16_t max_args,
                                          std::uint32_t flags, ExtPluginType function) {
  host_call(HostCall::kRegisterFunction);
  const FunctionRegistration registration{plugin_id, function_id, name, prototype, min_args, max_args, flags, function};
  // Registration is static and has no environment, so the host comes from attached_host() and not
  // from host_. The registration object lives only until this function returns.
  ErrorRecord error;
  const errcode code = require_host(attached_host()).register_function(registration, error);
  raise_if_failed(error);
  return code;
}

errcode ExprEnv::UnRegisterExternalFunction(const QuadChar& plugin_id, std::int16_t function_id) {
  host_call(HostCall::kUnregisterFunction);
  ErrorRecord error;
  const errcode code = require_host(attached_host()).unregister_function(plugin_id, function_id, error);
  raise_if_failed(error);
  return code;
}

errcode start_script(const ExternCallStruct& call, const Text& file_name, const Text& script_name,
                     std::uint8_t control, const Data& parameter) {
  host_call(HostCall::kStartScript);
  // This call goes through the entry in the message structure, not through a Host object, so the
  // entry is checked for null here.
  if (!call.start_script)
    raise_if_failed(ErrorRecord{HostErrorKind::kOther});
  ErrorRecord error;
  // The entry takes pointers to the caller's own objects, so none of them is null.
  const errcode code = call.start_script(&file_name, &script_name, control, &parameter, &error);
  raise_if_failed(error);
  return code;
}

} // namespace fmx
