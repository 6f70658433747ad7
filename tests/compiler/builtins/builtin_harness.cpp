// Test harness: one expression compiled against a prepared function state.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/disassembler.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/tokenizer.h"
#include "core/consolle.h"

namespace {

// Compiles a single expression with the real compiler and reports the code, the types left on the
// stack and the error messages. The compiler keeps its state in globals, so compileCall resets
// that state, declares a fixed set of variables and only then evaluates. expectCalls runs a table
// of cases through it.
struct LocalSpec {
  const char* name;
  var_types type;
};
// The position in this table is the local's index in the generated code: i is 0, s is 3 and c is
// 11. A new entry belongs at the end, or the indexes in expected code shift.
constexpr LocalSpec kLocals[] = {
    {"i", TYPE_INT},     {"l", TYPE_LONG},      {"d", TYPE_DOUBLE},    {"s", TYPE_STRING},
    {"b", TYPE_BOOL},    {"dt", TYPE_DATE},     {"t", TYPE_TIME},      {"ts", TYPE_TIMESTAMP},
    {"a", TYPE_ARRAY},   {"x", TYPE_XML},       {"j", TYPE_JSON},      {"c", TYPE_CONTAINER},
};

constexpr LocalSpec kGlobals[] = {
    {"g", TYPE_ARRAY}, {"gj", TYPE_JSON}, {"gc", TYPE_CONTAINER}, {"gx", TYPE_XML}};

// Returns the text between each "FATAL ERROR: " and the following "\n>At Line". If that ending is
// missing, substr takes the rest of the console text.
std::vector<std::string> fatalMessages(const std::string& console) {
  static const std::string kHead = "FATAL ERROR: ";
  std::vector<std::string> messages;
  for (std::size_t at = console.find(kHead); at != std::string::npos;
       at = console.find(kHead, at + 1)) {
    const std::size_t from = at + kHead.size();
    const std::size_t to = console.find("\n>At Line", from);
    messages.push_back(console.substr(from, to - from));
  }
  return messages;
}

} // namespace

// The order matters: the console is cleared before anything can write to it, and the compile and
// function state are reset before variables are added.
CallOutcome compileCall(const std::string& expression, int deblev) {
  compiler::listingHost = compiler::ListingHost::Plugin;
  SetDebLevel(deblev);
  consolle_clear();
  compiler::resetForCompile(tokenize((expression + ";").c_str()));
  compiler::resetForFunction();
  compiler::CurrentFunctionName.assign(1, 'f');  // by character: GCC 12 misreads a literal assignment here (-Wrestrict)
  for (const LocalSpec& spec : kLocals) {
    variable local;
    local.name = spec.name;
    local.type = spec.type;
    local.index = static_cast<std::int16_t>(compiler::locals.size());
    // Array locals hold strings; other types have no element type.
    local.element_type = spec.type == TYPE_ARRAY ? TYPE_STRING : TYPE_UNDEFINED;
    compiler::locals.push_back(local);
    // Kept in step with locals, one flag per variable, so that the variables count as declared
    // already.
    compiler::seenDeclaredInPass2.push_back(true);
  }
  for (const LocalSpec& spec : kGlobals) {
    variable global;
    global.name = spec.name;
    global.type = spec.type;
    global.index = static_cast<std::int16_t>(compiler::globals.size());
    addGlobal(global);
  }
  // One before the first token, so that evaluation starts with token 0.
  compiler::toc_pnt = -1;
  CallOutcome outcome;
  try {
    doEvaluate();
  } catch (const std::exception& error) {
    // Written in the form of a fatal error, so that fatalMessages returns an exception as one more
    // message, "exception " and its text.
    consolle << "\n\nFATAL ERROR: exception " << error.what() << "\n>At Line 0";
  }
  outcome.code = disassemble(compiler::binary, 0);
  // sp is the index of the top entry, so the loop includes it: with sp at 0 there is one type, and
  // below 0 there is none.
  for (int i = 0; i <= compiler::sp; ++i)
    outcome.types.push_back(compiler::typestack[i]);
  outcome.console = consolle_take();
  outcome.messages = fatalMessages(outcome.console);
  // The level is global, so it goes back to 0 for the next call.
  SetDebLevel(0);
  return outcome;
}

void expectCalls(const std::vector<CallCase>& cases) {
  for (const CallCase& c : cases) {
    const CallOutcome outcome = compileCall(c.expression);
    EXPECT_EQ(outcome.code, c.code) << c.expression;
    // A negative type stands for an expression that leaves nothing on the stack; otherwise exactly
    // one value must remain.
    const std::vector<int> types =
        c.type < 0 ? std::vector<int>{} : std::vector<int>{c.type};
    EXPECT_EQ(outcome.types, types) << c.expression;
    EXPECT_EQ(outcome.messages, c.messages) << c.expression;
  }
}
