// The statement dispatcher and the statement compilers it hands statements to.
//
// parse_code compiles one body up to its end word; each statement compiler is
// entered with the statement's first token current and leaves the cursor on the
// last token it used. Errors are diagnostics; the loop never stops on them.
#pragma once

#include <string>

#include "compiler/token.h"

// Compiles statements until the end word (left current) or the end of input.
void parse_code(const std::string& endWord);

// --- declarations, assignments and increments -----------------------------------

// Element reference of an assignment target, the store's mode operand.
enum arr_ref : int {
  kWholeVariable = 0, // name = value
  kAppendPending = 1, // "[]" read, mode decided by the right side
  kElement = 2,       // name[index] = value
  kAppend = 4,        // name[] = value
  kAppendList = 6,    // name[] = { ... }
};

// A local declaration statement; the type word is current.
void compileDeclaration();
// An assignment; the cursor is on the name or on the "]" of its element reference.
void compileAssignment(const toc& name, arr_ref mode);
// An assignment to a FileMaker field or variable; the FileMaker token is current.
void compileFileMakerAssignment();
// "++", "--", "+=" or "-=" after a name; the cursor is on the name.
void compileIncrement(const toc& name);

// Stores an assignment whose right side is compiled (see the statement compiler).
void handleVariableAssignment(int index, int type, int elementType, arr_ref mode,
                              const std::string& name, int storeOp, int elementStoreOp,
                              int valueType, int valueCount, const toc& at);

// --- control structures ---------------------------------------------------------
// Each is entered with its opening word current and leaves the cursor on its end word
// (repeat: on the last token of the until condition).

void ifthenelseendif();
void whiledo();
void repeatuntil();
void forendfor();
void casedefaultendcase();
// "break": a jump to the end of the innermost loop or case, resolved by that statement.
void compileBreak(const toc& word);

// --- TRY/CATCH -------------------------------------------------------------------

// try body catch body endtry; the word try is current, the cursor ends on endtry.
void tryendtry();
// "tryagain" or "tryagain (count)"; the word is current.
void compileTryAgain(const toc& word);

// --- macros ----------------------------------------------------------------------

namespace compiler {
struct zylmacro;
}
// A macro definition; the word macro is current, the cursor ends on endmacro.
void macroendmacro();
// A macro call: stores the arguments into the parameters and inserts the body's
// tokens after the call. The name is current; the cursor ends on the first inserted
// token (a placeholder the dispatcher passes over).
void invokeMacro(const toc& nameToken, const compiler::zylmacro& macro);

// --- simple statements -------------------------------------------------------------

// A reserved-word or built-in statement compiled in a few steps (return, print,
// clear, write, ...); false when `word` is none of them. The word is current.
bool compileSimpleStatement(const toc& word);
