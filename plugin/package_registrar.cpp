// The host side of package-function registration.
#include "plugin/package_registrar.h"

#include "fmx/expr_env.h"
#include "plugin/function_table.h"
#include "plugin/plugin_functions.h"
#include "plugin_base/host_helpers.h"

#include <exception>
#include <new>

namespace {

// Lets the package list register and withdraw host functions through an interface that answers
// codes. Each call runs inside a wrapper that returns the host's own code, or turns a standard
// exception into an error code, with memory exhaustion caught first because it is itself a
// standard exception. The single registrar holds no state, so handing out a reference to it is
// enough.
template <class HostCall> int answer_of(HostCall&& call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return zylerr::kOutOfMemory;
  } catch (const std::exception&) {
    return zylerr::kUnexpected;
  }
}

class FileMakerPackageRegistrar final : public PackageFunctionRegistrar {
 public:
  int register_function(std::int16_t function_id, const std::string& name, const std::string& prototype,
                        std::int16_t min_args, std::int16_t max_args, std::uint32_t flags) override {
    return answer_of([&] {
      fmx::Text name_text;
      name_text.assign_with_length(name.data(), name.size(), fmx::Encoding::kNative);
      fmx::Text prototype_text;
      prototype_text.assign_with_length(prototype.data(), prototype.size(), fmx::Encoding::kNative);
      // Every package function gets the same callback, so function_id is what distinguishes one
      // registration from another.
      return fmx::ExprEnv::RegisterExternalFunction(kPluginId, function_id, name_text, prototype_text, min_args,
                                                    max_args, flags, ZYL_run_FuncID);
    });
  }

  int unregister_function(std::int16_t function_id) override {
    return answer_of([&] { return UnRegisterExternalFunction(function_id); });
  }
};

} // namespace

PackageFunctionRegistrar& filemaker_package_registrar() {
  static FileMakerPackageRegistrar registrar; // stateless; one per process
  return registrar;
}
