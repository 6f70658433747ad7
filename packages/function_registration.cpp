// FileMaker registration of package functions: prototypes and the register/unregister walk.
#include "packages/function_registration.h"

#include "core/consolle.h"
#include "core/value_types.h"
#include "packages/package_state.h"

namespace {

// The host's registrar; set by the plug-in for its lifetime (see the header).
PackageFunctionRegistrar* function_registrar = nullptr;

}  // namespace

// Keeps the bare pointer without taking ownership, so the registrar must stay alive until it is
// replaced or reset to null.
void set_package_function_registrar(PackageFunctionRegistrar* registrar) {
  function_registrar = registrar;
}

PackageFunctionRegistrar* package_function_registrar() { return function_registrar; }

std::string XstrFromType(int type) { return std::string(value_type_words(type).registration); }

// For a function Add with number parameters a and b the result is "ZYLU_Add( num_a; num_b )";
// without parameters it is just "ZYLU_Add", with no parentheses.
std::string XgetPrototype(label function) {
  std::string prototype = kPackageFunctionPrefix + function.display_name;
  if (function.param_count <= 0) return prototype;
  prototype += "( ";
  for (int i = 0; i < function.param_count; ++i) {
    if (i > 0) prototype += "; ";
    auto index = static_cast<std::size_t>(i);
    // A record with fewer types or names than param_count still yields one entry per parameter: a
    // missing type counts as TYPE_UNDEFINED, and a missing name leaves only the type word and the
    // underscore.
    int type = index < function.param_types.size() ? function.param_types[index] : TYPE_UNDEFINED;
    prototype += XstrFromType(type) + "_";
    if (index < function.param_display_names.size()) prototype += function.param_display_names[index];
  }
  prototype += " )";
  return prototype;
}

void register_package_functions(const package& record) {
  PackageFunctionRegistrar* registrar = package_function_registrar();
  if (registrar == nullptr) return;
  for (const label& function : record.labels) {
    if (function.function_id <= 0) continue;
    // The count is passed as both minimum and maximum, so no argument is optional.
    int code = registrar->register_function(
        function.function_id, kPackageFunctionPrefix + function.display_name,
        XgetPrototype(function), function.param_count, function.param_count, kPackageFunctionFlags);
    if (code != 0)
      consolle << "\nError registering function " << function.display_name << " Errcode: " << code;
  }
}

void unregister_package_functions(const package& record) {
  PackageFunctionRegistrar* registrar = package_function_registrar();
  if (registrar == nullptr) return;
  // The IDs to release are read from the record, so this must run while the old record still
  // exists; a refused ID is reported and the walk goes on.
  for (const label& function : record.labels) {
    if (function.function_id <= 0) continue;
    int code = registrar->unregister_function(function.function_id);
    if (code != 0)
      consolle << "\nError UN-registering function " << function.display_name
               << " Errcode: " << code;
  }
}
