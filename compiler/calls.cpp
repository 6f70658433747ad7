// Calls of package functions: the package's own and those of used packages.
#include "compiler/expressions.h"

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/type_stack.h"
#include "packages/package_state.h"

using namespace compiler;

namespace {

// Most arguments a call list takes before it ends.
constexpr int kMaxArguments = 101;

// What a call needs to know of its callee, from a label or a link entry.
struct Callee {
  int param_count;
  int return_type;
  bool has_return_value;
};

// Moves the cursor onto the ")" that closes the argument list it is in.
void skipRestOfList() {
  int depth = 0;
  while (true) {
    const toc token = next_token();
    if (token.kind == TOK_NONE)
      return;
    if (token == "(")
      ++depth;
    else if (token == ")" && depth-- == 0)
      return;
  }
}

// Reports an argument whose type the parameter does not take (value_types.h,
// parameter_takes): at the argument's first token, naming the function, the parameter
// and both types. A call with more arguments than parameters is left to the count check.
void checkArgumentType(const toc& name, const label& callee, int index, const toc& argument_at) {
  if (sp < 0 || index >= static_cast<int>(callee.param_types.size()))
    return;
  const auto parameter = static_cast<std::size_t>(index);
  const int declared = callee.param_types[parameter];
  const int passed = typestack[sp];
  if (parameter_takes(declared, passed))
    return;
  const std::string parameter_name = parameter < callee.param_display_names.size()
                                         ? callee.param_display_names[parameter]
                                         : std::to_string(index + 1);
  show_error(argument_at, "'" + name.text + "' parameter '" + parameter_name + "' is " +
                              stringFromType(declared) + ", the argument is " +
                              stringFromType(passed) + ", which does not convert to it",
             kFatal);
}

// Compiles the argument list, each argument checked against its parameter in `callee`;
// returns the argument count. `count_at` becomes the token that count errors point to.
int compileArguments(const toc& name, const label& callee, toc& count_at) {
  count_at = name;
  if (next_token_ref().text == "(")
    count_at = next_token();
  if (next_token_ref() == ")") {
    next_token();
    return 0;
  }
  int count = 0;
  while (true) {
    const toc argument_at = next_token_ref();
    const int level = sp;
    doEvaluate();
    if (sp == level + 1)
      checkArgumentType(name, callee, count, argument_at);
    ++count;
    const toc& current = current_token();
    if (current == ")")
      break;
    if (current.text != ",") {
      show_error(current, "'" + current.text + "' Wrong termination of calculation in parameter list",
                 kFatal);
      break;
    }
    if (count == kMaxArguments) {
      show_error(current, "'" + name.text + "' Too many parameters, more than " +
                              std::to_string(kMaxArguments),
                 kFatal);
      skipRestOfList();
      break;
    }
  }
  return count;
}

void finishCall(const toc& name, const Callee& callee, int count, bool in_calculation) {
  for (int i = 0; i < count; ++i)
    poptype();
  if (callee.has_return_value && in_calculation) {
    pushtype(callee.return_type);
    if (callee.return_type == TYPE_UNDEFINED)
      show_error(name, "Call to " + name.text +
                           ", but it has no return type referenced, should be predeclared using "
                           "<type> function name in that function, alternatively the return "
                           "statement makes the return type get value from return expression - "
                           "probably missing return statement or return without value",
                 kFatal);
    return;
  }
  if (callee.has_return_value) {
    addMnemonics(mnemoinic::POP, 1, 1);
    return;
  }
  if (in_calculation)
    show_error(name, "Call to " + name.text +
                         ", but this function does not return any value - it can only be called "
                         "as a procedure, not in a calculation...",
               kFatal);
}

void checkCount(const toc& name, int count, int expected, const toc& count_at) {
  if (count != expected)
    show_error(count_at, "'" + name.text + "' Wrong number of parameters, is " +
                             std::to_string(count) + ", should be: " + std::to_string(expected),
               kFatal);
}

// First installed package of that exact name, or -1.
int findInstalledPackage(const std::string& package_name) {
  for (std::size_t i = 0; i < pack.size(); ++i)
    if (pack[i].name == package_name)
      return static_cast<int>(i);
  return -1;
}

int findFunctionIn(const package& installed, const std::string& function_name) {
  for (std::size_t i = 0; i < installed.labels.size(); ++i)
    if (installed.labels[i].name == function_name)
      return static_cast<int>(i);
  return -1;
}

// The link entry of a called name (one per name, whatever the package), made on first use.
int linkEntryFor(const std::string& function_name, const package& installed, int package_index,
                 int label_index) {
  for (std::size_t i = 0; i < extrefs.size(); ++i)
    if (extrefs[i].function_name == function_name)
      return static_cast<int>(i);
  const label& function = installed.labels[static_cast<std::size_t>(label_index)];
  extrefs.push_back(linktable{function_name, installed.name, label_index, package_index,
                              function.param_count, function.return_type, function.param_types,
                              function.has_return_value});
  return static_cast<int>(extrefs.size()) - 1;
}

// The callee of a link entry as its package declares it (the entry was made from it);
// a label without parameters when the entry no longer points at one.
const label& linkedCallee(const linktable& link) {
  static const label kUnknown;
  if (link.package_index < 0 || static_cast<std::size_t>(link.package_index) >= pack.size())
    return kUnknown;
  const package& installed = pack[static_cast<std::size_t>(link.package_index)];
  if (link.label_index < 0 || static_cast<std::size_t>(link.label_index) >= installed.labels.size())
    return kUnknown;
  return installed.labels[static_cast<std::size_t>(link.label_index)];
}

} // namespace

void iCallFunction(const toc& name, const label& function, bool in_calculation) {
  toc count_at;
  const int count = compileArguments(name, function, count_at);
  checkCount(name, count, function.param_count, count_at);
  addMnemonics(mnemoinic::CALL, 2, function.entry_pc, count);
  addComment("CALL " + name.text + " (" + std::to_string(count) + " parameters)");
  finishCall(name, {function.param_count, function.return_type, function.has_return_value}, count,
             in_calculation);
}

void iCallFunction(const toc& name, int link_index, bool in_calculation) {
  toc count_at;
  const linktable& link = extrefs[static_cast<std::size_t>(link_index)];
  const int count = compileArguments(name, linkedCallee(link), count_at);
  checkCount(name, count, link.param_count, count_at);
  addMnemonics(mnemoinic::CALL, 3, 0, link_index, count);
  addComment("CALL-Ext " + name.text + " (" + std::to_string(count) +
             " parameters) - In package: " + link.package_name);
  finishCall(name, {link.param_count, link.return_type, link.has_return_value}, count,
             in_calculation);
}

bool FindAndDoExtCallFunction(const toc& name, bool in_calculation) {
  for (const std::string& used : usePackages) {
    const int package_index = findInstalledPackage(used);
    if (package_index < 0)
      continue;
    const package& installed = pack[static_cast<std::size_t>(package_index)];
    const int label_index = findFunctionIn(installed, name.text);
    if (label_index < 0)
      continue;
    iCallFunction(name, linkEntryFor(name.text, installed, package_index, label_index),
                  in_calculation);
    return true;
  }
  return false;
}
