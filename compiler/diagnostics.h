// Compiler diagnostics, the listing channel, the caller's settings and the token cursor.
//
// Every compile message goes through show_error: a fatal one is counted in
// error_counter (a package is saved only when it is 0), a warning is not, and the
// compile goes on, up to kMaxErrors fatal ones. Where messages and listings go depends on the host: the
// plug-in writes them into the console buffer, the standalone compiler to standard
// output, or standard error in the "TM" form (see compiler_state.h, listingHost).
// Single-threaded, over the compiler's process-wide state.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "compiler/token.h"

// Severity of a diagnostic: fatal errors are counted, everything else is a warning.
enum error_type : int { kFatal = 0, kWarning = 1 };

// Deepest nesting of bodies and bracketed expressions before the compile is ended:
// the compiler recurses on them and runs on the host's thread.
inline constexpr int kMaxNestingDepth = 200;

// Most fatal diagnostics of one compile: the next one is followed by the fatal "Too
// many errors", which ends the compile; later diagnostics are not shown.
inline constexpr int kMaxErrors = 1000;

// Thrown after a fatal diagnostic that ends the compile (nesting too deep, too many
// errors); the package driver catches it. The error is already counted.
struct CompileAborted {};

// While one exists, reaching kMaxErrors throws CompileAborted; outside it (after the
// compile's catch) the limit only silences further diagnostics.
class ErrorLimitScope {
public:
  ErrorLimitScope();
  ~ErrorLimitScope();
  ErrorLimitScope(const ErrorLimitScope&) = delete;
  ErrorLimitScope& operator=(const ErrorLimitScope&) = delete;
};

void SetDebLevel(int level);
// Any format sets ListingOutputFormat; exactly "TM" also sets isTM, for good.
void SetListingFormat(const std::string& format);
void SetSourceFile(const std::string& name);

// One diagnostic at the token's line and column.
void show_error(const toc& at, const std::string& message, error_type severity);

// SourceFile ":" line ":" column ":" message, a newline, to standard error; flushed.
void TmFormatMessage(const std::string& message, int line, int column);

// Reports "Package too large: " + what once per compile (16-bit operand limits).
void reportSizeLimit(const std::string& what);

// Where listings, banners and tables go: the console buffer in the plug-in,
// standard output in the standalone compiler.
std::ostream& listingChannel();
// The same, except that the standalone compiler with the "TM" format writes nothing
// (source-line listing, jump-patch trace, package banner).
std::ostream& listingChannelUnlessTM();

// Counts one more level of nesting; a level beyond kMaxNestingDepth is a fatal error
// at `at` and throws CompileAborted. Pair with NestingGuard.
class NestingGuard {
public:
  explicit NestingGuard(const toc& at);
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// --- token cursor ---------------------------------------------------------------

// The end token: text "EOF", kind 0, line and column 0.
toc GetNullToc();

// Moves to the next token and returns it (the end token past the last one). Lists
// the source lines up to the token's line unless a scan ahead is running.
toc next_token();
// The token after the cursor, or the end token.
toc peek_next_token();
// The token at the cursor, or the end token.
toc this_token();
// The token at the cursor without a copy; the end token past the end.
const toc& current_token();
// The token after the cursor without a copy; the end token past the end.
const toc& next_token_ref();

// True when `token` ends the block whose end word is given: "else" also ends at
// "elseif" and "endif", "endcase" at ":" and "default". A quoted text never ends one.
bool valid_endcode(const toc& token, std::string_view endword);

// True for the end token and for an unquoted "EOF".
bool isEndOfInput(const toc& token);

// True for the words that close or open a function ("end", "function"): a block of
// statements never runs past them, so a block left open ends there.
bool isFunctionBoundary(const toc& token);

// When the body of a block ended at a function boundary instead of its own end word:
// reports "Missing <end word> for the <opening word> at line N" at the boundary and
// answers true, so that the block reads nothing more.
bool reportBlockLeftOpen(const toc& opening, std::string_view end_word);

// Moves the cursor onto the next ";" (or past the end); returns the kind found there.
int eat_tokens_until_EOSTM();
