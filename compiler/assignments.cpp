// Declarations, assignments, FileMaker assignments, increments and compound assignments.
#include "compiler/statements.h"

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/functions.h"
#include "compiler/type_stack.h"

using namespace compiler;

namespace {

// A variable found by name: a local first, then a global.
struct Target {
  // The defaults are what findTarget returns for an unknown name; its other returns fill the
  // fields by position, so their order matters.
  bool found = false;
  bool local = false;
  int index = -1;
  int type = TYPE_UNDEFINED;
  int element_type = TYPE_UNDEFINED;
};

// A local hides a global of the same name. The index counts within its own table, so callers must
// choose the L or G opcode by `local`.
Target findTarget(const std::string& name) {
  if (const int local = findLocalIdentifier(name); local >= 0) {
    const variable& v = locals[static_cast<std::size_t>(local)];
    return {true, true, local, v.type, v.element_type};
  }
  if (const int global = findGlobalIdentifier(name); global >= 0) {
    const variable& v = globals[static_cast<std::size_t>(global)];
    return {true, false, global, v.type, v.element_type};
  }
  return {};
}

bool isNumeric(int type) { return isnumeric_type(type); }

bool isDateKind(int type) { return type == TYPE_DATE || type == TYPE_TIME || type == TYPE_TIMESTAMP; }

// Compiles one expression and, when "?" follows, the rest of an inline conditional
// (whose condition must be bool); leaves one type on the type stack.
void valueExpression() {
  doEvaluate();
  if (!(current_token() == "?"))
    return;
  // The condition's type is the top of the type stack, and `sp` below 0 means that the stack is
  // empty.
  if (sp < 0 || typestack[sp] != TYPE_BOOL)
    show_error(current_token(), "Type of conditional expression must be BOOL", kFatal);
  inline_if();
  // Brings the stack back to one type, so callers pop exactly once whether or not a "?" followed.
  poptype();
}

// Compiles "{ a, b, ... }" with "{" current; returns false after a separator error.
// The separator message gets the token's text when `append_text` is set.
// `final_moves_past` moves onto the token after "}" (declarations) or stays on it.
bool valueList(const std::string& separator_message, bool append_text, bool final_moves_past) {
  while (true) {
    // Starts from the "{" or "," that is current and ends on the token after the element. Each
    // element's type stays on the stack, which lets callers count the elements as the growth of
    // `sp`.
    doEvaluate();
    const toc& current = current_token();
    if (current == "}") {
      if (final_moves_past)
        next_token();
      return true;
    }
    if (!(current == ",")) {
      show_error(current, separator_message + (append_text ? current.text : std::string()), kFatal);
      return false;
    }
  }
}

// Initial value of an array local; "=" is current. Returns false when the
// statement must end after this declarator (separator error or nonconforming values).
bool arrayInitializer(int index, int element_type, const std::string& name) {
  // Taken before any value is compiled, because the number of values is later worked out as `sp -
  // level`.
  const int level = sp;
  bool complete = true;
  if (next_token_ref() == "{") {
    next_token();
    complete = valueList("Invalid separator in array initializers: ", true, true);
  } else {
    doEvaluate();
    const int type = poptype();
    // Pushed back so that the single value is counted and checked by the loop below like a list of
    // one. A whole array is left unconverted.
    pushtype(type == TYPE_ARRAY ? type : addTypeConverter(type, element_type));
  }
  const int count = sp - level;
  // Types come off the stack last element first, so k runs down to name the right position: for
  // {1, 2, 3} the first pop belongs to element 3.
  for (int k = count; k >= 1; --k) {
    const int type = poptype();
    // Int and long values are accepted for a double array without a converter being emitted here.
    const bool widening = element_type == TYPE_DOUBLE && (type == TYPE_INT || type == TYPE_LONG);
    if (type == TYPE_ARRAY || type == element_type || widening)
      continue;
    show_error(current_token(), "Array initializers for array of type " +
                                    stringFromType(element_type) +
                                    " must conform to that type. Element #" + std::to_string(k),
               kWarning);
    // The remaining elements are still checked and the store is still emitted; only the statement
    // ends after this declarator.
    complete = false;
  }
  // The number after the opcode is the count of operands that follow. Three values for slot 4 give
  // STOREL with the operands 4 and 3, where a simple variable's store has the slot alone.
  addMnemonics(mnemoinic::STOREL, 2, index, count);
  addComment(name);
  return complete;
}

// One declarator of a declaration statement; the cursor is on the token before the
// name. Returns false when the statement ends after it.
bool declarator() {
  const toc name = peek_next_token();
  if (skipConstantDeclaration(name, false)) // reported by the declaration pre-pass
    return false;
  if (name.kind != TOK_IDENTIFIER) {
    show_error(name, "Not a valid variable declaration: " + name.text, kFatal);
    next_token();
    return false;
  }
  // The name of the newest label gets no slot and no code. The two moves step onto the name and
  // then past it, where compileDeclaration expects a "," or the end of the statement.
  if (!labels.empty() && name.text == labels.back().name) {
    next_token();
    next_token();
    return true;
  }
  // The slot must exist already: the declaration is only looked up here and marked as seen, not
  // created.
  const int index = findLocalIdentifier(name.text);
  if (index < 0)
    show_error(name, "Did not find declaration for: " + name.text, kFatal);
  else
    seenDeclaredInPass2[static_cast<std::size_t>(index)] = true;
  next_token();
  // A declaration in a loop is met again on each pass, so the variable is cleared before any new
  // value is stored.
  if (loopLevel > 0 && index >= 0) {
    addMnemonics(mnemoinic::CLEARVARIABLE, 1, index);
    addComment("Clear variable " + name.text);
  }
  if (!(next_token_ref() == "=")) {
    // Only for a declarator without an initial value, and in addition to the clearing above when
    // both loop counters are above zero.
    if (forLoopLevel > 0 && index >= 0) {
      addMnemonics(mnemoinic::STOZL, 1, index);
      addComment(name.text);
    }
    next_token();
    return true;
  }
  next_token();
  if (index < 0) {
    // No slot to store into: compile the value for its diagnostics only.
    valueExpression();
    poptype();
    return true;
  }
  const variable& local = locals[static_cast<std::size_t>(index)];
  if (local.type == TYPE_ARRAY)
    return arrayInitializer(index, local.element_type, name.text);
  valueExpression();
  // The converter works on the value just compiled, so it has to be emitted before the store. The
  // pop after it leaves the type stack as it was before the declarator.
  pushtype(addTypeConverter(poptype(), local.type));
  poptype();
  addMnemonics(mnemoinic::STOREL, 1, index);
  addComment(name.text);
  return true;
}

// Loads the variable, compiles the right side, combines the two and stores the result in the same
// slot. For a numeric local in slot 3, `x += 2` gives LDVARL 3, the code of the value, an ADD
// opcode and STOREL 3. The cursor is on the name at the start.
void compileCompoundAssignment(const toc& name, const toc& op, const Target& target) {
  const bool add = op.text == "+=";
  if (target.local)
    assertDeclaredBeforeUse(target.index, name.text, name);
  pushtype(target.type);
  addMnemonics(target.local ? mnemoinic::LDVARL : mnemoinic::LDVARG, 1, target.index);
  addComment(name.text);
  next_token();
  doEvaluate();
  // The variable's type was pushed first, so the right side's type comes off first.
  const int right = poptype();
  const int variable_type = poptype();
  bool pushed = false;
  // Tested before the general cases and only for a long; an int on the right goes on to the
  // branches below.
  if (isDateKind(variable_type) && right == TYPE_LONG) {
    // Seconds added to or taken from a date, time or timestamp.
    addMnemonics(add ? mnemoinic::ADD_LL : mnemoinic::SUB_LL, 0);
    pushtype(variable_type);
    pushed = true;
  } else if (add) {
    // Addition first converts the right side to the variable's type, which also serves the string
    // case before CONC. Subtraction converts nothing and picks its opcode from the two types as
    // they are.
    const int converted = addTypeConverter(right, variable_type);
    if (isNumeric(variable_type) && isNumeric(converted)) {
      addMnemonics(arithmeticOpcode(mnemoinic::ADD_II, variable_type, converted), 0);
      pushtype(widerNumericType(variable_type, converted));
      pushed = true;
    } else if (variable_type == TYPE_STRING) {
      addMnemonics(mnemoinic::CONC, 0);
      pushtype(TYPE_STRING);
      pushed = true;
    } else {
      show_error(name, "Only numeric or string variables can be used in assignment '+=': " + name.text,
                 kFatal);
    }
  } else if (isNumeric(variable_type) && isNumeric(right)) {
    addMnemonics(arithmeticOpcode(mnemoinic::SUB_II, variable_type, right), 0);
    pushtype(widerNumericType(variable_type, right));
    pushed = true;
  } else {
    show_error(name, "Only numeric types can be used in assignment '-=': " + name.text, kFatal);
  }
  // After an error no result type was pushed, and a pop here would take a type that belongs to
  // someone else.
  if (pushed)
    poptype();
  addMnemonics(target.local ? mnemoinic::STOREL : mnemoinic::STOREG, 1, target.index);
  addComment(name.text);
}

} // namespace

void compileDeclaration() {
  while (true) {
    // Expects the cursor on the token before the name, which is the "," of the previous declarator
    // on later rounds. In `a = 1, b` the second round starts from that comma.
    if (!declarator())
      return;
    const toc& current = current_token();
    if (current.kind == TOK_EOSTM)
      return;
    if (!(current == ",")) {
      show_error(current, "Invalid termination of declaration: " + current.text, kFatal);
      return;
    }
  }
}

void compileAssignment(const toc& name, arr_ref mode) {
  next_token();
  // Taken after whatever the caller pushed, so that only the listed values are counted.
  const int level = sp;
  int value_type = TYPE_UNDEFINED;
  int count = 1;
  if (next_token_ref() == "{") {
    next_token();
    valueList("Invalid separator in array list calculation", false, false);
    count = sp - level;
    if (mode == kElement && count > 1)
      show_error(current_token(), "Cannot assign multiple values into one location in the array",
                 kFatal);
    // The last pop is the first element, so a list's value_type is the type of its first value
    // only: {1, "a"} gives int.
    for (int i = 0; i < count; ++i)
      value_type = poptype();
    if (count <= 0)
      value_type = TYPE_UNDEFINED;
    // An append is left pending by the caller because only the value shows its form: a braced list
    // becomes kAppendList, a single value kAppend. Other modes pass through unchanged.
    if (mode == kAppendPending)
      mode = kAppendList;
  } else {
    valueExpression();
    value_type = poptype();
    if (mode == kAppendPending)
      mode = kAppend;
  }
  const toc at = current_token();
  const Target target = findTarget(name.text);
  if (!target.found) {
    show_error(at, "Auto declaring feature has been removed", kFatal);
    return;
  }
  // Element mode has one more type on the stack, pushed before the values, so it can be popped
  // only after theirs.
  if (mode == kElement)
    poptype();
  if (target.local)
    assertDeclaredBeforeUse(target.index, name.text, at);
  // Local or global is settled here through the opcode numbers, so handleVariableAssignment needs
  // no case for it.
  const int store = opcodeNumber(target.local ? mnemoinic::STOREL : mnemoinic::STOREG);
  const int element_store = opcodeNumber(target.local ? mnemoinic::STARRVAL : mnemoinic::STARRVAG);
  handleVariableAssignment(target.index, target.type, target.element_type, mode, name.text, store,
                           element_store, value_type, count, at);
}

void handleVariableAssignment(int index, int type, int elementType, arr_ref mode,
                              const std::string& name, int storeOp, int elementStoreOp,
                              int valueType, int valueCount, const toc& at) {
  // Relies on the type constants from TYPE_XML to TYPE_XMLREF being consecutive; a constant
  // inserted between them would count as composite.
  const bool composite = type >= TYPE_XML && type <= TYPE_XMLREF;
  // Tested first, so assigning a whole array or composite variable takes this way too and uses the
  // plain store.
  if (mode == kWholeVariable) {
    addTypeConverter(valueType, type);
    addMnemonics(storeOp, 1, index);
  } else if (type == TYPE_ARRAY && mode == kAppendList) {
    // No converter here, since valueType describes only the first value of the list.
    addMnemonics(elementStoreOp, 3, index, mode, valueCount);
  } else if (type == TYPE_ARRAY) {
    addTypeConverter(valueType, elementType);
    addMnemonics(elementStoreOp, 2, index, mode);
  } else if (composite && mode == kElement) {
    // The last operand is fixed at 2 for an element, whereas the appending forms below pass
    // valueCount.
    addMnemonics(elementStoreOp, 3, index, kElement, 2);
  } else if (composite) {
    addMnemonics(elementStoreOp, 3, index, mode, valueCount);
  } else {
    show_error(at, "Assignement of array type to simple type", kFatal);
    // Leaves before addComment, because no instruction was emitted for the name to describe.
    return;
  }
  addComment(name);
}

void compileFileMakerAssignment() {
  const toc reference = current_token();
  const toc after = peek_next_token();
  if (!(after == "=")) {
    show_error(after, "Not a valid expression - must have '=' here: " + after.text, kFatal);
    return;
  }
  next_token();
  // The value is compiled before the field name is loaded, so at run time the name lies above it.
  doEvaluate();
  const std::string& name = reference.display_text.empty() ? reference.text : reference.display_text;
  addMnemonics(mnemoinic::LDSTR, 1, findOrAddStrings(name));
  pushtype(TYPE_STRING);
  // Two pops, one for the name and one for the value, since EVAL takes both and leaves nothing for
  // the statement.
  poptype();
  poptype();
  addMnemonics(mnemoinic::EVAL, 1, 2);
}

void compileIncrement(const toc& name) {
  const toc op = peek_next_token();
  const Target target = findTarget(name.text);
  if (op == "+=" || op == "-=") {
    if (target.found) {
      compileCompoundAssignment(name, op, target);
      return;
    }
    // The right side is still compiled, so that its own errors are reported and the cursor gets
    // past it; its type is then dropped.
    show_error(name, "Undeclared identifier used in " + op.text + " expression: " + name.text, kFatal);
    next_token();
    doEvaluate();
    poptype();
    return;
  }
  next_token();
  const bool increment = op == "++";
  if (!target.found) {
    show_error(name, "Undeclared identifier used in increment expression: " + name.text, kFatal);
    return;
  }
  // Compilation goes on after this error, and the push and pop below stay in balance for a type
  // that is not numeric as well.
  if (!isNumeric(target.type))
    show_error(op, increment ? "Increment can only be used on numeric types"
                             : "Decrement can only be used on numeric types",
               kFatal);
  if (target.local)
    assertDeclaredBeforeUse(target.index, name.text, op);
  pushtype(target.type);
  addMnemonics(target.local ? mnemoinic::LDVARL : mnemoinic::LDVARG, 1, target.index);
  addComment(name.text);
  // The first 1 is the operand count and the second the amount. For a local in slot 3, `i++` gives
  // LDVARL 3, ADDC 1 and STOREL 3.
  addMnemonics(increment ? mnemoinic::ADDC : mnemoinic::SUBC, 1, 1);
  addComment(increment ? "++" : "--");
  poptype();
  addMnemonics(target.local ? mnemoinic::STOREL : mnemoinic::STOREG, 1, target.index);
  addComment(name.text);
}
