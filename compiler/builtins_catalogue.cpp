// The built-in catalogue's dispatcher: argument collection, the name index over the
// families' rows, the regular treatment of a row and the shared checks.
#include "compiler/builtins_catalogue.h"

#include <array>
#include <bit>
#include <cassert>
#include <unordered_map>

#include "compiler/builtins.h"
#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/type_stack.h"

namespace {

// Arguments compiled at most; a longer list stops at the comma after the last one.
constexpr int kMaxArguments = 41;

using BuiltinIndex = std::unordered_map<std::string_view, const BuiltinRow*>;

// The index stores views of the row names and pointers to the rows, not copies. A family must
// therefore return a span over storage that outlives the index, such as a namespace-level
// constexpr table.
BuiltinIndex buildIndex() {
  const std::span<const BuiltinRow> families[] = {
      mathBuiltins(),   textBuiltins(),    fileHandleBuiltins(), hostBuiltins(),
      folderBuiltins(), patternBuiltins(), cryptoBuiltins(),     sqlBuiltins(),
      httpBuiltins(),   encodingBuiltins(), spreadsheetBuiltins(),
  };
  BuiltinIndex index;
  for (std::span<const BuiltinRow> family : families)
    for (const BuiltinRow& row : family) {
      // emplace keeps the row entered first when a name repeats. The assertion vanishes under
      // NDEBUG, which leaves `added` unread and is why it is marked maybe_unused.
      [[maybe_unused]] const bool added = index.emplace(row.name, &row).second;
      assert(added && "a built-in is listed by two rows");
    }
  return index;
}

// Date, time and timestamp values become text where a row asks for it.
void dateToText() {
  static constexpr std::array<std::pair<int, mnemoinic>, 3> kConversions = {{
      {TYPE_DATE, mnemoinic::D2A},
      {TYPE_TIME, mnemoinic::T2A},
      {TYPE_TIMESTAMP, mnemoinic::TS2A},
  }};
  // Only the top of the type stack is examined, so this has to run directly after the argument it
  // is meant for.
  for (const auto& [type, conversion] : kConversions)
    if (compiler::typestack[compiler::sp] == type) {
      // The emitted conversion changes the value at run time. Swapping the top type for
      // TYPE_STRING keeps the type stack in step with it.
      addMnemonics(conversion, 0);
      poptype();
      pushtype(TYPE_STRING);
      return;
    }
}

// Compiles the argument list after the name (Part of every built-in call): the
// values in source order, their types on the type stack, n counted.
void collectArguments(BuiltinCall& call, const BuiltinRow* row) {
  // Remembered so that the types left by this call can be told apart from those of the surrounding
  // expression.
  const int sp_before = compiler::sp;
  // The opening parenthesis is optional here. When present it becomes the position at which later
  // messages are reported.
  if (next_token_ref() == "(")
    call.at = next_token();
  for (;;) {
    // Tested before every argument, so it ends both an empty list and one with a trailing comma:
    // f(a,) leaves n at 1.
    if (next_token_ref() == ")") {
      call.at = next_token();
      break;
    }
    const int sp_argument = compiler::sp;
    doEvaluate();
    // The comparison with sp_argument skips an argument that left no type; without it the previous
    // argument's type would be converted instead.
    if (row != nullptr && row->dates_as_text && compiler::sp > sp_argument)
      dateToText();
    const toc& end = current_token();
    bool last = end == ")";
    if (!last && end != ",") {
      show_error(end, "'" + end.text + "' Wrong termination of calculation in parameter list",
                 kFatal);
      // Treating the unexpected token as the end stops the loop, and the argument just compiled is
      // still counted below.
      last = true;
    }
    ++call.n;
    if (last || call.n >= kMaxArguments)
      break;
  }
  // Measured from the stack rather than taken from n, because an argument may leave no type. It is
  // held at 0 if the stack ended lower than it began.
  call.types_on_stack = compiler::sp > sp_before ? compiler::sp - sp_before : 0;
}

bool accepts(TypeMask mask, int type) {
  // The range test comes before typeBit so that a negative or too large type number is never used
  // as a shift count. kAnyType is tested first and accepts even those.
  return mask == kAnyType || (type >= 0 && type <= kLastVarType && (mask & typeBit(type)) != 0);
}

TypeMask acceptedAt(const BuiltinRow& row, int index) {
  return index < kMaxCheckedArguments ? row.accepts[static_cast<std::size_t>(index)] : kAnyType;
}

// The typed-check message for an argument outside the accepted set.
void reportTyped(const BuiltinCall& call, const BuiltinRow& row, int index, int type) {
  // Own messages exist for the first two arguments only, so the index is checked before the array
  // is read.
  if (index < 2 && !row.own_messages[static_cast<std::size_t>(index)].empty()) {
    show_error(call.at, std::string(row.own_messages[static_cast<std::size_t>(index)]), kFatal);
    return;
  }
  const TypeMask mask = acceptedAt(row, index);
  // The lowest set bit gives the first type to name, and mask & (mask - 1) clears it to find the
  // second. For mask 0b0110, first is 1, rest is 0b0100 and the second type is 2. With more bits
  // set, only the two lowest are named.
  const int first = std::countr_zero(mask);
  const TypeMask rest = static_cast<TypeMask>(mask & (mask - 1));
  if (rest == 0)
    _typecheck(call.at, type, first);
  else
    _typecheck2(call.at, type, first, std::countr_zero(rest));
}

// The span holds one entry per compiled argument, in source order. Nothing is popped or pushed
// here, so a failed check leaves the type stack as it was.
void checkTypes(const BuiltinCall& call, const BuiltinRow& row, std::span<const int> types) {
  const int n = static_cast<int>(types.size());
  auto fails = [&](int i) { return !accepts(acceptedAt(row, i), types[static_cast<std::size_t>(i)]); };
  switch (row.check) {
  case CheckStyle::None:
    return;
  case CheckStyle::Typed:
    for (int i = n - 1; i >= 0; --i)
      if (fails(i))
        reportTyped(call, row, i, types[static_cast<std::size_t>(i)]);
    return;
  case CheckStyle::TypedFirst:
    for (int i = 0; i < n; ++i)
      if (fails(i))
        reportTyped(call, row, i, types[static_cast<std::size_t>(i)]);
    return;
  case CheckStyle::InlineEach:
    for (int i = n - 1; i >= 0; --i)
      if (fails(i))
        reportInline(call, row.phrase, types.subspan(static_cast<std::size_t>(i), 1));
    return;
  case CheckStyle::InlineAll:
  case CheckStyle::InlineFirst:
    for (int i = 0; i < n; ++i)
      if (fails(i)) {
        // The failing argument only triggers the message. InlineFirst shows the type of argument 0
        // even when a later one failed.
        if (row.check == CheckStyle::InlineFirst)
          reportInline(call, row.phrase, types.first(1));
        else
          reportInline(call, n >= 2 && !row.phrase_many.empty() ? row.phrase_many : row.phrase,
                       types);
        // One message covers the whole call, so the scan ends at the first failure.
        return;
      }
    return;
  case CheckStyle::FirstIsString:
    // The test for n == 0 must come first, since types[0] does not exist in an empty span. The
    // row's `accepts` masks are not consulted for this style.
    if (n == 0 || types[0] != TYPE_STRING)
      show_error(call.at, std::string(row.phrase), kFatal);
    return;
  }
}

} // namespace

// --- shared checks ----------------------------------------------------------------

void checkRequiredNoPar(const toc& at, const std::string& name, int required, int given) {
  if (given == required)
    return;
  show_error(at,
             "'" + name + "' Wrong number of parameters: Required: " + std::to_string(required) +
                 " given: " + std::to_string(given),
             kFatal);
}

void checkRequiredNoPar(const toc& at, const std::string& name, int minimum, int maximum,
                        int given) {
  if (given >= minimum && given <= maximum)
    return;
  show_error(at,
             "'" + name + "' Wrong number of parameters: Required: " + std::to_string(minimum) +
                 "-" + std::to_string(maximum) + " given: " + std::to_string(given),
             kFatal);
}

void _typecheck(const toc& at, int actual, int expected) {
  if (actual == expected)
    return;
  show_error(at, "Expected parameter to be " + stringFromType(expected) + ", is: " +
                     stringFromType(actual), kFatal);
}

void _typecheck2(const toc& at, int actual, int first, int second) {
  if (actual == first || actual == second)
    return;
  show_error(at, "Expected parameter to be " + stringFromType(first) + " or " +
                     stringFromType(second) + ", is: " + stringFromType(actual), kFatal);
}

// --- helpers -------------------------------------------------------------------------

int argumentType(const BuiltinCall& call, int index) {
  // Only an argument cut off by the end of the input leaves no type: the last one.
  if (index < 0 || index >= call.types_on_stack)
    return TYPE_UNDEFINED;
  // sp indexes the top entry, which belongs to the last argument. With sp 7 and three types
  // stacked, index 0 reads entry 5 and index 2 reads entry 7.
  return compiler::typestack[compiler::sp - call.types_on_stack + 1 + index];
}

// Pops types_on_stack entries, not n, so types of the enclosing expression stay untouched. The
// count is not reset, so a handler must call this at most once per call.
void popArguments(const BuiltinCall& call) {
  for (int i = 0; i < call.types_on_stack; ++i)
    poptype();
}

void reportInline(const BuiltinCall& call, std::string_view phrase, std::span<const int> types) {
  // The quote opened before the name is not closed here, so the phrase has to bring the closing
  // quote and any spacing.
  std::string message = "'" + call.name + std::string(phrase);
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i != 0)
      message += ", ";
    message += stringFromType(types[i]);
  }
  show_error(call.at, message, kFatal);
}

void checkCount(const BuiltinCall& call, const BuiltinRow& row) {
  if (row.count == CountRule::Exact)
    checkRequiredNoPar(call.at, call.name, row.min_args, call.n);
  else if (row.count == CountRule::Range)
    checkRequiredNoPar(call.at, call.name, row.min_args, row.max_args, call.n);
}

void emitRow(const BuiltinCall& call, const BuiltinRow& row, int result_type) {
  // Placeholders are replaced in a copy because the row is shared by all calls. A signwithcert
  // call with three arguments turns {1, kOperandArgCount, 0} into 1, 3, 0, with an operand count
  // of 2.
  std::array<int, 3> operands = row.operands;
  for (int& operand : operands)
    if (operand == kOperandArgCount)
      operand = call.n;
    else if (operand == kOperandResultType)
      operand = result_type;
  addMnemonics(row.opcode, row.operand_count, operands[0], operands[1], operands[2]);
  if (!row.comment.empty())
    addComment(std::string(row.comment));
}

void compileRegular(const BuiltinCall& call, const BuiltinRow& row) {
  if (row.check == CheckStyle::FirstIsString && call.n == 0)
    show_error(call.at, std::string(row.missing_message), kFatal);
  checkCount(call, row);
  // The types are copied out before popArguments because argumentType reads the live stack and
  // types[0] may be needed afterwards. The array is as long as the limit in collectArguments, so
  // call.n cannot overrun it.
  std::array<int, kMaxArguments> types{};
  for (int i = 0; i < call.n; ++i)
    types[static_cast<std::size_t>(i)] = argumentType(call, i);
  checkTypes(call, row, std::span<const int>(types.data(), static_cast<std::size_t>(call.n)));
  popArguments(call);
  int result = row.result;
  // Resolved before the push and passed on to emitRow, so the marker value itself reaches neither
  // the type stack nor a result-type operand.
  if (result == kResultOfFirstArgument)
    result = call.n > 0 ? types[0] : TYPE_UNDEFINED;
  pushtype(result);
  emitRow(call, row, result);
}

const BuiltinRow* findBuiltin(std::string_view name) {
  // Built on the first lookup and reused by later ones.
  static const BuiltinIndex index = buildIndex();
  const auto found = index.find(name);
  return found == index.end() ? nullptr : found->second;
}

// --- entry point -----------------------------------------------------------------------

void iStdMathFunctions(const toc& word) {
  BuiltinCall call;
  call.name = word.text;
  call.at = this_token();
  const BuiltinRow* row = findBuiltin(call.name);
  // Arguments are compiled even for an unknown name, which moves the cursor past the call and
  // reports errors inside them too.
  collectArguments(call, row);
  if (row == nullptr) {
    show_error(call.at, "Function not defined - misspelled ?", kFatal);
    // The argument types are removed and no result type is pushed on this path.
    popArguments(call);
    return;
  }
  // A handler replaces the regular treatment entirely: count check, type check, pop, push and
  // emission happen only if it does them.
  if (row->handler != nullptr)
    row->handler(call, *row);
  else
    compileRegular(call, *row);
}
