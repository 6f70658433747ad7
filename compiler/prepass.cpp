// The declaration pre-pass and the use-before-declaration check.
#include "compiler/functions.h"

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"

using namespace compiler;

namespace {

// Goes through a function body ahead of its compilation and declares the locals and the return
// type it finds there. preparse_code walks the tokens and hands each type word that opens a
// declaration to declarationInPrepass, which takes the names behind it one at a time. They share
// one global cursor, so a helper must leave it on the token its caller reads next. At the end the
// cursor goes back to where it started, and the same tokens can be read again.
bool isMacroWord(const toc& token) {
  return token.kind == TOK_RESERVEDWORD && token.text == "macro";
}

// With the cursor on the word macro: moves onto the ")" that closes the macro's
// parameter list. A header without ")" is reported and ends at the end of input.
void skipMacroHeader() {
  const toc macro_word = current_token();
  while (!(next_token_ref() == ")") && !isEndOfInput(next_token_ref()))
    next_token();
  if (isEndOfInput(next_token_ref())) {
    show_error(macro_word, "Macro header without closing ')'", kFatal);
    return;
  }
  next_token();
}

// Reached when a declaration names the function itself. A different earlier type gives only a
// warning, and the new type wins. The two steps at the end go onto the name and then onto its
// separator, which is where declareLocal leaves the cursor too.
void declareReturnType(const toc& type_word, const toc& name, var_types type) {
  label& function = labels.back();
  if (function.return_type != TYPE_UNDEFINED && function.return_type != type)
    show_error(type_word, "Redefining return type of " + name.text + " From " +
                              stringFromType(function.return_type) + " to " + stringFromType(type),
               kWarning);
  function.return_type = type;
  function.has_return_value = true;
  next_token();
  next_token();
}

void declareLocal(var_types type, var_types element_type) {
  const toc name = next_token();
  const int index = declareNextLocal(name.text, type, element_type, false);
  // The initializer is only stepped over here. The separator behind it must become the current
  // token, because declarationInPrepass reads it next.
  if (next_token_ref() == "=")
    skip_initializer_expression_until_list_sep_();
  addMnemonics(mnemoinic::STOZL, 1, index);
  addComment(name.text);
  next_token();
}

// One declaration statement: `type_word` is current. Returns with the cursor on the
// token that ended it.
void declarationInPrepass(const toc& type_word) {
  while (true) {
    const toc name = peek_next_token();
    if (skipConstantDeclaration(name, true))
      return;
    if (findLocalIdentifier(name.text) >= 0)
      show_error(name, "Identifier allready declared: " + name.text, kFatal);
    if (name.kind != TOK_IDENTIFIER) {
      show_error(name, "Not a valid variable declaration: " + name.text, kFatal);
      next_token();
      return;
    }
    var_types type = TYPE_UNDEFINED;
    var_types element_type = TYPE_UNDEFINED;
    const bool known_type = declaredType(type_word.text, true, type, element_type);
    if (!known_type)
      show_error(type_word, "Undefined data type in local declaration: " + type_word.text, kFatal);
    if (!labels.empty() && name.text == labels.back().name)
      declareReturnType(type_word, name, type);
    else
      declareLocal(type, element_type);
    const toc& separator = current_token();
    // Inside parentheses a comma ends the declaration. Outside them, as in int a, b; it brings
    // another name of the same type.
    if (separator.kind == TOK_EOSTM || (separator == "," && parenthesisLevel > 0))
      return;
    if (!(separator == ",")) {
      show_error(separator, "Invalid termination of declaration: " + separator.text, kFatal);
      return;
    }
    // The unknown type has been reported once; going on would report it again for the next name.
    if (!known_type)
      return;
  }
}

} // namespace

bool skipConstantDeclaration(const toc& name, bool report) {
  if (name.kind != TOK_CONSTANT)
    return false;
  if (report)
    show_error(name, "'" + name.display_text + "' is a built-in constant and cannot be declared", kFatal);
  // Stops on the end of the statement or one token before the end of input. With report false the
  // skipping is the same, but silent.
  while (current_token().kind != TOK_EOSTM && !isEndOfInput(current_token()) && !isEndOfInput(next_token_ref()))
    next_token();
  return true;
}

void preparse_code() {
  const std::int64_t start = toc_pnt;
  inPreParsing = true;
  toc current = next_token();
  parenthesisLevel = 0;
  loopLevel = 0;
  while (!valid_endcode(current, "end") && !isEndOfInput(current) && !isFunctionBoundary(current)) {
    // Looks one token ahead, so that a type word in front of macro is not taken for a declaration
    // and the header's parameters do not become locals.
    if (isMacroWord(next_token_ref())) {
      next_token();
      skipMacroHeader();
      current = next_token();
      continue;
    }
    if (isMacroWord(current)) {
      skipMacroHeader();
      current = next_token();
      continue;
    }
    if (current.kind != TOK_TYPEDEF || next_token_ref() == "(") {
      current = next_token();
      continue;
    }
    declarationInPrepass(current);
    current = current_token();
  }
  inPreParsing = false;
  toc_pnt = start;
}

// Expects "=" as the next token and stops while the last token of the initializer is current. In
// int a = f(1, 2), b; the first comma is passed because parentheses is 1 there, and the comma
// before b ends the walk.
void skip_initializer_expression_until_list_sep_() {
  next_token();
  int parentheses = 0;
  int braces = 0;
  int brackets = 0;
  while (true) {
    const toc& after = next_token_ref();
    if (isEndOfInput(after) || after == "end")
      return;
    if (parentheses == 0 && braces == 0 && brackets == 0 &&
        ((after == "," && parenthesisLevel == 0) || after.kind == TOK_EOSTM || after == ")"))
      return;
    const toc moved = next_token();
    if (moved == "(")
      ++parentheses;
    else if (moved == "{")
      ++braces;
    else if (moved == "[")
      ++brackets;
    else if (moved == ")" && parentheses > 0)
      --parentheses;
    else if (moved == "}" && braces > 0)
      --braces;
    else if (moved == "]" && brackets > 0)
      --brackets;
  }
}
