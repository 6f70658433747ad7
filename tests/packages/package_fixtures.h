// Small builders of compiled packages for the package tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/instruction_set.h"
#include "packages/package_format.h"
#include "packages/package_state.h"

namespace package_fixtures {

inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A length byte and the text, as the archive stores a short text.
inline std::string short_text(const std::string& text) {
  return bytes({0x01, static_cast<int>(text.size())}) + text;
}

// A function for `add_function`: name as written, parameter types, return type, FileMaker ID.
struct FunctionSpec {
  std::string display_name;
  std::vector<var_types> params;
  var_types returns = TYPE_STRING;
  std::int16_t function_id = 0;
};

// Appends a function whose code is ENTER, then LDSTR of its own name, RETURN 1.
inline void add_function(CompiledPackage& product, const FunctionSpec& spec) {
  if (product.binary.empty()) product.binary.push_back(codeWord(mnemoinic::THROW, 0));
  label function;
  function.display_name = spec.display_name;
  function.name = toLower(spec.display_name);
  function.entry_pc = static_cast<std::int32_t>(product.binary.size());
  function.param_count = static_cast<std::int16_t>(spec.params.size());
  function.return_type = spec.returns;
  function.param_types = spec.params;
  for (std::size_t i = 0; i < spec.params.size(); ++i) {
    std::string number = std::to_string(i);
    function.param_names.push_back(number.insert(0, 1, 'p'));
    number[0] = 'P';
    function.param_display_names.push_back(number);
  }
  function.has_return_value = spec.returns != TYPE_UNDEFINED;
  function.function_id = spec.function_id;
  auto name_index = static_cast<std::int16_t>(product.string_literals.size());
  product.string_literals.push_back(function.name);
  product.binary.push_back(codeWord(mnemoinic::ENTER, 2));
  product.binary.push_back(name_index);
  product.binary.push_back(function.param_count);
  product.binary.push_back(codeWord(mnemoinic::LDSTR, 1));
  product.binary.push_back(name_index);
  product.binary.push_back(codeWord(mnemoinic::RETURN, 1));
  product.binary.push_back(1);
  product.labels.push_back(function);
}

inline CompiledPackage make_package(const std::string& name,
                                    std::initializer_list<FunctionSpec> functions) {
  CompiledPackage product;
  product.name = name;
  product.info = "Package " + name;
  for (const FunctionSpec& spec : functions) add_function(product, spec);
  return product;
}

// A call of `callee` in `package_name`, with the callee's signature as compiled.
inline linktable make_link(const std::string& package_name, const FunctionSpec& callee,
                           std::int32_t package_index = 0, std::int32_t label_index = 0) {
  linktable entry;
  entry.function_name = toLower(callee.display_name);
  entry.package_name = package_name;
  entry.package_index = package_index;
  entry.label_index = label_index;
  entry.param_count = static_cast<std::int16_t>(callee.params.size());
  entry.return_type = callee.returns;
  entry.param_types = callee.params;
  entry.has_return_value = callee.returns != TYPE_UNDEFINED;
  return entry;
}

// Adds a link entry and a function "caller" that calls through it.
inline void add_call(CompiledPackage& product, const linktable& entry) {
  auto link_index = static_cast<std::int16_t>(product.extrefs.size());
  product.extrefs.push_back(entry);
  add_function(product, {"Caller" + std::to_string(link_index), {}, TYPE_STRING, 0});
  // Replace the body's LDSTR with a linked CALL: CALL 0, link, the callee's parameter count.
  product.binary.insert(product.binary.end() - 2,
                        {codeWord(mnemoinic::CALL, 3), 0, link_index, entry.param_count});
}

// Fixed compile time of the tests' package texts (read in the local time zone).
inline constexpr std::time_t kFixedClock = 1760873170;

inline std::string package_text(const CompiledPackage& product) {
  return build_package_text(product, kFixedClock).full();
}

}  // namespace package_fixtures
