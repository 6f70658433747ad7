// Control structures: if/elseif/else, while, repeat/until, for, case/default and break.
//
// Conditions and loop bounds are compiled by doEvaluate, bodies by a recursive
// parse_code that stops at the body's end word. Forward jumps are emitted with the
// placeholder and patched once their target is known; the breaks written inside a
// loop or case are collected in breakJmpDest and resolved by that statement at one
// point, its end.
#include "compiler/statements.h"

#include <ostream>
#include <vector>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/functions.h"
#include "compiler/type_stack.h"

using namespace compiler;

namespace {

// Raises a nesting counter for the lifetime of the guard.
class LevelGuard {
public:
  explicit LevelGuard(int& level) : level_(level) { ++level_; }
  ~LevelGuard() { --level_; }
  LevelGuard(const LevelGuard&) = delete;
  LevelGuard& operator=(const LevelGuard&) = delete;

private:
  int& level_;
};

// The breaks of one loop or case statement: those added to breakJmpDest while the
// scope is open. resolve() patches them to their target and removes them.
class BreakScope {
public:
  BreakScope() : mark_(breakJmpDest.size()) { breakScopes.push_back(trycatchlevel); }
  ~BreakScope() { breakScopes.pop_back(); }
  BreakScope(const BreakScope&) = delete;
  BreakScope& operator=(const BreakScope&) = delete;

  bool hasPending() const { return breakJmpDest.size() > mark_; }

  void resolve(int target) {
    for (std::size_t i = mark_; i < breakJmpDest.size(); ++i)
      CommentAndPatch(breakJmpDest[i], target);
    breakJmpDest.resize(mark_);
  }

private:
  std::size_t mark_;
};

void trace(const char* line) {
  if (deblev > 1)
    listingChannel() << line;
}

bool isLoopNumeric(int type) { return type == TYPE_INT || type == TYPE_LONG || type == TYPE_DOUBLE; }

// Pops the type of a condition compiled from `level` on; TYPE_UNDEFINED when the
// input ended before it.
int popCondition(int level) { return sp > level ? poptype() : TYPE_UNDEFINED; }

// "( condition ) then" after if or elseif, with the cursor on the word: compiles the
// condition and emits the skip and the false jump; returns that jump's operand index.
int conditionThen(const char* missing_then) {
  const int level = sp;
  next_token();
  doEvaluate();
  if (!(current_token() == ")"))
    show_error(current_token(), "Unexpected token in expression: " + current_token().text, kFatal);
  const toc then_word = next_token();
  if (!(then_word == "then"))
    show_error(then_word, missing_then + then_word.text, kFatal);
  popCondition(level);
  addMnemonics(mnemoinic::SKP_One, 0);
  return emitForwardJump(mnemoinic::JMP, "JMP Address to be patched later");
}

// A variable named by a for loop: how to load and store it.
struct LoopVariable {
  std::string name;
  mnemoinic load = mnemoinic::LDVARL;
  mnemoinic store = mnemoinic::STOREL;
  int index = 0;
  int type = TYPE_INT;
};

LoopVariable findLoopVariable(const toc& token) {
  LoopVariable v;
  v.name = token.text;
  if (const int local = findLocalIdentifier(v.name); local >= 0) {
    assertDeclaredBeforeUse(local, v.name, token);
    v.index = local;
    v.type = locals[static_cast<std::size_t>(local)].type;
    return v;
  }
  if (const int global = findGlobalIdentifier(v.name); global >= 0) {
    v.load = mnemoinic::LDVARG;
    v.store = mnemoinic::STOREG;
    v.index = global;
    v.type = globals[static_cast<std::size_t>(global)].type;
    return v;
  }
  show_error(token, "Loop control variable not declared: " + v.name + " - Auto Declaring Prohibited",
             kFatal);
  // Declared as a local int so that the rest of the loop compiles.
  v.index = declareNextLocal(v.name, TYPE_INT, TYPE_UNDEFINED, true);
  return v;
}

void emitLoad(const LoopVariable& v) {
  pushtype(v.type);
  addMnemonics(v.load, 1, v.index);
  addComment(v.name);
}

void emitStore(const LoopVariable& v, const std::string& comment) {
  addMnemonics(v.store, 1, v.index);
  addComment(comment);
}

// v = v + step, with the step below v's value on the stack.
void emitStepAddition(const LoopVariable& v) {
  emitLoad(v);
  const int variable_type = poptype();
  const int step_type = poptype();
  if (isLoopNumeric(variable_type) && isLoopNumeric(step_type)) {
    addMnemonics(arithmeticOpcode(mnemoinic::ADD_II, step_type, variable_type), 0);
    pushtype(widerNumericType(step_type, variable_type));
    poptype();
  } else {
    show_error(current_token(), "For Loop - Increment step error - mismatch typestack types", kFatal);
  }
  emitStore(v, v.name);
}

} // namespace

void ifthenelseendif() {
  trace("ENTER ifthenelseendif\n");
  const toc if_word = current_token();
  // An else followed on its line by if: meant as elseif, it opens an if of its own.
  toc else_if;
  int pending = conditionThen("Missing 'then' after if expression: ");
  std::vector<int> end_jumps;
  while (!(current_token() == "endif") && !isEndOfInput(current_token()) &&
         !isFunctionBoundary(current_token())) {
    parse_code("else");
    const toc& word = current_token();
    if (word == "else" && next_token_ref() == "if" && next_token_ref().line == word.line)
      else_if = word;
    if (word == "elseif") {
      end_jumps.push_back(emitForwardJump(mnemoinic::JMP, ""));
      if (pending != 0)
        patchToHere(pending);
      pending = conditionThen("Missing 'then' after elseif expression: ");
    } else if (word == "else") {
      end_jumps.push_back(emitForwardJump(mnemoinic::JMP, ""));
      if (pending != 0)
        patchToHere(pending);
      pending = 0;
    } else {
      break;
    }
  }
  if (isFunctionBoundary(current_token())) {
    if (else_if.kind != TOK_NONE)
      show_error(else_if, "'else if' opens a new if that needs an endif of its own: write elseif",
                 kFatal);
    else
      reportBlockLeftOpen(if_word, "endif");
  }
  if (pending != 0)
    patchToHere(pending);
  for (int jump : end_jumps)
    patchToHere(jump);
  trace("EXIT ifthenelseendif\n");
}

void whiledo() {
  trace("ENTER whiledo\n");
  const toc while_word = current_token();
  const toc after_word = next_token();
  const int level = sp;
  const int start = pc;
  doEvaluate();
  if (sp != level + 1)
    show_error(after_word, "While evaluation should return only one result", kFatal);
  const int type = popCondition(level);
  if (type != TYPE_INT && type != TYPE_LONG && type != TYPE_BOOL)
    show_error(after_word, "While expression not resulting in bool type", kWarning);
  addMnemonics(mnemoinic::SKP_One, 0);
  addComment("Skip into loop if true");
  const int exit = emitForwardJump(mnemoinic::JMP, "After endwhile");
  BreakScope breaks;
  {
    LevelGuard loop(loopLevel);
    parse_code("endwhile");
  }
  reportBlockLeftOpen(while_word, "endwhile");
  addMnemonics(mnemoinic::JMP, 1, start);
  addComment("JMP back to eval expr again");
  patchAddress(exit, pc);
  trace("EXIT whiledo\n");
  breaks.resolve(pc);
}

void repeatuntil() {
  trace("ENTER repeatUntil\n");
  const toc repeat_word = current_token();
  LevelGuard loop(loopLevel);
  const int start = pc;
  BreakScope breaks;
  parse_code("until");
  if (reportBlockLeftOpen(repeat_word, "until")) {
    breaks.resolve(pc);
    return;
  }
  const toc after_until = next_token();
  const int level = sp;
  doEvaluate();
  if (sp != level + 1)
    show_error(after_until, "Until evaluation should return only one result", kFatal);
  addMnemonics(mnemoinic::SKP_One, 0);
  addComment("Skip out of loop if true");
  addMnemonics(mnemoinic::JMP, 1, start);
  addComment("Jmp back to start");
  popCondition(level);
  breaks.resolve(pc);
}

void forendfor() {
  trace("ENTER forendfor\n");
  const toc for_word = current_token();
  LevelGuard for_level(forLoopLevel);
  LevelGuard loop(loopLevel);

  const toc open = next_token();
  toc name_token = open;
  toc after_name;
  if (open == "(") {
    name_token = next_token();
    after_name = peek_next_token();
  } else {
    show_error(open,
               "FOR loops need parameter list in parenthesis, like: 'for (i = 1, 10, 2) do': " + open.text,
               kFatal);
  }
  if (name_token.kind != TOK_IDENTIFIER)
    show_error(name_token, "FOR loops Control variable must be an identifier: " + name_token.text, kFatal);
  const LoopVariable v = findLoopVariable(name_token);
  if (!(after_name == "="))
    show_error(after_name.text.empty() ? name_token : after_name,
               "Expected '=' after loop control variable: " + v.name, kFatal);

  // Start value.
  next_token();
  const int base = sp;
  doEvaluate();
  const int start_type = popCondition(base);
  emitStore(v, "Control identifier: " + v.name);
  if (!isLoopNumeric(start_type))
    show_error(name_token, "Control identifier evaluation expects numeric result: " + v.name, kFatal);

  // Test against the end value; the direction is fixed by a leading "-" on the step.
  const int loop_start = pc;
  emitLoad(v);
  doEvaluate();
  const toc separator = current_token();
  const toc step_sign = peek_next_token();
  popCondition(base); // the end value
  popCondition(base); // the control variable
  addMnemonics(step_sign == "-" ? mnemoinic::SKP_GEQ : mnemoinic::SKP_LEQ, 0);
  addComment("<=");
  const int exit = emitForwardJump(mnemoinic::JMP, "Jump after loop");

  // The step stays on the operand stack while the body runs.
  if (separator == ",") {
    doEvaluate();
  } else {
    addMnemonics(mnemoinic::LDNUM, 1, findOrAddNumbers("1"));
    pushtype(TYPE_INT);
    addComment("Default step variable");
  }
  const int level = sp;
  const int step_type = level >= 0 ? typestack[level] : TYPE_UNDEFINED;
  BreakScope breaks;
  {
    const int saved_protect = stackProtectLevel;
    stackProtectLevel = forLoopLevel - 1;
    parse_code("endfor");
    stackProtectLevel = saved_protect;
  }
  reportBlockLeftOpen(for_word, "endfor");
  if (sp == level && level >= 0 && typestack[level] != step_type) {
    show_error(current_token(), "Type of steps variable in for loop has changed after content", kFatal);
  } else if (sp != level) {
    show_error(current_token(),
               "Stack pointer not the same after content in for-loop finished: before: " +
                   std::to_string(level) + ", after: " + std::to_string(sp),
               kWarning);
    sp = level;
    if (level >= 0)
      typestack[level] = step_type;
  }

  emitStepAddition(v);
  addMnemonics(mnemoinic::JMP, 1, loop_start);
  addComment("To start of loop");
  // A break leaves from the body, where the step is on the stack: it lands on a POP.
  const int break_exit = pc;
  if (breaks.hasPending()) {
    addMnemonics(mnemoinic::POP, 1, 1);
    addComment("Break exits go here");
  }
  patchAddress(exit, pc);
  trace("EXIT forendfor\n");
  breaks.resolve(break_exit);
}

void casedefaultendcase() {
  trace("ENTER case_default_endcase\n");
  const toc case_word = current_token();
  next_token();
  int pending = -1;
  std::vector<int> end_jumps;
  BreakScope breaks;
  while (!(current_token() == "endcase") && !isEndOfInput(current_token()) &&
         !isFunctionBoundary(current_token())) {
    const toc branch = current_token();
    const toc after = peek_next_token();
    if (branch == "default") {
      if (pending != -1)
        patchToHere(pending);
      pending = -1;
      parse_code("endcase");
      break;
    }
    if (!(branch == ":"))
      show_error(branch, "Case block need each branch to start with a colon: " + branch.text, kFatal);
    if (!(after == "("))
      show_error(after, "Case branch condition must be enclosed in parenthesis (): " + branch.text,
                 kFatal);
    if (pending != -1)
      patchToHere(pending);
    const int level = sp;
    const toc open = next_token();
    doEvaluate();
    if (popCondition(level) != TYPE_BOOL)
      show_error(open, "Result of branch expression is not BOOL: " + open.text, kFatal);
    addMnemonics(mnemoinic::SKP_One, 0);
    addComment("Jmp into branch");
    pending = emitForwardJump(mnemoinic::JMP, "Jmp into next condition");
    parse_code("endcase");
    if (!(current_token() == "endcase"))
      end_jumps.push_back(emitForwardJump(mnemoinic::JMP, "JMP to endcase"));
  }
  reportBlockLeftOpen(case_word, "endcase");
  if (pending != -1)
    patchToHere(pending);
  for (int jump : end_jumps)
    patchToHere(jump);
  breaks.resolve(pc);
}

void compileBreak(const toc& word) {
  if (breakScopes.empty()) {
    show_error(word, "break used outside for/case/repeat/while", kFatal);
    return;
  }
  // A break out of a TRY body (or its catch body) ends the TRY statement first.
  for (int level = trycatchlevel; level > breakScopes.back(); --level) {
    addMnemonics(mnemoinic::ENDTRY, 0);
    addComment("Leave the TRY statement");
  }
  breakJmpDest.push_back(emitForwardJump(mnemoinic::JMP, "JMP Break"));
}
