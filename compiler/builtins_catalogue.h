// The built-in function catalogue: one table of built-ins and the shared checks.
//
// A call of a built-in compiles its arguments first, left to right (the first one
// deepest on the operand stack, the last one's type on top of the type stack), then
// its row checks the count and the types, pops the argument types, pushes the result
// type and emits one instruction. Most built-ins are described completely by their
// row; the few irregular ones name a handler that does the work after the arguments
// are compiled. Each family of built-ins contributes its rows from its own file
// (builtins_<family>.cpp); the dispatcher (builtins_catalogue.cpp) gathers them into
// one name index. Every check only reports (fatal, at the call's current token): the
// row still pushes its result and emits its instruction, so the expression around
// the call compiles on and further errors are found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "compiler/token.h"
#include "core/instruction_set.h"
#include "core/value_types.h"

// --- shared checks ------------------------------------------------------------

// "'" + name + "' Wrong number of parameters: Required: " + required + " given: " + given
// when the counts differ.
void checkRequiredNoPar(const toc& at, const std::string& name, int required, int given);
// The range form: "Required: " + minimum + "-" + maximum.
void checkRequiredNoPar(const toc& at, const std::string& name, int minimum, int maximum, int given);
// "Expected parameter to be " + expected + ", is: " + actual when the types differ.
void _typecheck(const toc& at, int actual, int expected);
// "Expected parameter to be " + first + " or " + second + ", is: " + actual.
void _typecheck2(const toc& at, int actual, int first, int second);

// --- the table ----------------------------------------------------------------

// A set of value types, one bit per var_types value.
using TypeMask = std::uint16_t;
constexpr TypeMask typeBit(int type) { return static_cast<TypeMask>(1u << type); }
inline constexpr TypeMask kAnyType = 0xFFFF; // accepted without a check
inline constexpr TypeMask kString = typeBit(TYPE_STRING);
inline constexpr TypeMask kInt = typeBit(TYPE_INT);
inline constexpr TypeMask kNumeric = typeBit(TYPE_INT) | typeBit(TYPE_LONG) | typeBit(TYPE_DOUBLE);
inline constexpr TypeMask kStringOrContainer = kString | typeBit(TYPE_CONTAINER);

// How the number of arguments is checked.
enum class CountRule : std::uint8_t {
  None,  // any number
  Exact, // exactly `min_args` (message of the exact form)
  Range, // `min_args` to `max_args` (message of the range form)
};

// How the argument types are checked and reported.
enum class CheckStyle : std::uint8_t {
  None,       // popped unchecked
  Typed,      // one typed-check message per failing argument, last argument first;
              // an argument with an own message reports that text instead
  TypedFirst, // as Typed, but the first argument is judged first
  InlineEach, // "'" + name + phrase + the failing argument's type, once per failing
              // argument, last argument first
  InlineAll,  // one message when any argument fails: "'" + name + phrase + the types of
              // all arguments in source order, separated by ", " (`phrase_many` when
              // there are several arguments and the row has one)
  InlineFirst,  // one message when any argument fails, naming the first argument's type
  FirstIsString, // `missing_message` for a call without arguments, after the count
                 // check `phrase` when the first argument is not a string (or absent)
};

// An operand word: a number, or one of the two values below.
inline constexpr int kOperandArgCount = -100000;   // the number of arguments
inline constexpr int kOperandResultType = -100001; // the var_types value of the result

// Result type of a row: a var_types value, or the first argument's type.
inline constexpr int kResultOfFirstArgument = -1;

inline constexpr int kMaxCheckedArguments = 5;

struct BuiltinCall;
struct BuiltinRow;
// The work of an irregular built-in, done after its arguments were compiled.
using BuiltinHandler = void (*)(const BuiltinCall& call, const BuiltinRow& row);

struct BuiltinRow {
  std::string_view name; // lower case, as the tokenizer delivers it
  CountRule count = CountRule::None;
  std::int8_t min_args = 0;
  std::int8_t max_args = 0;
  CheckStyle check = CheckStyle::None;
  // Accepted types of the arguments in source order; arguments beyond these, and
  // kAnyType entries, are not checked.
  std::array<TypeMask, kMaxCheckedArguments> accepts = {kAnyType, kAnyType, kAnyType,
                                                        kAnyType, kAnyType};
  std::string_view phrase;      // inline message phrase, or own message (FirstIsString)
  std::string_view phrase_many; // inline phrase for several arguments, if it differs
  std::string_view missing_message; // own message for a call without arguments
  // Own messages of the first two arguments, replacing the typed-check message.
  std::array<std::string_view, 2> own_messages = {};
  int result = TYPE_UNDEFINED; // a var_types value or kResultOfFirstArgument
  int opcode = 0;
  std::uint8_t operand_count = 0;
  std::array<int, 3> operands = {}; // numbers, kOperandArgCount or kOperandResultType
  std::string_view comment;         // listing comment, if any
  BuiltinHandler handler = nullptr; // irregular built-ins only
  bool dates_as_text = false;       // date, time and timestamp arguments become text
                                    // as they are compiled
};

// One call being compiled.
struct BuiltinCall {
  std::string name;       // the built-in's name, lower case
  toc at;                 // the current token: messages are reported here
  int n = 0;              // argument expressions compiled
  int types_on_stack = 0; // argument types the arguments left on the type stack
};

// --- helpers for rows and handlers ----------------------------------------------

// The type of argument `index` (source order) while the types are still stacked;
// TYPE_UNDEFINED for an argument that left no type.
int argumentType(const BuiltinCall& call, int index);
// Pops the call's argument types that are still on the type stack.
void popArguments(const BuiltinCall& call);
// Emits the row's instruction with its operand words and its listing comment.
void emitRow(const BuiltinCall& call, const BuiltinRow& row, int result_type);
// Checks the count of the row's rule.
void checkCount(const BuiltinCall& call, const BuiltinRow& row);
// The whole regular treatment of a row: count, types, pop, push, emit.
void compileRegular(const BuiltinCall& call, const BuiltinRow& row);
// "'" + name + phrase + the listing names of the types, separated by ", ".
void reportInline(const BuiltinCall& call, std::string_view phrase, std::span<const int> types);

constexpr int op(mnemoinic instruction) { return opcodeNumber(instruction); }

// --- building rows ----------------------------------------------------------------

// Accepted types of a row's arguments, in source order.
using Accepts = std::array<TypeMask, kMaxCheckedArguments>;

// A row with the exact count rule when `min_args == max_args`, the range rule otherwise;
// only the arguments written are checked, so optional ones are checked when present.
constexpr BuiltinRow checkedRow(std::string_view name, int min_args, int max_args,
                                CheckStyle check, Accepts accepts, int result, int opcode) {
  BuiltinRow row;
  row.name = name;
  row.count = min_args == max_args ? CountRule::Exact : CountRule::Range;
  row.min_args = static_cast<std::int8_t>(min_args);
  row.max_args = static_cast<std::int8_t>(max_args);
  row.check = check;
  row.accepts = accepts;
  row.result = result;
  row.opcode = opcode;
  return row;
}

// checkedRow with the typed check, the last argument first.
constexpr BuiltinRow typedRow(std::string_view name, int min_args, int max_args, Accepts accepts,
                              int result, int opcode) {
  return checkedRow(name, min_args, max_args, CheckStyle::Typed, accepts, result, opcode);
}

// `row` with the operand words `words` (at most three).
constexpr BuiltinRow withOperands(BuiltinRow row, std::initializer_list<int> words) {
  row.operand_count = static_cast<std::uint8_t>(words.size());
  std::size_t index = 0;
  for (const int word : words) row.operands.at(index++) = word;
  return row;
}

// --- the families ---------------------------------------------------------------

std::span<const BuiltinRow> mathBuiltins();      // numbers and mathematics
std::span<const BuiltinRow> textBuiltins();      // text and value lists
std::span<const BuiltinRow> fileHandleBuiltins(); // file handles, archives and dialogs
std::span<const BuiltinRow> hostBuiltins();      // evaluation, translations, clock, e-mail, images
std::span<const BuiltinRow> folderBuiltins();    // files, folders and their dialogs
std::span<const BuiltinRow> patternBuiltins();   // Markdown, regular expressions, character sets
std::span<const BuiltinRow> cryptoBuiltins();    // hashing, encryption and signing
std::span<const BuiltinRow> sqlBuiltins();       // FileMaker SQL and MySQL
std::span<const BuiltinRow> httpBuiltins();      // HTTP requests and the system command
std::span<const BuiltinRow> encodingBuiltins();  // encodings, basic authentication, one-time passwords
std::span<const BuiltinRow> spreadsheetBuiltins(); // workbook operations that leave a value

// The row of a built-in, or nullptr for a name the catalogue does not define.
const BuiltinRow* findBuiltin(std::string_view name);
