// Built-ins that work on a variable itself rather than on its value: container
// access (container_getdata, container_getfilename, getcontainer) and the structure
// words sizeof, list_keys, findelement, has_xmlattributes and xmlattributes, which
// take an array, JSON or XML variable and, for JSON and XML, an optional path in
// square brackets. After an error nothing is emitted and no type is pushed, except
// where the path's closing bracket alone was wrong.
#include <array>
#include <string>
#include <string_view>

#include "compiler/builtins.h"
#include "compiler/builtins_catalogue.h"
#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/functions.h"
#include "compiler/type_stack.h"

namespace {

constexpr TypeMask kStructures = typeBit(TYPE_ARRAY) | typeBit(TYPE_XML) | typeBit(TYPE_JSON) |
                                 typeBit(TYPE_JSONREF) | typeBit(TYPE_XMLREF);
constexpr TypeMask kJsonOrXml = kStructures & static_cast<TypeMask>(~typeBit(TYPE_ARRAY));
constexpr TypeMask kXmlOnly = typeBit(TYPE_XML) | typeBit(TYPE_XMLREF);

enum class Operands : std::uint8_t {
  SizeOf,      // SIZEOFL/SIZEOFG with the plain index, then 1 with a path
  Variable,    // the variable operand, then 1 with a path
  VariableAnd, // the variable operand and always a second word: 1 with a path, 0 without
};

struct StructureForm {
  std::string_view word;
  TypeMask accepts;
  TypeMask structured_but_wrong; // accepted elsewhere: reported with `works_only`
  std::string_view not_identifier;
  std::string_view works_only;
  std::string_view not_applicable; // followed by the variable's name
  std::string_view path_end_local;
  std::string_view path_end_global;
  bool path_required;
  mnemoinic local_op;
  mnemoinic global_op;
  Operands operands;
  int result; // TYPE_UNDEFINED: chosen by the variable (findelement)
};

constexpr StructureForm kForms[] = {
    {"sizeof", kStructures, 0, "Expected identifier after sizeof ( x ) function", {},
     "Sizeof is applicable to complex types only: ", "Invalid termination of JSON path calculation",
     "Invalid termination of JSON path calculation", false, mnemoinic::SIZEOFL, mnemoinic::SIZEOFG,
     Operands::SizeOf, TYPE_INT},
    {"list_keys", kStructures, 0, "Expected identifier after list_keys ( x ) function", {},
     "key_list is applicable to complex types only: ",
     "Invalid termination of JSON path calculation",
     "Invalid termination of JSON/XML path calculation", false, mnemoinic::LISTKEYS,
     mnemoinic::LISTKEYS, Operands::Variable, TYPE_STRING},
    {"findelement", kJsonOrXml, typeBit(TYPE_ARRAY),
     "Expected identifier after FindElement ( x ) function",
     "FindElement works on JSON and XML objects only",
     "FindElement is applicable to JSON/XML types only: ",
     "Invalid termination of JSON/XML path calculation",
     "Invalid termination of JSON/XML path calculation", true, mnemoinic::FINDELEMENT,
     mnemoinic::FINDELEMENT, Operands::VariableAnd, TYPE_UNDEFINED},
    {"has_xmlattributes", kXmlOnly,
     typeBit(TYPE_ARRAY) | typeBit(TYPE_JSON) | typeBit(TYPE_JSONREF),
     "Expected identifier after has_XMLattributes ( x ) function",
     "has_XMLattributes works on XML objects only",
     "has_XMLattributes is applicable to XML types only: ",
     "Invalid termination of XML path calculation", "Invalid termination of XML path calculation",
     false, mnemoinic::HASXMLATTR, mnemoinic::HASXMLATTR, Operands::VariableAnd, TYPE_BOOL},
    {"xmlattributes", kXmlOnly, typeBit(TYPE_ARRAY) | typeBit(TYPE_JSON) | typeBit(TYPE_JSONREF),
     "Expected identifier after XMLattributes ( x ) function",
     "XMLattributes works on XML objects only", "XMLattributes is applicable to XML types only: ",
     "Invalid termination of XML path calculation", "Invalid termination of XML path calculation",
     false, mnemoinic::GETXMLATTR, mnemoinic::GETXMLATTR, Operands::VariableAnd, TYPE_XML},
};

constexpr std::array<std::string_view, 3> kContainerWords = {
    "container_getdata", "container_getfilename", "getcontainer"};

const StructureForm* findForm(std::string_view word) {
  for (const StructureForm& form : kForms)
    if (form.word == word)
      return &form;
  return nullptr;
}

void fatal(const toc& at, const std::string& message) { show_error(at, message, kFatal); }

bool inMask(TypeMask mask, int type) {
  return type >= 0 && type <= kLastVarType && (mask & typeBit(type)) != 0;
}

// Moves over a bracketed path without compiling it (after an error).
void skipPath() {
  if (next_token_ref() != "[")
    return;
  int depth = 0;
  do {
    const toc token = next_token();
    if (isEndOfInput(token))
      return;
    if (token == "[")
      ++depth;
    else if (token == "]")
      --depth;
  } while (depth > 0);
}

// The "(" after a container word; otherwise its message, and the token read is the
// argument. Returns the argument token.
toc containerArgument(std::string_view expected_message) {
  toc token = next_token();
  if (token.text == "(")
    return next_token();
  fatal(token, std::string(expected_message) + token.text);
  return token;
}

// A local container variable named by `argument`, or -1 after its message.
int containerLocal(const toc& argument) {
  const int local = argument.kind == TOK_IDENTIFIER ? findLocalIdentifier(argument.text) : -1;
  if (local < 0) {
    fatal(argument, "Identifier not declared: " + argument.text);
    return -1;
  }
  assertDeclaredBeforeUse(local, argument.text, argument);
  if (compiler::locals[static_cast<std::size_t>(local)].type != TYPE_CONTAINER) {
    fatal(argument, "First parameter must be a container " + argument.text);
    return -1;
  }
  return local;
}

void containerGetData() {
  const toc argument = containerArgument("container_getdata expected (': ");
  const int local = containerLocal(argument);
  bool with_type = false;
  if (next_token_ref() == ",") {
    next_token();
    const toc first = next_token_ref();
    doEvaluate();
    if (poptype() != TYPE_STRING)
      fatal(first, "Type of second parameter must be string " + first.text);
    with_type = true;
  } else {
    next_token();
  }
  if (current_token() != ")")
    fatal(current_token(), "Parameter list for Container_GetData not terminated: " +
                               current_token().text);
  if (local >= 0) {
    addMnemonics(mnemoinic::CONTAINER_GETDATA, 2, local, with_type ? 1 : 0);
    addComment("Container get data: " + argument.text);
  }
  pushtype(TYPE_STRING);
}

void containerGetFileName() {
  const toc argument = containerArgument("Container_GetFileName expected (': ");
  const int local = containerLocal(argument);
  const toc end = next_token();
  if (end != ")")
    fatal(end, "Parameter list for Container_GetFileName not terminated: " + end.text);
  if (local >= 0) {
    addMnemonics(mnemoinic::CONTAINER_GETFILENAME, 1, local);
    addComment("Container_GetFileName: " + argument.text);
  }
  pushtype(TYPE_STRING);
}

// getcontainer(Table::Field), getcontainer("Table::Field") or getcontainer(name):
// a FileMaker reference is loaded as its text, a literal or identifier compiled as
// an expression.
void getContainer() {
  const toc first = next_token();
  if (first.text != "(") {
    fatal(first, "GetContainer expected (': " + first.text);
    --compiler::toc_pnt; // the token read is the argument
  }
  const toc argument = next_token_ref();
  if (argument.kind == TOK_FILEMAKER) {
    next_token();
    addMnemonics(mnemoinic::LDSTR, 1, findOrAddStrings(argument.text));
    next_token();
  } else if (argument.kind == TOK_LITERAL || argument.kind == TOK_IDENTIFIER) {
    doEvaluate();
    poptype();
  } else {
    next_token();
    fatal(argument, "GetContainer unexpected: " + argument.text);
    if (next_token_ref() == ")")
      next_token();
  }
  addMnemonics(mnemoinic::GETCONTAINER, 0);
  addComment(argument.text + " - GetContainer");
  pushtype(TYPE_CONTAINER);
}

// The variable named by the argument of a structure word.
struct StructureVariable {
  bool found = false;
  bool local = false;
  int index = 0; // plain index in locals or globals
  int type = TYPE_UNDEFINED;
};

StructureVariable findVariable(const StructureForm& form, const toc& argument) {
  StructureVariable variable;
  if (argument.kind != TOK_IDENTIFIER) {
    fatal(argument, std::string(form.not_identifier));
    return variable;
  }
  if (const int local = findLocalIdentifier(argument.text); local >= 0) {
    assertDeclaredBeforeUse(local, argument.text, argument);
    return {true, true, local, compiler::locals[static_cast<std::size_t>(local)].type};
  }
  if (const int global = findGlobalIdentifier(argument.text); global >= 0)
    return {true, false, global, compiler::globals[static_cast<std::size_t>(global)].type};
  fatal(argument, "Identifier not declared: " + argument.text);
  return variable;
}

void structureWord(const StructureForm& form) {
  if (next_token_ref().text == "(")
    next_token();
  const toc argument = next_token();
  StructureVariable variable = findVariable(form, argument);
  if (variable.found && !inMask(form.accepts, variable.type)) {
    if (inMask(form.structured_but_wrong, variable.type))
      fatal(argument, std::string(form.works_only));
    else
      fatal(argument, std::string(form.not_applicable) + argument.text);
    variable.found = false;
  }
  if (!variable.found) {
    skipPath();
    next_token();
    return;
  }
  bool with_path = false;
  if (next_token_ref() == "[") {
    next_token();
    if (next_token_ref() == "]") {
      next_token();
      fatal(argument, "Syntax error []");
      next_token();
      return;
    }
    doEvaluate();
    if (current_token() != "]")
      fatal(argument,
            std::string(variable.local ? form.path_end_local : form.path_end_global));
    poptype();
    with_path = true;
  } else if (form.path_required) {
    fatal(argument, "Must have a path ref in FindElement; like \"var[<path>]\"");
    next_token();
    return;
  }
  // Locals by index, globals by the complement of theirs; sizeof has two instructions.
  const int operand = variable.local ? variable.index : ~variable.index;
  switch (form.operands) {
  case Operands::SizeOf:
    addMnemonics(variable.local ? form.local_op : form.global_op, with_path ? 2 : 1,
                 variable.index, 1);
    break;
  case Operands::Variable:
    addMnemonics(form.local_op, with_path ? 2 : 1, operand, 1);
    break;
  case Operands::VariableAnd:
    addMnemonics(form.local_op, 2, operand, with_path ? 1 : 0);
    break;
  }
  addComment(argument.text);
  int result = form.result;
  if (result == TYPE_UNDEFINED) // a part of a JSON value is a JSON reference
    result = variable.type == TYPE_JSON || variable.type == TYPE_JSONREF ? TYPE_JSONREF
                                                                         : TYPE_XMLREF;
  pushtype(result);
  next_token();
}

} // namespace

bool isStructureBuiltin(const toc& word) {
  if (word.text == "xmlattributes")
    return word.kind == TOK_RESERVEDWORD || word.kind == TOK_STDFUNCTION;
  if (word.kind != TOK_STDFUNCTION)
    return false;
  for (std::string_view container_word : kContainerWords)
    if (word.text == container_word)
      return true;
  return findForm(word.text) != nullptr;
}

void iStructureBuiltin(const toc& word) {
  if (word.text == "container_getdata")
    return containerGetData();
  if (word.text == "container_getfilename")
    return containerGetFileName();
  if (word.text == "getcontainer")
    return getContainer();
  if (const StructureForm* form = findForm(word.text))
    structureWord(*form);
}
