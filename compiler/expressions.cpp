// Expression driver, operator precedence and the inline conditional.
#include "compiler/expressions.h"

#include <array>
#include <string_view>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/type_stack.h"

using namespace compiler;

namespace {

// Compiles expressions by precedence climbing and emits postfix code while reading. The driver
// compiles a first operand, then hands each operator to doExecute, which compiles the right
// operand, recurses for tighter operators and returns the first token it could not use. That token
// is already consumed, so it is passed on by value and not read again. The inline conditional runs
// the same driver for both branches and joins them with patched jumps.
struct Priority {
  std::string_view text;
  int priority;
};

// Operator priorities; ";" ends an expression like the other terminating tokens.
constexpr std::array<Priority, 23> kPriorities = {{
    {"", 0},   {"<", 3},  {">", 3},  {"<=", 3}, {">=", 3}, {"==", 3},
    {"!=", 3}, {"\xE2\x89\xA0", 3},   {"||", 1}, {"&&", 2}, {"+", 4},
    {"-", 4},  {"*", 5},  {"/", 5},  {"^", 6},  {"%^", 6}, {")", 0},
    {"}", 0},  {"]", 0},  {",", 0},  {"=", 0},  {"?", 0},  {":", 0},
}};

constexpr std::array<std::string_view, 6> kTerminatingTokens = {")", "}", "]", ";", ",", ":"};

bool isTerminating(const toc& token) {
  // A quoted ")" or "," is an operand, not the end of the expression.
  if (token.kind == TOK_LITERAL)
    return false;
  for (std::string_view text : kTerminatingTokens)
    if (token.text == text)
      return true;
  return false;
}

} // namespace

int iFuncPriority(const toc& token) {
  if (token.kind != TOK_LITERAL) {
    if (token.text == ";")
      return 0;
    for (const Priority& row : kPriorities)
      if (token.text == row.text)
        return row.priority;
  }
  show_error(token, "Error evaluating expression", kFatal);
  return 0;
}

void doEvaluate() {
  NestingGuard nesting(next_token_ref());
  if (!iFactor())
    return;
  toc token = next_token();
  if (token.kind == TOK_NONE || isTerminating(token))
    return;
  while (true) {
    token = doExecute(token);
    if (isTerminating(token) || token.kind == TOK_NONE || token.text.empty() ||
        token.kind == TOK_RESERVEDWORD)
      break;
  }
  if (token.kind == TOK_RESERVEDWORD)
    --toc_pnt; // the statement compiler reads the reserved word again
}

toc doExecute(toc op) {
  const int priority = iFuncPriority(op);
  if (priority == 0)
    return toc{};
  while (true) {
    if (!iFactor())
      return GetNullToc();
    toc next = next_token();
    int next_priority = iFuncPriority(next);
    // In a + b * c the "+" (4) waits while the recursive call compiles "*" (5), so the code comes
    // out as a b c * +.
    while (next_priority > priority) {
      next = doExecute(next);
      next_priority = iFuncPriority(next);
    }
    doCalc(op);
    // Equal priority stays in the loop, which groups from the left: in a - b - c the first "-" is
    // emitted before c is read.
    if (next_priority != priority)
      return next;
    op = std::move(next);
  }
}

void inline_if() {
  const toc question = this_token();
  if (poptype() != TYPE_BOOL)
    show_error(question, "Inline IF (?) requre a boolean expression", kFatal);
  addMnemonics(mnemoinic::SKP_One, 0);
  addComment("Inline; Into True section");
  const int else_jump = emitForwardJump(mnemoinic::JMP, "Inline: JMP to ELSE block");
  doEvaluate();
  if (this_token().text != ":")
    show_error(this_token(), "Inline IF require ':' as Else separator", kFatal);
  // Emitted before else_jump is patched, so that the else target lies behind this jump and not on
  // it.
  const int end_jump = emitForwardJump(mnemoinic::JMP, "Inline JMP to End (;) block");
  patchToHere(else_jump);
  doEvaluate();
  patchToHere(end_jump);
}
