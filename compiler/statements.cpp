// The statement dispatcher.
#include "compiler/statements.h"

#include <array>
#include <ostream>
#include <string_view>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/spreadsheet_statements.h"
#include "core/consolle.h"
#include "core/excel_functions.h"

using namespace compiler;

namespace {

// Reserved words that start a statement.
constexpr std::array<std::string_view, 20> kReservedStatements = {
    "for",        "break",      "if",         "case",          "while",  "repeat",
    "macro",      "try",        "tryagain",   "set_markdown_css_path",
    "set_markdown_html_root",   "set_locale", "clear",         "sort_array",
    "xmlattributes",            "return",     "throw",         "print",  "print_debugg",
    "functionid",
};

// The comparison is exact; keywords match however they were written because the tokenizer
// lower-cases identifiers.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view word) {
  for (std::string_view candidate : words)
    if (candidate == word)
      return true;
  return false;
}

// A spreadsheet operation that leaves no value.
bool isSpreadsheetStatement(std::string_view word) {
  // The lookup is null for a word that is no spreadsheet operation, and operations that yield a
  // value are turned down as well.
  const ExcelOperation* operation = findExcelOperation(word);
  return operation != nullptr && !operation->isFunction();
}

// Reserved words that open a construct or are compiled by the dispatcher itself.
struct ConstructStatement {
  std::string_view word;
  void (*compile)(const toc& word);
};

void tryStatement(const toc& word) {
  // The error does not end the compilation: the nested construct is still compiled, which moves
  // the cursor to its endtry.
  if (trycatchlevel != 0)
    show_error(word, "Nested TRY/CATCH/END CATCH NOT ALLOWED", kFatal);
  tryendtry();
}

// Every word here must also stand in kReservedStatements, because that list is checked before this
// table is searched. The lambdas drop the word for compilers that take no argument.
constexpr std::array<ConstructStatement, 9> kConstructStatements = {{
    {"if", [](const toc&) { ifthenelseendif(); }},
    {"while", [](const toc&) { whiledo(); }},
    {"repeat", [](const toc&) { repeatuntil(); }},
    {"for", [](const toc&) { forendfor(); }},
    {"case", [](const toc&) { casedefaultendcase(); }},
    {"break", compileBreak},
    {"try", tryStatement},
    {"tryagain", compileTryAgain},
    {"macro", [](const toc&) { macroendmacro(); }},
}};

void reservedWordStatement(const toc& word, const std::string& endWord) {
  // Only a body that ends with "end" may define macros; a TRY body, whose end word is "catch", is
  // refused. Just the word macro is passed over, so the loop goes on with the token after it.
  if (word.text == "macro" && endWord != "end") {
    show_error(word,
               "Macro definitions must appear at the top level of a function, not inside a "
               "conditional or loop structure. Found: '" +
                   next_token_ref().text + "'",
               kFatal);
    return;
  }
  if (!contains(kReservedStatements, word.text)) {
    show_error(word, "This command is not allowed here " + word.text + ", expected: " + endWord,
               kFatal);
    return;
  }
  for (const ConstructStatement& construct : kConstructStatements) {
    if (construct.word == word.text) {
      construct.compile(word);
      return;
    }
  }
  // Listed words without a table entry end up here, such as return, print and clear.
  compileSimpleStatement(word);
}

void builtinStatement(const toc& word) {
  if (compileSimpleStatement(word))
    return;
  // A value-returning operation must not get through as a statement, since nothing would take its
  // value off the stack.
  if (isSpreadsheetStatement(word.text) && compileSpreadsheetStatement(word))
    return;
  show_error(word, "Functions must be used in assignements: " + word.text, kFatal);
}

// Identifier statement: call, macro call, assignment or increment.
void identifierStatement(const toc& name) {
  arr_ref mode = kWholeVariable;
  if (next_token_ref() == "[") {
    next_token();
    if (next_token_ref() == "]") {
      next_token();
      mode = kAppendPending;
    } else {
      doEvaluate();
      // Written with == because both comparisons are false for quoted text: with !=, a literal "]"
      // would pass as the closing bracket.
      if (!(current_token() == "]"))
        show_error(current_token(), "Invalid termination of array index calculation", kFatal);
      mode = kElement;
    }
  }
  // Peeking keeps the cursor on the name or its "]", where compileAssignment expects it.
  const toc after = peek_next_token();
  if (after == "=")
    return compileAssignment(name, mode);
  if (after == "++" || after == "--" || after == "+=" || after == "-=")
    return compileIncrement(name);
  if (after == "(") {
    // Functions are searched first, so a function hides a macro of the same name. A name that is
    // neither falls through to the error below.
    if (const int function = findInLabels(name.text); function >= 0) {
      const label callee = labels[static_cast<std::size_t>(function)];
      return iCallFunction(name, callee, false);
    }
    for (const zylmacro& macro : definedMacros)
      if (macro.name == name.text)
        return invokeMacro(name, macro);
  }
  show_error(after, "Not a valid expression \xE2\x80\x93 expected '=' or macro/function call: " + after.text,
             kFatal);
}

void dispatchStatement(const toc& current, const std::string& endWord) {
  // A statement's closing ";" arrives here as an empty statement of its own: "x = 1;" is
  // dispatched twice, first for x, then for the ";".
  switch (current.kind) {
  case TOK_IDENTIFIER:
    return identifierStatement(current);
  case TOK_FILEMAKER:
    return compileFileMakerAssignment();
  case TOK_EOSTM:
    return;
  case TOK_RESERVEDWORD:
    return reservedWordStatement(current, endWord);
  case TOK_STDFUNCTION:
    return builtinStatement(current);
  case TOK_TYPEDEF:
    return compileDeclaration();
  default:
    show_error(current, "Unexpected token: " + current.text, kFatal);
  }
}

} // namespace

void parse_code(const std::string& endWord) {
  NestingGuard nesting(current_token());
  const int entry_level = sp;
  if (deblev > 1)
    listingChannel() << "\n --------------- ENTER PARCE CODE -------- " << endWord << " -------- \n";
  // A copy, so the statement's first token stays intact while its compiler moves the cursor.
  toc current = next_token();
  // A block never runs past its function's end or the next function: left open, it
  // ends there and its statement reports it.
  while (!valid_endcode(current, endWord) && !isEndOfInput(current) && !isFunctionBoundary(current)) {
    // endtry in a TRY body: the catch is missing; the body ends here.
    if (current == "endtry" && endWord == "catch") {
      show_error(current, "Missing CATCH inside TRY/ENDTRY block", kFatal);
      // Leaves endtry current for the caller.
      break;
    }
    if (current.kind == TOK_TYPEDEF && trycatchlevel != 0) {
      const toc after = peek_next_token();
      show_error(after, "Declarations inside TRY/CATCH/ENDTRY not allowed: " + after.text, kFatal);
    }
    dispatchStatement(current, endWord);
    // The level is compared with that at the body's entry, so an imbalance is reported again after
    // each later statement until the level returns.
    if (sp != entry_level)
      consolle << "\nLast statement left something on the stack: " << entry_level << ":" << sp
               << "\n";
    // A block left open inside the statement stopped at a boundary, which stays current.
    current = isFunctionBoundary(current_token()) ? current_token() : next_token();
  }
  // The token that stopped the loop is still current, and callers must test it to tell an end word
  // from a boundary or the end of input.
  if (deblev > 1)
    listingChannel() << "\n --------------- EXIT PARCE CODE -------- " << endWord << " -------- \n";
}
