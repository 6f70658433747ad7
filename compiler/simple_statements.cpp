// Statements compiled in a few steps from their first word: the option setters,
// clear, sort_array, xmlattributes, return, throw, print, print_debugg, functionid,
// and the file, database and container statements.
//
// A statement that names a variable carries it in one operand word: a local as its
// index, a global as the bitwise complement of its index (-1 is global 0).
#include "compiler/statements.h"

#include <array>
#include <string_view>
#include <vector>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/functions.h"
#include "compiler/type_stack.h"

using namespace compiler;

namespace {

// A variable named in a statement: found, its operand word and its type.
struct NamedVariable {
  // The default operand 0 is also the operand word of local 0, so only this flag tells a failed
  // search from that variable.
  bool found = false;
  int operand = 0;
  int type = TYPE_UNDEFINED;
};

// Locals are searched first, so a local hides a global of the same name. Only locals go through
// the use-before-declaration check. A global with index 2 gets the operand ~2, which is -3.
NamedVariable findVariable(const toc& name) {
  if (const int local = findLocalIdentifier(name.text); local >= 0) {
    assertDeclaredBeforeUse(local, name.text, name);
    return {true, local, locals[static_cast<std::size_t>(local)].type};
  }
  if (const int global = findGlobalIdentifier(name.text); global >= 0)
    return {true, ~global, globals[static_cast<std::size_t>(global)].type};
  return {};
}

bool isNumber(int type) { return type == TYPE_INT || type == TYPE_LONG || type == TYPE_DOUBLE; }

// Compiles one expression starting after the cursor; returns its type (popped), or
// TYPE_UNDEFINED when the input ended first.
int expressionType() {
  // The type stack's height is kept because an expression may leave nothing behind. Popping
  // without the comparison would then take a type that belongs to an enclosing expression.
  const int level = sp;
  doEvaluate();
  return sp > level ? poptype() : TYPE_UNDEFINED;
}

// --- option setters -------------------------------------------------------------

void setOption(int option, const char* comment) {
  // The value is compiled first, so it is on the run-time stack when SETOPTION executes. Its type
  // is dropped unchecked; the operand selects the option.
  expressionType();
  addMnemonics(mnemoinic::SETOPTION, 1, option);
  addComment(comment);
}

void setMarkdownCssPath(const toc&) { setOption(0, "Set Markdown CSS Path"); }
void setMarkdownHtmlRoot(const toc&) { setOption(1, "Set Markdown HTML Path"); }
void setLocale(const toc&) { setOption(2, "Set Locale"); }

// --- variables --------------------------------------------------------------------

void clearStatement(const toc&) {
  // Takes exactly three tokens, whether or not the parentheses are right. A wrong one is reported
  // and the name is still looked up, so one pass can report several errors.
  const toc open = next_token();
  if (!(open == "("))
    show_error(open, "Clear statement should have parameter enclosed in parenthesis", kFatal);
  const toc name = next_token();
  const toc close = next_token();
  if (!(close == ")"))
    show_error(close, "Clear invalid char terminating, should be ')'", kFatal);
  const NamedVariable v = findVariable(name);
  if (!v.found) {
    show_error(name, "Identifier not declared", kFatal);
    return;
  }
  addMnemonics(mnemoinic::CLEARVARIABLE, 1, v.operand);
}

// Turns {0, -1} into [0,-1], and an empty list into [].
std::string jsonIntegerArray(const std::vector<int>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0)
      text += ',';
    text += std::to_string(values[i]);
  }
  return text + "]";
}

// Collects the arrays and their directions into one JSON parameter string. For sort_array(<a, >b),
// with a as local 0 and b as global 0, the text is {"sortColumns":[0,-1],"sortDirections":[1,-1]}.
void sortArrayStatement(const toc& word) {
  const toc open = next_token();
  if (!(open == "("))
    show_error(open, "sort_array statement should have parameter enclosed in parenthesis", kFatal);
  std::vector<int> columns;
  std::vector<int> directions;
  bool direction_given = false;
  while (true) {
    int direction = 0;
    toc token = next_token();
    if (token == "<" || token == ">") {
      direction = token == "<" ? 1 : -1;
      direction_given = true;
      token = next_token();
    }
    // A ")" at this place closes an empty list or follows a trailing comma. Testing for the end of
    // input keeps an unclosed list from looping forever.
    if (token == ")" || isEndOfInput(token))
      break;
    if (token.kind == TOK_IDENTIFIER) {
      const NamedVariable v = findVariable(token);
      if (!v.found) {
        show_error(token, "Identifier not declared", kFatal);
      } else if (v.type != TYPE_ARRAY) {
        show_error(token, "identifier must be of array type", kFatal);
      } else {
        // Both lists grow together and only for an accepted array, so entry i of one belongs to
        // entry i of the other.
        columns.push_back(v.operand);
        directions.push_back(direction);
      }
    } else {
      show_error(token, "Unrecognized token, should be 'an array type identifier'", kFatal);
    }
    const toc separator = next_token();
    if (separator == ")" || isEndOfInput(separator))
      break;
    if (!(separator == ","))
      show_error(separator, "a comma must be used as parameter separators", kFatal);
  }
  if (columns.empty()) {
    show_error(word, "At least one array must be specified in sort_array !", kFatal);
    return;
  }
  // Without any "<" or ">" the first array is given direction 1 and the others keep 0, so
  // sort_array(a, b) yields the directions [1,0].
  if (!direction_given)
    directions.front() = 1;
  const std::string parameters = "{\"sortColumns\":" + jsonIntegerArray(columns) +
                                 ",\"sortDirections\":" + jsonIntegerArray(directions) + "}";
  // The index of the parameter string is used twice, as the operand of LDSTR and again as that of
  // SORTARRAYS.
  const int index = findOrAddStrings(parameters);
  addMnemonics(mnemoinic::LDSTR, 1, index);
  addComment("array sort parlist: " + parameters);
  addMnemonics(mnemoinic::SORTARRAYS, 1, index);
  addComment("Sort the arrays");
}

void xmlAttributesStatement(const toc&) {
  const toc open = next_token();
  if (!(open == "("))
    show_error(open, "XMLattributes statement should have parameters enclosed in parenthesis", kFatal);
  const toc name = next_token();
  const NamedVariable v = findVariable(name);
  if (!v.found)
    show_error(name, "Identifier not declared", kFatal);
  if (v.type != TYPE_XML && v.type != TYPE_XMLREF)
    show_error(name, "First parameter should be an XML variable", kFatal);
  const int level = sp;
  // Counts the expressions that are compiled below: 1 for the attributes alone, 2 when a path in
  // brackets comes before them. It becomes the second operand of SETXMLATTR.
  int values = 1;
  if (next_token_ref() == "[") {
    values = 2;
    doEvaluate();
  } else if (next_token_ref() == ",") {
    next_token(); // the separator of the form without a path
  }
  doEvaluate();
  // One or two expressions may have left types behind. Removing everything above the starting
  // height restores the type stack for the next statement.
  while (sp > level)
    poptype();
  addMnemonics(mnemoinic::SETXMLATTR, 2, v.operand, values);
  addComment("Set XML attributes");
}

// --- functions --------------------------------------------------------------------

// A return or break out of a TRY statement ends it first.
void leaveTryStatements() {
  // Emits one ENDTRY per open level, so a return two levels deep gets two. trycatchlevel itself
  // stays unchanged, because the source text after the return is still inside those TRY
  // statements.
  for (int level = trycatchlevel; level > 0; --level) {
    addMnemonics(mnemoinic::ENDTRY, 0);
    addComment("Leave the TRY statement");
  }
}

void returnStatement(const toc& word) {
  // Drops the counts of the enclosing for loops, for example POP 2 inside two nested loops. This
  // has to come before the return value is compiled, or the POP would remove that value instead.
  if (forLoopLevel != 0) {
    addMnemonics(mnemoinic::POP, 1, forLoopLevel);
    addComment("POP The loop step counts");
  }
  if (labels.empty())
    return;
  label& function = labels.back();
  if (next_token_ref().kind == TOK_EOSTM) {
    const toc semicolon = next_token();
    leaveTryStatements();
    addMnemonics(mnemoinic::RETURN, 1, 0);
    // A bare return in a function that already has a return type is a fatal error, whereas a
    // return value of a different type gives only a warning further down.
    if (function.return_type != TYPE_UNDEFINED)
      show_error(semicolon,
                 "This function has previously defined return type of " +
                     stringFromType(function.return_type),
                 kFatal);
    function.has_return_value = false;
    return;
  }
  const int type = expressionType();
  // The ENDTRY instructions follow the expression, so the return value is still computed inside
  // the TRY statement.
  leaveTryStatements();
  addMnemonics(mnemoinic::RETURN, 1, 1);
  if (function.return_type != TYPE_UNDEFINED && function.return_type != type)
    show_error(word,
               "Redefining return type of " + function.name + " From " +
                   stringFromType(function.return_type) + " to " + stringFromType(type),
               kWarning);
  // The latest return decides. After an int return, a string return gives the warning and leaves
  // string as the function's type.
  function.return_type = static_cast<var_types>(type);
  function.has_return_value = true;
}

void throwStatement(const toc&) {
  // The popped type is not looked at, so this statement sets no limit on what may be thrown. print
  // treats its value the same way.
  expressionType();
  addMnemonics(mnemoinic::THROW, 0);
  addComment("Raise an exception");
}

void printStatement(const toc&) {
  expressionType();
  addMnemonics(mnemoinic::PRINT, 0);
  addComment("Print to consolle or debug var....");
}

void printDebugStatement(const toc&) { addMnemonics(mnemoinic::PRINT_DEBUGG, 0); }

// The leading decimal digits of a number's text; false when there are none or the
// value leaves the range of function ids.
bool leadingInteger(const std::string& text, int& value) {
  constexpr int kLimit = 1000000;
  value = 0;
  std::size_t i = 0;
  // The limit is applied after every digit, so value * 10 + 9 stays near ten million and cannot
  // overflow an int. The text 12.5 gives 12; 99999999 gives 1000000 and still returns true, so the
  // caller has to test the range itself.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(kLimit, value * 10 + (text[i] - '0'));
  return i != 0;
}

void functionIdStatement(const toc& word) {
  const toc number = next_token();
  int id = 0;
  // The upper bound is the largest std::int16_t, so the cast below loses nothing. Outside a
  // function a valid number is accepted and has no effect.
  if (number.kind == TOK_NUMBER && leadingInteger(number.text, id) && id >= 100 && id <= 32767) {
    if (!labels.empty())
      labels.back().function_id = static_cast<std::int16_t>(id);
    return;
  }
  show_error(word, "FunctionID must be a unique number between 100 and 32767", kFatal);
}

// --- files, databases and containers ---------------------------------------------

void writeStatement(const toc&) {
  const toc open = next_token();
  if (!isNumber(expressionType()))
    show_error(open, "First argument to write did not evaluate to a number", kFatal);
  // An expression leaves the cursor on the token that ended it, so the separator is read with
  // current_token, not next_token.
  const toc separator = current_token();
  if (separator.kind == TOK_OPERATOR && separator == ",") {
    if (expressionType() != TYPE_STRING)
      show_error(separator, "Second argument to write did not evaluate to a string", kFatal);
    if (!(current_token() == ")"))
      show_error(current_token(), "Missing end-parenthesis", kFatal);
  } else {
    show_error(separator, "write statement needs 2 parameters, file-reference, and string to write",
               kFatal);
  }
  addMnemonics(mnemoinic::WRITE, 0);
  // WRITE leaves a result that a statement has no use for. Without this POP each write would leave
  // one more value on the run-time stack.
  addMnemonics(mnemoinic::POP, 1, 1);
  addComment("Return value of write never used");
}

void alertStatement(const toc&) {
  const toc open = next_token();
  if (expressionType() != TYPE_STRING)
    show_error(open, "The argument to alert did not evaluate to a string", kFatal);
  addMnemonics(mnemoinic::ALERT, 0);
}

void openStatement(const toc& word) {
  show_error(word,
             "OPEN Statement must be assigned to a variable to be able to use it and close the file",
             kFatal);
  // The rest of the statement is stepped over, so its arguments are not compiled after the error.
  eat_tokens_until_EOSTM();
}

// Shared by the close statements for files and for the two database kinds. The expression starts
// directly behind the word, so parentheses around the handle are simply part of that expression.
void closeHandle(const toc& word, mnemoinic op, const char* comment) {
  const int type = expressionType();
  if (!isNumber(type))
    show_error(word,
               "CLOSE Statement must have an int, long or float argument as the open-file id: " +
                   stringFromType(type),
               kFatal);
  // CLOSE_FILE has no operand and is followed by no POP. The database instructions carry the
  // operand 0 and leave a result, which is removed at once.
  if (op == mnemoinic::CLOSE_FILE) {
    addMnemonics(op, 0);
  } else {
    addMnemonics(op, 1, 0);
    addMnemonics(mnemoinic::POP, 1, 1);
    addComment(comment);
  }
  eat_tokens_until_EOSTM();
}

void closeStatement(const toc& word) { closeHandle(word, mnemoinic::CLOSE_FILE, ""); }
void sqlCloseStatement(const toc& word) {
  closeHandle(word, mnemoinic::SQL_SETPAR, "Return value of sql_close never used");
}
void mysqlCloseStatement(const toc& word) {
  closeHandle(word, mnemoinic::MYSQL_SETPAR, "Return value of mysql_close never used");
}

void closeZipStatement(const toc& word) {
  const int type = expressionType();
  if (type != TYPE_STRING)
    show_error(word,
               "CLOSE_ZIP Statement must have a STRING as parameter (the ZIP prefix): " +
                   stringFromType(type),
               kFatal);
  addMnemonics(mnemoinic::ZIPFUNCTION, 1, 1);
  eat_tokens_until_EOSTM();
}

void containerLoadFileStatement(const toc&) {
  // Without the "(" the token already read is reported and then serves as the name itself, so the
  // cursor does not run one token ahead.
  toc name = next_token();
  if (name == "(")
    name = next_token();
  else
    show_error(name, "Container_LoadFile expected (': " + name.text, kFatal);
  if (name.kind != TOK_IDENTIFIER)
    show_error(name, "Container_LoadFile needs an container identifier: " + name.text, kFatal);
  // Only locals are searched, so a global container is reported as not declared.
  const int local = findLocalIdentifier(name.text);
  if (local < 0)
    show_error(name, "Container variable not declared: " + name.text + " - Auto Declaring Prohibited",
               kFatal);
  else
    assertDeclaredBeforeUse(local, name.text, name);
  const toc separator = next_token();
  int has_path = 0;
  if (separator.kind == TOK_OPERATOR && separator == ",") {
    has_path = 1;
    if (expressionType() != TYPE_STRING)
      show_error(separator,
                 "Second argument to Container_LoadFile did not evaluate to a string (path Name)",
                 kFatal);
  } else {
    show_error(separator, "Missing second parameter (path) in Container_LoadFile", kFatal);
  }
  // A name that was not found is written as local 0 to keep the operand a valid number. The fatal
  // error reported above already prevents the package from being saved.
  addMnemonics(mnemoinic::CONTAINER_LOADFILE, 2, has_path, local < 0 ? 0 : local);
}

struct SimpleStatement {
  std::string_view word;
  void (*compile)(const toc& word);
};

// The size is written out and must equal the number of rows. One row too many does not compile; a
// size that is too large would add a row with an empty word and a null function pointer.
constexpr std::array<SimpleStatement, 19> kSimpleStatements = {{
    {"set_markdown_css_path", setMarkdownCssPath},
    {"set_markdown_html_root", setMarkdownHtmlRoot},
    {"set_locale", setLocale},
    {"clear", clearStatement},
    {"sort_array", sortArrayStatement},
    {"xmlattributes", xmlAttributesStatement},
    {"return", returnStatement},
    {"throw", throwStatement},
    {"print", printStatement},
    {"print_debugg", printDebugStatement},
    {"functionid", functionIdStatement},
    {"write", writeStatement},
    {"alert", alertStatement},
    {"open", openStatement},
    {"close", closeStatement},
    {"close_zip", closeZipStatement},
    {"sql_close", sqlCloseStatement},
    {"mysql_close", mysqlCloseStatement},
    {"container_loadfile", containerLoadFileStatement},
}};

} // namespace

// Tries the rows in order and compares the whole text, so word.text must be in lower case to
// match. True means that the word belongs to this table, even if its compile function reported
// errors. False means that no token was consumed, so the caller can still try something else with
// the word.
bool compileSimpleStatement(const toc& word) {
  for (const SimpleStatement& statement : kSimpleStatements) {
    if (statement.word == word.text) {
      statement.compile(word);
      return true;
    }
  }
  return false;
}
