// Function definitions, parameter lists, the declaration pre-pass and the
// use-before-declaration check.
//
// parse_function compiles one definition: ENTER, the parameter code, the pre-pass's
// DECL/STOZL for every local, the body through parse_code and RETURN. The pre-pass
// scans a body once, declares its locals and return-type declarations, and sets the
// cursor back. Errors are diagnostics; over the compiler's process-wide state.
#pragma once

#include <string>
#include <vector>

#include "compiler/token.h"
#include "core/value_types.h"

// Parameter list of a function or macro: three parallel lists.
struct parlist_info {
  std::vector<std::string> names;         // lower case
  std::vector<std::string> display_names; // as written
  std::vector<var_types> types;
};

// Cursor on the word function; returns with the cursor on the closing end (or the
// end of input, reported as a missing end).
void parse_function();

// Cursor on the token before "("; returns with the cursor on ")". Function mode
// loads each parameter from the call (LDPARX); macro mode declares it after the
// existing locals and zeroes it (STOZL).
parlist_info collectParList(const std::string& functionName, bool macroMode);

// The declaration pre-pass; cursor on the ")" of the parameter list, and back there.
void preparse_code();

// Passes over an initializer: cursor on the declared name, the next token "=";
// returns with the cursor on the initializer's last token.
void skip_initializer_expression_until_list_sep_();

// A declaration of a name that is a built-in constant (e, pi, true, last_error ...):
// when `report`, one fatal "'e' is a built-in constant and cannot be declared"; then the
// cursor is moved onto the ";" that ends the statement (or the end of input), so the
// rest of the declaration makes no further messages. False for any other name.
bool skipConstantDeclaration(const toc& name, bool report);

// Fatal "Variable used before its declaration: " + name when the local's declaration
// statement has not been compiled yet; other indexes are passed over.
void assertDeclaredBeforeUse(int index, const std::string& name, const toc& at);

// Appends a local (or parameter) to `locals` and its debug line to `localStack`.
void addLocal(const std::string& function_name, const std::string& name, var_types type,
              var_types element_type, int index);

// Declares the next local of the current function: appended at index locals.size(),
// marked in seenDeclaredInPass2 as `declared` (its declaration statement compiled
// already), and its DECL emitted. Answers the index.
int declareNextLocal(const std::string& name, var_types type, var_types element_type, bool declared);

// DECL of a variable (DECLP for an array parameter), with its listing comment.
void emitDeclaration(int index, var_types type, var_types element_type, const std::string& name,
                     bool parameter);

// Type of a local or parameter type word and its element type; false for type
// words that cannot declare one (arrays of xml, "void", ...). `allow_arrayjson`
// accepts "arrayjson" (locals only).
bool declaredType(const std::string& word, bool allow_arrayjson, var_types& type,
                  var_types& element_type);
