// The expression compiler: operator precedence, operands, binary operators and calls.
//
// An expression starts at the token after the cursor and ends with its terminating
// token as the current token. Operands are emitted in source order and each
// operator after its operands (postfix code); every value left on the operand stack
// has one entry on the compile-time type stack. Errors are fatal diagnostics and the
// compile goes on with a plausible type. Recursive through brackets, arguments and
// indexes (bounded by NestingGuard); single-threaded over the compiler state.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "compiler/token.h"
#include "packages/package_records.h"

// Compiles one expression; leaves exactly one type on the type stack (none when the
// input ended before its first operand).
void doEvaluate();

// Precedence climbing: compiles the right operand of `op` (whose left operand is
// compiled), tighter operators after it, `op`, and further operators of its priority;
// returns the first token of lower priority (already consumed).
toc doExecute(toc op);

// Binding strength of an operator token, 1 (||) to 6 (^, %^); 0 for terminators.
// Any other token is a fatal "Error evaluating expression", then 0.
int iFuncPriority(const toc& token);

// The inline conditional; the condition is compiled and "?" is the current token.
// Leaves the then-type below the else-type on the type stack.
void inline_if();

// One operand; false only when the input ended where an operand was expected.
bool iFactor();

// Emits the binary operator for the two types on top of the type stack.
void doCalc(const toc& op);

// For "+" of a text and a value of `right` type on top: the value's conversion to text;
// false after the "Cannot concatenate" error at `op` for a type that has none.
bool convertForConcatenation(const toc& op, int right);
// doCalc with an operator token made from `op`.
void easyCalc(const std::string& op);
// Loads a number literal as a double (".0" appended when the text has no ".").
void addNumLiteral(std::string text);
void addMulFF(const std::string& text);
void addDivFF(const std::string& text);
void addAddFF(const std::string& text);
void addSubFF(const std::string& text);

// Calls of the package's own functions (CALL entry, count) and of used packages
// (CALL 0, link index, count). `in_calculation` is false for call statements, whose
// returned value is dropped with POP 1.
void iCallFunction(const toc& name, const label& function, bool in_calculation);
void iCallFunction(const toc& name, int link_index, bool in_calculation);
// Compiles a call of a function of a used package; false (nothing done) when none has it.
bool FindAndDoExtCallFunction(const toc& name, bool in_calculation);

// Reads `text` with a strftime-style format into a calendar time that starts zeroed;
// throws std::runtime_error "Invalid date/time format: " + text when it does not fit,
// "Date out of range: " + text for a year outside 1 to 9999 and "No such day in the
// calendar: " + text for a day its month does not have (2024-02-30, 2023-02-29).
std::tm parseDateTime(const std::string& text, const std::string& format, std::tm start = {});
// Seconds since 1970-01-01 of a calendar time read as UTC.
std::int64_t toUnixTimestamp(const std::tm& time);
