// Diagnostics, listing channel and token cursor (see diagnostics.h).
#include "compiler/diagnostics.h"

#include <ostream>
#include <streambuf>
#include <string>

#include "compiler/compiler_state.h"
#include "core/consolle.h"

using namespace compiler;

namespace {

// A stream that discards everything, for listing output the host leaves out.
class NullBuffer : public std::streambuf {
protected:
  // Returning the character instead of EOF counts as success, so the stream does not go into a
  // failed state.
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

std::ostream& nullStream() {
  // One discarding stream for the process; it holds no state worth resetting.
  static NullBuffer buffer;
  // Declared after the buffer it points to, so it is destroyed first.
  static std::ostream stream(&buffer);
  return stream;
}

// Static because callers receive it by reference.
const toc& endToken() {
  // The shared end token; never modified.
  static const toc token{"EOF", "", TOK_NONE, 0, 0};
  return token;
}

// Any index outside the tokens, negative ones included, yields the end token. Otherwise the
// reference points into gtoc, and inserting tokens there can invalidate it; this_token() and
// peek_next_token() hand out copies.
const toc& tokenAt(std::int64_t index) {
  if (index < 0 || index >= toc_count)
    return endToken();
  return gtoc[static_cast<std::size_t>(index)];
}

// Copies the source lines up to `line` into the listing, each once.
void listSourceLinesUpTo(int line) {
  while (curline < line) {
    std::ostream& out = listingChannelUnlessTM();
    const std::size_t index = static_cast<std::size_t>(curline);
    out << "\n// " << (curline + 1) << ": "
        << (index < linebuffer.size() ? linebuffer[index] : std::string());
    ++curline;
  }
}

} // namespace

void SetDebLevel(int level) { deblev = level; }

void SetListingFormat(const std::string& format) {
  ListingOutputFormat = format;
  if (format == "TM")
    isTM = true;
}

void SetSourceFile(const std::string& name) { SourceFile = name; }

std::ostream& listingChannel() {
  if (listingHost == ListingHost::Plugin)
    return consolle;
  return *standardOutput;
}

std::ostream& listingChannelUnlessTM() {
  if (listingHost == ListingHost::Standalone && isTM)
    return nullStream();
  return listingChannel();
}

// Adds no space before the message; show_error supplies it, giving for example "name:12:5: error:
// text".
void TmFormatMessage(const std::string& message, int line, int column) {
  *standardError << SourceFile << ":" << line << ":" << column << ":" << message << "\n";
  standardError->flush();
}

void show_error(const toc& at, const std::string& message, error_type severity) {
  if (errorLimitReported)
    return;
  const bool fatal = severity == kFatal;
  if (listingHost == ListingHost::Plugin) {
    consolle << (fatal ? "\n\nFATAL ERROR: " : "\n\nWARNING: ") << message << "\n>At Line number "
             << at.line << " Position: " << at.column << "\n";
  } else if (isTM) {
    TmFormatMessage((fatal ? " error: " : " warning: ") + message, at.line, at.column);
  } else {
    *standardOutput << message << "\n>At Line number " << at.line << " Position: " << at.column
                    << "\n";
  }
  // Only fatal diagnostics count. The nested call raises the counter past kMaxErrors, so the
  // equality fails there and the recursion stops after one step. The flag is set afterwards, or
  // the closing message would itself be dropped.
  if (fatal && ++error_counter == kMaxErrors) {
    show_error(at, "Too many errors", kFatal);
    errorLimitReported = true;
    // Outside an ErrorLimitScope the compile carries on with its diagnostics muted.
    if (errorLimitAborts)
      throw CompileAborted{};
  }
}

ErrorLimitScope::ErrorLimitScope() { errorLimitAborts = true; }

ErrorLimitScope::~ErrorLimitScope() { errorLimitAborts = false; }

void reportSizeLimit(const std::string& what) {
  if (sizeLimitReported)
    return;
  // Set before reporting, since show_error may throw.
  sizeLimitReported = true;
  show_error(this_token(), "Package too large: " + what, kFatal);
}

NestingGuard::NestingGuard(const toc& at) {
  if (++nestingDepth <= kMaxNestingDepth)
    return;
  // A constructor that throws gets no destructor call, so the level is given back here, before
  // show_error, which may throw as well.
  --nestingDepth;
  show_error(at, "Nesting too deep: more than " + std::to_string(kMaxNestingDepth) +
                     " levels of blocks or brackets", kFatal);
  throw CompileAborted{};
}

NestingGuard::~NestingGuard() { --nestingDepth; }

toc GetNullToc() { return endToken(); }

toc next_token() {
  // Advances even past the last token, so repeated calls at the end keep returning the end token.
  ++toc_pnt;
  if (toc_pnt >= toc_count)
    return endToken();
  const toc& token = gtoc[static_cast<std::size_t>(toc_pnt)];
  // A scan ahead skips the listing but still changes parenthesisLevel below.
  if (!inPreParsing) {
    if (deblev > 2)
      *standardOutput << "(" << token.text << ")";
    listSourceLinesUpTo(token.line);
  }
  if (token == ")")
    --parenthesisLevel;
  else if (token == "(")
    ++parenthesisLevel;
  return token;
}

// Looking ahead leaves the cursor, the listing and parenthesisLevel untouched.
toc peek_next_token() { return tokenAt(toc_pnt + 1); }

toc this_token() { return tokenAt(toc_pnt); }

const toc& current_token() { return tokenAt(toc_pnt); }

const toc& next_token_ref() { return tokenAt(toc_pnt + 1); }

bool isEndOfInput(const toc& token) { return token.kind == TOK_NONE || token == "EOF"; }

// The kind is checked too, so a literal reading "end" is no boundary.
bool isFunctionBoundary(const toc& token) {
  return token.kind == TOK_RESERVEDWORD && (token.text == "end" || token.text == "function");
}

// The cursor stays on the boundary word, so each enclosing block can report its own missing end
// word. Plain end of input returns false without a message.
bool reportBlockLeftOpen(const toc& opening, std::string_view end_word) {
  const toc& at = current_token();
  if (!isFunctionBoundary(at))
    return false;
  show_error(at, "Missing " + std::string(end_word) + " for the " + opening.text + " at line " +
                     std::to_string(opening.line),
             kFatal);
  return true;
}

// An if body also stops at elseif and endif, and a case branch at the ":" that opens the next one.
// A literal with the same text never ends a body.
bool valid_endcode(const toc& token, std::string_view endword) {
  if (token.kind == TOK_LITERAL)
    return false;
  if (endword == "else")
    return token.text == "else" || token.text == "elseif" || token.text == "endif";
  if (endword == "endcase")
    return token.text == ":" || token.text == "default" || token.text == "endcase";
  return token.text == endword;
}

// Stops on the end-of-statement token without consuming it, and does not move if already there.
// TOK_NONE means the input ran out first.
int eat_tokens_until_EOSTM() {
  toc token = this_token();
  while (token.kind != TOK_NONE && token.kind != TOK_EOSTM)
    token = next_token();
  return token.kind;
}
