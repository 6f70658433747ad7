// Macro definitions and macro calls.
//
// A definition declares the macro's parameters as locals of the function and keeps
// the body's tokens; nothing else is compiled there. A call stores its arguments into
// the parameters and inserts a copy of the body's tokens after the call, where the
// statement loop compiles them. Expansions inside expansions are bounded, so a macro
// that calls itself ends in an error instead of growing the token list forever.
#include "compiler/statements.h"

#include <algorithm>
#include <ostream>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/functions.h"
#include "compiler/type_stack.h"
#include "core/consolle.h"

using namespace compiler;

namespace {

// Deepest nesting of expansions (a call inside an expanded body inside ...).
constexpr int kMaxMacroExpansionDepth = 64;

const std::string& shownName(const toc& token) {
  return token.display_text.empty() ? token.text : token.display_text;
}

// Number of expansions the token at `index` lies in; forgets those already passed.
int expansionDepthAt(std::int64_t index) {
  std::erase_if(macroExpansions, [index](const MacroExpansion& e) { return e.end <= index; });
  int depth = 0;
  for (const MacroExpansion& e : macroExpansions)
    if (e.begin <= index && index < e.end)
      depth = std::max(depth, e.depth);
  return depth;
}

// Records `count` tokens inserted at `at` by a call whose name stands at `call`.
void recordExpansion(std::int64_t call, std::int64_t at, std::int64_t count, int depth) {
  for (MacroExpansion& e : macroExpansions)
    if (e.begin <= call && call < e.end)
      e.end = std::max(e.end, at) + count;
  macroExpansions.push_back(MacroExpansion{at, at + count, depth});
}

} // namespace

void macroendmacro() {
  const toc name = next_token();
  zylmacro macro;
  macro.name = name.text;
  macro.display_name = shownName(name);
  for (const zylmacro& defined : definedMacros)
    if (defined.name == macro.name) {
      show_error(name, "Macro '" + macro.display_name + "' is already defined", kFatal);
      break;
    }

  const toc open = peek_next_token();
  if (!(open == "("))
    show_error(open,
               "Macro definition '" + macro.display_name +
                   "' is missing a parameter list. Use '()' if no parameters are needed.",
               kFatal);
  parlist_info parameters = collectParList(CurrentFunctionName, true);
  macro.param_types = std::move(parameters.types);
  macro.param_names = std::move(parameters.names);
  macro.param_display_names = std::move(parameters.display_names);

  // The first body token is a placeholder: a call leaves the cursor on it.
  macro.body.push_back(open);
  toc token = next_token();
  while (!(token == "endmacro") && !(token == "end") && !isEndOfInput(token)) {
    macro.body.push_back(token);
    token = next_token();
  }
  if (!(token == "endmacro")) {
    show_error(token, "Missing 'endmacro' for macro: " + macro.display_name, kFatal);
    // Leave the function's end (or the end of input) to the function body.
    if (token == "end" && toc_pnt > 0)
      --toc_pnt;
  }
  definedMacros.push_back(std::move(macro));
}

void invokeMacro(const toc& nameToken, const zylmacro& macro) {
  const std::int64_t call = toc_pnt;
  const toc open = next_token();
  if (!(open == "("))
    show_error(open, "Expected '(' after macro name", kFatal);
  if (deblev != 0)
    listingChannel() << "Invocation of Macro: " << macro.display_name << "\n";

  const int parameter_count = static_cast<int>(macro.param_names.size());
  int i = 0;
  toc argument = peek_next_token();
  while (!(argument == ")") && !isEndOfInput(argument)) {
    doEvaluate();
    if (i >= parameter_count) {
      show_error(nameToken, "Too many parameters in macro call to '" + macro.display_name + "'", kFatal);
      return;
    }
    const std::string& parameter = macro.param_names[static_cast<std::size_t>(i)];
    const int k = findLocalIdentifier(parameter);
    if (k < 0) {
      show_error(nameToken, "Macro parameter variable not found: " + parameter, kFatal);
      return;
    }
    assertDeclaredBeforeUse(k, parameter, argument);
    addTypeConverter(poptype(), macro.param_types[static_cast<std::size_t>(i)]);
    addMnemonics(mnemoinic::STOREL, 1, k);
    addComment(parameter);
    ++i;
    const toc& separator = current_token();
    if (separator == ")")
      break;
    if (!(separator == ",")) {
      show_error(separator, "Expected ',' or ')' in macro call to '" + macro.display_name + "'", kFatal);
      return;
    }
    argument = peek_next_token();
  }
  if (i != parameter_count)
    show_error(nameToken,
               "Wrong number of arguments in macro call to '" + macro.display_name + "'. Got " +
                   std::to_string(i) + ", expected " + std::to_string(parameter_count),
               kFatal);
  if (current_token() == "(" && next_token_ref() == ")")
    next_token();
  if (!(current_token() == ")"))
    show_error(current_token(), "Expected closing ')' in macro call to '" + macro.display_name + "'",
               kFatal);
  next_token();

  const int depth = expansionDepthAt(call) + 1;
  if (depth > kMaxMacroExpansionDepth) {
    show_error(nameToken,
               "Macro expansion deeper than " + std::to_string(kMaxMacroExpansionDepth) +
                   " levels (a macro that calls itself?): " + macro.display_name,
               kFatal);
    return;
  }
  const std::int64_t at = std::min<std::int64_t>(toc_pnt, static_cast<std::int64_t>(gtoc.size()));
  gtoc.insert(gtoc.begin() + at, macro.body.begin(), macro.body.end());
  toc_count = static_cast<std::int64_t>(gtoc.size());
  toc_pnt = at;
  recordExpansion(call, at, static_cast<std::int64_t>(macro.body.size()), depth);
  consolle << "Next token after insert: " << next_token_ref().text << "\n";
}
