// TRY/CATCH statements and tryagain.
//
// try B1 catch B2 endtry compiles to: TRY catch, end; B1; JMP end; catch: CATCH; B2;
// end: ENDTRY. The two TRY operands and the jump after B1 are patched once the CATCH
// and ENDTRY addresses are known. One level of TRY per function body.
#include "compiler/statements.h"

#include <ostream>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/type_stack.h"

using namespace compiler;

namespace {

// Operands of TRY until the CATCH and ENDTRY addresses are known.
constexpr int kTryAddressPlaceholder = 0;
// Operand of the jump over the catch body until the ENDTRY address is known.
constexpr int kTryJumpPlaceholder = -10;

} // namespace

void tryendtry() {
  const toc try_word = current_token();
  if (deblev > 1)
    listingChannel() << "ENTER tryendtry\n";
  if (trycatchlevel != 0)
    show_error(try_word, "Nested TRY/CATCH/END TRY block is not allowed: ", kFatal);
  ++trycatchlevel;

  const int try_address = pc;
  addMnemonics(mnemoinic::TRY, 2, kTryAddressPlaceholder, kTryAddressPlaceholder);
  const int catch_operand = operandWordIndex(try_address, 0);
  const int end_operand = operandWordIndex(try_address, 1);

  parse_code("catch");
  const bool left_open = reportBlockLeftOpen(try_word, "catch");

  const int jump_address = pc;
  addMnemonics(mnemoinic::JMP, 1, kTryJumpPlaceholder);
  const int jump_operand = operandWordIndex(jump_address, 0);

  patchAddress(catch_operand, pc);
  if (deblev > 1)
    listingChannel() << "ENTER catchblock\n";
  addMnemonics(mnemoinic::CATCH, 0);

  const int saved_in_catch = incatchblock;
  incatchblock = 1;
  if (!left_open) {
    parse_code("endtry");
    reportBlockLeftOpen(try_word, "endtry");
  }
  incatchblock = saved_in_catch;

  const int end = pc;
  addMnemonics(mnemoinic::ENDTRY, 0);
  patchAddress(end_operand, end);
  patchAddress(jump_operand, end);
  --trycatchlevel;
}

void compileTryAgain(const toc& word) {
  if (incatchblock == 0)
    show_error(word, "TRY AGAIN cannot be used outside CATCH block", kFatal);
  if (!(next_token_ref() == "(")) {
    addMnemonics(mnemoinic::TRYAGAIN, 1, 0);
    return;
  }
  const int level = sp;
  doEvaluate();
  if (sp > level && poptype() != TYPE_INT)
    show_error(word, "Parameter to TRY AGAIN should be integer type", kFatal);
  addMnemonics(mnemoinic::TRYAGAIN, 1, 1);
}
