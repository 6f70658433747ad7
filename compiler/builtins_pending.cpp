// Placeholders for the built-in catalogue while it is being built: each word is a
// fatal "not supported yet" diagnostic, so that no package using it is ever saved.
// The call's bracketed arguments are passed over to keep one error per call.
#include "compiler/builtins.h"

#include <array>
#include <string_view>

#include "compiler/diagnostics.h"
#include "compiler/type_stack.h"

namespace {

// Moves the cursor over a bracketed argument list after the word, if there is one.
void skipArguments() {
  if (next_token_ref() != "(")
    return;
  int depth = 0;
  do {
    const toc token = next_token();
    if (token.kind == TOK_NONE)
      return;
    if (token == "(")
      ++depth;
    else if (token == ")")
      --depth;
  } while (depth > 0);
}

void notSupportedYet(const toc& word) {
  show_error(word, "Not supported yet: " + word.text, kFatal);
  skipArguments();
  pushtype(TYPE_UNDEFINED);
}

constexpr std::array<std::string_view, 7> kStructureWords = {
    "container_getdata", "container_getfilename", "getcontainer", "sizeof",
    "list_keys",         "findelement",           "has_xmlattributes",
};

} // namespace


bool isStructureBuiltin(const toc& word) {
  if (word.text == "xmlattributes")
    return word.kind == TOK_RESERVEDWORD || word.kind == TOK_STDFUNCTION;
  if (word.kind != TOK_STDFUNCTION)
    return false;
  for (std::string_view structure_word : kStructureWords)
    if (word.text == structure_word)
      return true;
  return false;
}

void iStructureBuiltin(const toc& word) { notSupportedYet(word); }
