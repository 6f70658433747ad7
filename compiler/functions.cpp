// Function definitions, parameter lists and the declaration pre-pass.
#include "compiler/functions.h"

#include <array>
#include <ostream>
#include <string_view>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/statements.h"
#include "compiler/word_tables.h"

using namespace compiler;

// Compiles function definitions, appending to the shared code, `locals` and `labels`. For each
// definition the per-function state is reset, ENTER is emitted, the parameter list is declared and
// loaded, the function is registered, and then the pre-pass and the statement compiler run over
// the body. Parameters take the first local indexes and later locals continue from there. The
// flags in seenDeclaredInPass2 run parallel to a function's locals, and the use-before-declaration
// check reads them by the same index.
void emitDeclaration(int index, var_types type, var_types element_type, const std::string& name,
                     bool parameter) {
  // A parameter that is not an array gets the plain two-operand DECL; arrays alone switch to DECLP
  // and carry their element type as a third operand.
  if (type != TYPE_ARRAY)
    addMnemonics(mnemoinic::DECL, 2, index, type);
  else
    addMnemonics(parameter ? mnemoinic::DECLP : mnemoinic::DECL, 3, index, TYPE_ARRAY, element_type);
  addComment("Declare variable " + name + ": " + stringFromType(type));
}

// Leaves seenDeclaredInPass2 alone: declareNextLocal appends the flag itself, and parse_function
// sets those of all its parameters at once.
void addLocal(const std::string& function_name, const std::string& name, var_types type,
             var_types element_type, int index) {
  locals.push_back(variable{name, type, static_cast<std::int16_t>(index), 0, element_type});
  localStack.emplace_back(function_name, name, index, type);
  if (locals.size() > 32767)
    reportSizeLimit("more than 32767 local variables in one function");
}

int declareNextLocal(const std::string& name, var_types type, var_types element_type, bool declared) {
  // Read before addLocal grows the vector: with three locals present the new one gets index 3.
  const int index = static_cast<int>(locals.size());
  addLocal(CurrentFunctionName, name, type, element_type, index);
  seenDeclaredInPass2.push_back(declared);
  emitDeclaration(index, type, element_type, name, false);
  return index;
}

namespace {

// One parameter; `type_word` is current and `name` the token after it.
void collectParameter(const std::string& function_name, bool macro_mode, const toc& type_word,
                      const toc& name_token, int& count, parlist_info& result) {
  if (name_token.kind == TOK_CONSTANT) {
    show_error(name_token, "'" + name_token.display_text + "' is a built-in constant and cannot be declared", kFatal);
    return;
  }
  if (name_token.kind != TOK_IDENTIFIER) {
    show_error(name_token, "Not a valid identifier in parameter list: " + name_token.text, kFatal);
    return;
  }
  var_types type = TYPE_UNDEFINED;
  var_types element_type = TYPE_UNDEFINED;
  if (!declaredType(type_word.text, false, type, element_type)) {
    show_error(type_word, "Undefined data type in parameter list: " + type_word.text, kFatal);
    return;
  }
  // The name was only peeked at until now. The early returns above leave it unread, so the loop in
  // collectParList meets it as its next token.
  const toc name = next_token();
  // A macro's parameters follow the locals already there: with four locals its first parameter
  // gets index 4, where a function's first gets 0.
  const int index = macro_mode ? static_cast<int>(locals.size()) : count;
  // Reported once, however many earlier twins the name has.
  for (const variable& local : locals)
    if (local.name == name.text) {
      show_error(name, "Macro/Function parameter '" + name.text +
                           "' conflicts with an existing local variable/parameter",
                 kFatal);
      break;
    }
  // Reached after a name conflict too, so a conflicting parameter still takes its index and its
  // place in the parameter count.
  addLocal(function_name, name.text, type, element_type, index);
  emitDeclaration(index, type, element_type, name.text, true);
  if (macro_mode)
    addMnemonics(mnemoinic::STOZL, 1, index);
  else
    addMnemonics(mnemoinic::LDPARX, 1, count);
  addComment(name.text);
  result.names.push_back(name.text);
  result.display_names.push_back(name.display_text);
  result.types.push_back(type);
  // Advances only for accepted parameters, so a rejected one leaves no gap in the indexes.
  ++count;
}

void listFunctionEnd(const std::string& name) {
  if (deblev == 0)
    return;
  std::ostream& out = listingChannel();
  out << "\n ===================== END FUNCTION " << name << " ======================== \n";
  out << "\n ===================== LOCAL VARIABLES ======================== \n";
  for (std::size_t i = 0; i < locals.size(); ++i)
    out << i << ": " << locals[i].name << "\n";
  out << "\n ===================== END LOCAL VARIABLES ======================== \n";
}

// Fatal error for a second function of the same name or function ID.
void checkDuplicateName(const toc& name) {
  if (findInLabels(name.text) >= 0)
    show_error(name, "Function already defined in this package: " + name.text, kFatal);
}

} // namespace

// Looks up the whole word first and splits off the "array" prefix only when that fails. The two
// output types are written only when the answer is true.
bool declaredType(const std::string& word, bool allow_arrayjson, var_types& type,
                  var_types& element_type) {
  if (word == "arrayjson" && !allow_arrayjson)
    return false;
  const TypeWord* plain = findTypeWord(word);
  if (plain != nullptr && plain->declares) {
    type = static_cast<var_types>(plain->type);
    element_type = TYPE_UNDEFINED;
    return true;
  }
  constexpr std::string_view kArray = "array";
  if (!word.starts_with(kArray))
    return false;
  // What follows the five letters of the prefix names the element type: "arrayjson" leaves "json".
  const TypeWord* element = findTypeWord(std::string_view(word).substr(kArray.size()));
  if (element == nullptr || !element->array_element)
    return false;
  type = TYPE_ARRAY;
  element_type = static_cast<var_types>(element->type);
  return true;
}

parlist_info collectParList(const std::string& functionName, bool macroMode) {
  parlist_info result;
  toc token = next_token();
  if (token != "(") {
    // Gives back an empty list with the cursor on the offending token, so the caller goes on as if
    // there were no parameters.
    show_error(token, "function parameters must be enclosed in parenthesis: " + token.text, kFatal);
    return result;
  }
  token = next_token();
  int count = 0;
  // The end-of-input test is needed because next_token keeps returning the end token, so an
  // unclosed list would otherwise loop forever.
  while (!(token == ")") && !isEndOfInput(token)) {
    const toc after = peek_next_token();
    switch (token.kind) {
    case TOK_IDENTIFIER:
      show_error(token, "Identifier in parameter list need type declaration: " + token.text, kFatal);
      break;
    case TOK_RESERVEDWORD:
      show_error(token, "Unexpected reserved word: " + token.text, kFatal);
      break;
    case TOK_OPERATOR:
      if (token.text != ",")
        show_error(token, "Unexpected charaacter(s) in parameter list: " + token.text, kFatal);
      break;
    case TOK_TYPEDEF:
      collectParameter(functionName, macroMode, token, after, count, result);
      break;
    default:
      break;
    }
    token = next_token();
  }
  return result;
}

void parse_function() {
  // Stack depth before the body, compared with sp at the end to find values left behind.
  const int entry_sp = sp;
  const toc name = next_token();
  // Tested before the state is reset: entries still waiting here belong to the function compiled
  // before, though the message is placed at the new function's name.
  if (!breakJmpDest.empty())
    show_error(name, "unhandled break from previous function, used outside for/case/repeat/while?",
               kFatal);
  resetForFunction();
  CurrentFunctionName = name.text;
  // Has to precede addLabel, or the function would find its own name. A duplicate is reported and
  // then compiled like any other.
  checkDuplicateName(name);

  label function;
  function.name = name.text;
  function.display_name = name.display_text;
  // Taken before ENTER is emitted, so calls enter at ENTER's own code word.
  function.entry_pc = pc;

  const int name_index = appendString(name.text);
  if (deblev != 0)
    listingChannel() << "\n ===================== START FUNCTION " << name.text << " ENTRY AT" << pc
                     << "======================== \n";
  addMnemonics(mnemoinic::ENTER, 2, name_index, kJumpPlaceholder);
  addComment(name.text);
  // ENTER's second operand, the parameter count, is unknown until the list has been read. With
  // ENTER at 100 its operands are at 101 and 102, pc is 103 and this is 102.
  const int count_operand = pc - 1;

  inPreParsing = true;
  const parlist_info parameters = collectParList(name.text, false);
  CommentAndPatch(count_operand, static_cast<int>(parameters.types.size()));
  // Parameters count as declared from the start. The assignment replaces the old flags, so it must
  // come before anything declareNextLocal appends for this function.
  seenDeclaredInPass2.assign(parameters.types.size(), true);

  function.param_count = static_cast<std::int16_t>(parameters.types.size());
  function.param_types = parameters.types;
  function.param_names = parameters.names;
  function.param_display_names = parameters.display_names;
  // Registered before the body is compiled, so a recursive call finds the function by name. The
  // record is moved from here; later messages use the name token instead.
  addLabel(std::move(function));

  // The pre-pass puts the cursor back, so parse_code reads the same body again, with its locals
  // already declared.
  preparse_code();
  parse_code("end");
  if (current_token() == "function") {
    // The next function starts here: reported where it starts, and compiled on its own.
    show_error(current_token(), "Missing end of function: " + name.text, kFatal);
    // Steps back so that the next read returns the word "function" again and the following
    // definition is not lost.
    --toc_pnt;
  } else if (!(current_token() == "end")) {
    show_error(name, "Missing end of function: " + name.text, kFatal);
  }

  addMnemonics(mnemoinic::RETURN, 0);
  addComment("END OF FUNCTION - RETURN IN CASE NOT IN CODE");
  listFunctionEnd(name.text);
  // Only a surplus is reported, and as a warning, so it does not keep the package from being
  // saved.
  if (sp > entry_sp)
    show_error(name, "Some stack content left: " + std::to_string(sp) + " orig: " +
                         std::to_string(entry_sp),
               kWarning);
}

void assertDeclaredBeforeUse(int index, const std::string& name, const toc& at) {
  // An index outside the flags, such as the -1 of a failed findLocalIdentifier, passes without a
  // message.
  if (index < 0 || static_cast<std::size_t>(index) >= seenDeclaredInPass2.size())
    return;
  // A local from the pre-pass is in `locals` before its own statement is compiled, so a lookup by
  // name finds it too early; this flag tells the two cases apart.
  if (!seenDeclaredInPass2[static_cast<std::size_t>(index)])
    show_error(at, "Variable used before its declaration: " + name, kFatal);
}
