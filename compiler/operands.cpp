// Operands: literals, constants, date literals, variables, calls, brackets and the
// prefix "-" / "!".
#include "compiler/expressions.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "compiler/builtins.h"
#include "compiler/compiler_state.h"
#include "compiler/constant_tables.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/functions.h"
#include "compiler/type_stack.h"
#include "core/calendar.h"
#include "core/zyl_numbers.h"

using namespace compiler;

namespace {

// Bounds of a signed 16-bit integer. Within them loadNumber puts the value into the instruction
// itself: 32767 becomes an LDINT operand, while 32768 goes through the number pool.
constexpr int kMaxShortLiteral = 32767;
constexpr int kMinShortLiteral = -32768;

void loadNumber(const toc& token) {
  // If show_error returns, loading goes on, so one instruction and one type are still produced for
  // the operand.
  if (!is_number_text(token.text))
    show_error(token, "Invalid number: " + token.text, kFatal);
  std::int64_t value = 0;
  // Both tests must pass. A text classed as long that A2I_long cannot convert counts as not
  // integer and is typed double below.
  const bool integer = GuessNumberType(std::string_view(token.text)) == TYPE_LONG &&
                       A2I_long(token.text, value);
  if (integer && value >= kMinShortLiteral && value <= kMaxShortLiteral) {
    addMnemonics(mnemoinic::LDINT, 1, static_cast<int>(value));
    pushtype(TYPE_INT);
    return;
  }
  // The pool keeps the literal as text, so only the type pushed here tells a long from a double:
  // 40000 is loaded by LDNUM and typed long.
  addMnemonics(mnemoinic::LDNUM, 1, findOrAddNumbers(token.text));
  pushtype(integer ? TYPE_LONG : TYPE_DOUBLE);
}

// Emits the load but pushes no type; callers push TYPE_STRING themselves, after adding EVAL in the
// FileMaker case.
void loadString(const std::string& text, const std::string& comment_suffix = "") {
  addMnemonics(mnemoinic::LDSTR, 1, findOrAddStrings(text));
  addComment("\"" + text + "\"" + comment_suffix);
}

// A local variable, with its optional "[index]" or "[path]".
void loadLocal(const toc& token, int index) {
  assertDeclaredBeforeUse(index, token.text, token);
  const variable& local = locals[static_cast<std::size_t>(index)];
  // Both types are copied before doEvaluate compiles the index expression, so the result type does
  // not depend on the reference still being valid afterwards.
  const int type = local.type;
  const int element_type = local.element_type;
  // next_token_ref only looks ahead. Without a "[" nothing is consumed and the whole variable is
  // loaded.
  if (next_token_ref().text != "[") {
    addMnemonics(mnemoinic::LDVARL, 1, index);
    addComment(token.text);
    pushtype(type);
    return;
  }
  // Relies on the numeric order of the type codes: whatever lies from TYPE_ARRAY to TYPE_XMLREF
  // can be indexed, so a new code placed between them becomes indexable too.
  if (type < TYPE_ARRAY || type > TYPE_XMLREF)
    show_error(token, "Cannot use array index on non-composite-type type identifier", kFatal);
  next_token();
  // Compiles the index and stops with the closing token as the current one, which is why the check
  // below reads current_token and not the next.
  doEvaluate();
  if (current_token().text != "]")
    show_error(current_token(),
               "Composite type index calculation terminated with different parenhesis type than "
               "started: " + current_token().text,
               kFatal);
  addMnemonics(mnemoinic::LDARRVAL, 1, index);
  addComment(token.text);
  // Indexing an XML value gives a value of the same XML type; the other composites give their
  // element type.
  const int result = (type >= TYPE_XML && type <= TYPE_XMLREF) ? type : element_type;
  // doEvaluate left the index's type on top. It is overwritten, not popped, because the loaded
  // element takes the index's place; the push covers an empty type stack.
  if (sp >= 0)
    typestack[sp] = result;
  else
    pushtype(result);
}

// The first match wins, in the order functions, locals, globals, external functions. A function
// therefore hides a local of the same name, and a local hides a global.
void compileIdentifier(const toc& token) {
  if (const int function = findInLabels(token.text); function >= 0) {
    iCallFunction(token, labels[static_cast<std::size_t>(function)], true);
    return;
  }
  if (const int local = findLocalIdentifier(token.text); local >= 0) {
    loadLocal(token, local);
    return;
  }
  if (const int global = findGlobalIdentifier(token.text); global >= 0) {
    addMnemonics(mnemoinic::LDVARG, 1, global);
    addComment(token.text);
    pushtype(globals[static_cast<std::size_t>(global)].type);
    return;
  }
  if (FindAndDoExtCallFunction(token, true))
    return;
  // After the error a load and an int type are still produced, so that an operator popping the
  // type of this operand finds one.
  show_error(token, "Undeclared identifier " + token.text, kFatal);
  addMnemonics(mnemoinic::LDVARG, 1, 0);
  pushtype(TYPE_INT);
}

// A run-time value with an instruction of its own: word, instruction, operands, type.
struct RuntimeValue {
  // The word is compared exactly with the token text. operand_count is handed to addMnemonics
  // along with operand and a trailing 0, so "appversion" emits FILEINFO with the operands
  // AppVersion and 0, and "last_error" emits LASTERROR with none.
  std::string_view word;
  mnemoinic op;
  int operand_count;
  int operand;
  int type;
};
constexpr RuntimeValue kRuntimeValues[] = {
    {"last_error", mnemoinic::LASTERROR, 0, 0, TYPE_STRING},
    {"http_status_code", mnemoinic::HTTPSTATUS, 0, 0, TYPE_INT},
    {"http_headers", mnemoinic::HTTPHEADERS, 0, 0, TYPE_STRING},
    {"appversion", mnemoinic::FILEINFO, 2, static_cast<int>(FileInfoTypes::AppVersion), TYPE_STRING},
    {"pluginversion", mnemoinic::FILEINFO, 2, static_cast<int>(FileInfoTypes::PluginVersion),
     TYPE_STRING},
};

// The flag picks the pool and the instruction, while the type is given separately. An integer
// constant thus comes from the number pool by LDNUM yet is typed TYPE_INT.
void loadPoolConstant(const std::string& name, const std::string& value, bool number, int type) {
  if (number)
    addMnemonics(mnemoinic::LDNUM, 1, findOrAddNumbers(value));
  else
    addMnemonics(mnemoinic::LDSTR, 1, findOrAddStrings(value));
  addComment(name + "==>" + value);
  pushtype(type);
}

// Looks in the float, integer and string constants first, then at true and false, then at the
// run-time words. A compile-time constant hides a built-in word of the same name.
void compileConstant(const toc& token) {
  const std::string& name = token.text;
  if (auto found = compileTimeConstantsFloat.find(name); found != compileTimeConstantsFloat.end())
    return loadPoolConstant(name, found->second, true, TYPE_DOUBLE);
  if (auto found = compileTimeConstantsInt.find(name); found != compileTimeConstantsInt.end())
    return loadPoolConstant(name, found->second, true, TYPE_INT);
  if (auto found = compileTimeConstantsString.find(name); found != compileTimeConstantsString.end())
    return loadPoolConstant(name, found->second, false, TYPE_STRING);
  if (name == "true" || name == "false") {
    // A bool is loaded as 1 or 0 with two operands, where loadNumber gives LDINT just one.
    addMnemonics(mnemoinic::LDINT, 2, name == "true" ? 1 : 0, 1);
    pushtype(TYPE_BOOL);
    return;
  }
  for (const RuntimeValue& value : kRuntimeValues) {
    if (value.word != name)
      continue;
    addMnemonics(value.op, value.operand_count, value.operand, 0);
    pushtype(value.type);
    return;
  }
  // These names select a FILEINFO entry like the version words in the table above, but their
  // result is typed bool instead of string.
  if (auto found = runtimeConstants.find(name); found != runtimeConstants.end()) {
    addMnemonics(mnemoinic::FILEINFO, 2, static_cast<int>(found->second), 0);
    pushtype(TYPE_BOOL);
    return;
  }
  show_error(token, "ERROR: Constant not found: " + name, kFatal);
}

// True when `text` has the shape of `pattern`, where 'd' stands for a digit.
bool matchesShape(std::string_view text, std::string_view pattern) {
  // Equal length is required first, so the loop can index both texts with one counter: "12:30:00"
  // fits "dd:dd:dd", "9:30:00" does not.
  if (text.size() != pattern.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == 'd' ? !digit : text[i] != pattern[i])
      return false;
  }
  return true;
}

// The shape decides which row applies and the format then reads the text, so the two must describe
// the same layout.
struct DateShape {
  std::string_view shape;
  const char* format;
  int type;
  bool time_only;
};
constexpr DateShape kDateShapes[] = {
    {"dddd-dd-dd", "%Y-%m-%d", TYPE_DATE, false},
    {"dd:dd:dd", "%H:%M:%S", TYPE_TIME, true},
    {"dddd-dd-ddTdd:dd:dd", "%Y-%m-%dT%H:%M:%S", TYPE_TIMESTAMP, false},
};

// Seconds and type of a date literal's inner text; type 0 after a reported error.
std::pair<std::int64_t, int> dateLiteralValue(const toc& token, const std::string& inner) {
  // The three shapes are 10, 8 and 19 characters long, so at most one row can match and their
  // order does not matter.
  for (const DateShape& shape : kDateShapes) {
    if (!matchesShape(inner, shape.shape))
      continue;
    std::tm start{};
    // A time alone sets no date, and the zeroed day 0 would fail the calendar check in
    // parseDateTime. Starting from 1 January 1970 makes the result the seconds since midnight:
    // "01:00:00" gives 3600.
    if (shape.time_only) {
      start.tm_mday = 1;
      start.tm_year = 70;
    }
    try {
      return {toUnixTimestamp(parseDateTime(inner, shape.format, start)), shape.type};
    } catch (const std::exception& error) {
      show_error(token, std::string("Error parsing date/time literal: ") + error.what(), kFatal);
      return {0, TYPE_UNDEFINED};
    }
  }
  show_error(token, "Unrecognized date/time format: " + inner, kFatal);
  return {0, TYPE_UNDEFINED};
}

// The text still has its enclosing "!" marks: "!1970-01-02!" is stripped to 1970-01-02 and emitted
// as the pooled number 86400 with TYPE_DATE as second operand. After an error the pair 0 and
// TYPE_UNDEFINED is emitted and pushed instead, which keeps one type per operand.
void compileDateLiteral(const toc& token) {
  const std::string& text = token.text;
  std::pair<std::int64_t, int> value{0, TYPE_UNDEFINED};
  // The length test comes first because a lone "!" would pass as both its own front and back.
  if (text.size() < 2 || text.front() != '!' || text.back() != '!')
    show_error(token, "Invalid date/time literal format: " + text, kFatal);
  else
    value = dateLiteralValue(token, text.substr(1, text.size() - 2));
  addMnemonics(mnemoinic::LDDATETIME, 2, findOrAddNumbers(std::to_string(value.first)), value.second);
  addComment(text);
  pushtype(value.second);
}

// Last stop for tokens that no other kind claimed, so one that opens no bracket is reported here
// as unknown.
void compileBracket(const toc& token) {
  const auto closer = ParenthesisTokens.find(token.text);
  if (closer == ParenthesisTokens.end()) {
    show_error(token, "Error: Not identified token: " + token.text, kFatal);
    return;
  }
  doEvaluate();
  if (current_token() == "?") {
    // doEvaluate has already pushed a type for the condition, so one entry is dropped after
    // inline_if.
    inline_if();
    poptype();
  }
  if (current_token().text != closer->second)
    show_error(current_token(),
               "Expression not terminated with same type of parenthesis as started: " +
                   current_token().text,
               kFatal);
}

// Loads one operand and leaves its type on the type stack, either here or in the function called.
void compileByKind(const toc& token) {
  switch (token.kind) {
  case TOK_NUMBER:
    return loadNumber(token);
  case TOK_LITERAL:
    loadString(token.text);
    return pushtype(TYPE_STRING);
  case TOK_FILEMAKER:
    loadString(token.text, " - FileMaker");
    addMnemonics(mnemoinic::EVAL, 0);
    return pushtype(TYPE_STRING);
  case TOK_IDENTIFIER:
    return compileIdentifier(token);
  case TOK_CONSTANT:
    return compileConstant(token);
  case TOK_DATELITERAL:
    return compileDateLiteral(token);
  default:
    break;
  }
  // Tested before the kinds below, so a structure builtin goes to its own handler whatever its
  // kind. In the same way "jsonarray" must be picked out before the general TOK_STDFUNCTION case.
  if (isStructureBuiltin(token))
    return iStructureBuiltin(token);
  if (token.kind == TOK_STDFUNCTION && token.text == "jsonarray")
    return iTypeConverters(token);
  if (token.kind == TOK_STDFUNCTION)
    return iStdMathFunctions(token);
  if (token.kind == TOK_TYPEDEF)
    return iTypeConverters(token);
  if (token.kind == TOK_CONVERTER)
    return iStdConverters(token);
  compileBracket(token);
}

// Prefix "-" or "!": negates a number, inverts a bool.
void negate(const toc& operand) {
  // The operand's type, not the sign, chooses the code: a bool is inverted and a number is
  // multiplied by -1.
  const int type = poptype();
  if (!isnumeric_type(type) && type != TYPE_BOOL)
    show_error(operand, "cannot negate a non-numeric type: " + operand.text, kFatal);
  pushtype(type);
  if (type == TYPE_BOOL) {
    addMnemonics(mnemoinic::INVERSE, 0);
    addComment("INVERSE");
    return;
  }
  if (!isnumeric_type(type))
    return;
  // The type was pushed back above, so easyCalc finds the operand's type under that of -1, and "*"
  // settles the result type as for a written multiplication.
  addMnemonics(mnemoinic::LDNUM, 1, findOrAddNumbers("-1"));
  addComment("-1");
  pushtype(TYPE_INT);
  easyCalc("*");
}

} // namespace

// Returns false when there is no operand to compile and true once one has been handled. A prefix
// sign is applied before returning, so the caller's next operator works on the negated value.
bool iFactor() {
  toc token = next_token();
  if (token.kind == TOK_NONE)
    return false;
  const bool negation = token.kind == TOK_OPERATOR && (token.text == "-" || token.text == "!");
  if (negation) {
    token = next_token();
    if (token.kind == TOK_NONE)
      return false;
  }
  if (token == "?") {
    inline_if();
  } else if (token.text.empty()) {
    // An empty text literal is a real operand; with the other kinds an empty text means that no
    // operand is there.
    if (token.kind != TOK_LITERAL)
      return false;
    loadString(token.text);
    pushtype(TYPE_STRING);
  } else {
    compileByKind(token);
  }
  if (negation)
    negate(token);
  return true;
}

// `start` supplies the fields that the format does not set. Failure is signalled by
// std::runtime_error, which dateLiteralValue turns into a compile error.
std::tm parseDateTime(const std::string& text, const std::string& format, std::tm start) {
  std::istringstream stream(text);
  // Keeps the result independent of the program's global locale.
  stream.imbue(std::locale::classic());
  stream >> std::get_time(&start, format.c_str());
  if (stream.fail())
    throw std::runtime_error("Invalid date/time format: " + text);
  // The reader takes any day from 1 to 31; the calendar decides which exist.
  const std::int64_t year = std::int64_t{1900} + start.tm_year;
  if (!zyl::is_calendar_year(year))
    throw std::runtime_error("Date out of range: " + text);
  // tm_mon counts from 0, hence the + 1. Without this check timegm would roll 2023-02-30 over to 2
  // March.
  if (!zyl::is_day_of_month(year, start.tm_mon + 1, start.tm_mday))
    throw std::runtime_error("No such day in the calendar: " + text);
  return start;
}

// timegm reads the fields as UTC, so the machine's time zone has no effect. It may normalise its
// argument, so it gets a copy.
std::int64_t toUnixTimestamp(const std::tm& time) {
  std::tm copy = time;
  return static_cast<std::int64_t>(timegm(&copy));
}
