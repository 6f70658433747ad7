// FileMaker registration of package functions.
//
// A package function with a function ID above 0 becomes the FileMaker function "ZYLU_" +
// its display name, taking as many arguments as it has parameters. The installer
// registers a package's functions after placing it and unregisters the functions of a
// package it replaces; clearing all packages unregisters everything. The host side is a
// `PackageFunctionRegistrar` that the plug-in installs (set_package_function_registrar
// below), and that answers FileMaker's error codes; without one
// (standalone compiler) nothing is registered. Refusals are written to the console
// buffer and never stop an installation.
#pragma once

#include <cstdint>
#include <string>

#include "packages/package_records.h"

struct package;

// Plug-in ID under which package functions are registered.
inline constexpr char kPackageFunctionPluginId[] = "ZVRX";
// Registration flags: shown in all calculation dialogs (0xFF00), allowed on a server (0x0001).
inline constexpr std::uint32_t kPackageFunctionFlags = 0xFF01;
// Prefix of the FileMaker name of a package function.
inline constexpr char kPackageFunctionPrefix[] = "ZYLU_";

// The host's registration interface. The plug-in's implementation registers with plug-in
// ID "ZVRX" and its callback ZYL_run_FuncID, handing name and prototype over as texts.
class PackageFunctionRegistrar {
 public:
  virtual ~PackageFunctionRegistrar() = default;
  // Answers the host's error code, 0 for success.
  virtual int register_function(std::int16_t function_id, const std::string& name,
                                const std::string& prototype, std::int16_t min_args,
                                std::int16_t max_args, std::uint32_t flags) = 0;
  // Answers the host's error code, 0 for success.
  virtual int unregister_function(std::int16_t function_id) = 0;
};

// The plug-in sets the host's registrar at start and resets it at shutdown; null (the
// standalone compiler, tests without a host): nothing is registered.
void set_package_function_registrar(PackageFunctionRegistrar* registrar);
PackageFunctionRegistrar* package_function_registrar();

// Prototype word of a value type: "undef", "num", "text", "bool", "date", "time",
// "timestamp", "repetitions", "XML", "JSON", "JSONref", "XMLref"; empty for 14 and any
// value outside 0..13.
std::string XstrFromType(int type);

// "ZYLU_" + display name, and with parameters "( type_name; type_name )".
std::string XgetPrototype(label function);

// Registers every function of `record` with an ID above 0, in function order; a refusal
// writes "\nError registering function <name> Errcode: <code>" to the console buffer.
void register_package_functions(const package& record);

// Unregisters every function of `record` with an ID above 0; a refusal writes
// "\nError UN-registering function <name> Errcode: <code>" to the console buffer.
void unregister_package_functions(const package& record);
