// The tokenizer (see tokenizer.h).
#include "compiler/tokenizer.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "compiler/compiler_state.h"

namespace {

constexpr std::array<std::string_view, kLastTokenKind + 1> kTokenKindNames = {
    "TOK_NONE",         "TOK_NUMBER",      "TOK_LITERAL", "TOK_IDENTIFIER", "TOK_FILEMAKER",
    "TOK_OPERATOR",     "TOK_EOSTM",       "TOK_RESERVEDWORD", "TOK_STDFUNCTION",
    "TOK_TYPEDEF",      "TOK_CONSTANT",    "TOK_CONVERTER",    "TOK_DATELITERAL",
};

// The two-byte operators; no other pair of operator characters combines.
constexpr std::array<std::string_view, 11> kTwoByteOperators = {
    "++", "--", "+=", "-=", ">=", "<=", "!=", "==", "||", "&&", "%^",
};

constexpr std::string_view kNotEqualSign = "\xE2\x89\xA0"; // "≠" in UTF-8

constexpr bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }
constexpr bool isLetter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
constexpr bool isNumberByte(unsigned char b) { return isDigit(b) || b == '.'; }
constexpr bool isIdentifierStart(unsigned char b) { return isLetter(b) || b == '$' || b == '_'; }
constexpr bool isIdentifierByte(unsigned char b) { return isIdentifierStart(b) || isDigit(b); }
constexpr bool isDateLiteralByte(unsigned char b) {
  return isDigit(b) || b == '-' || b == ':' || b == 'T';
}
// Space and tab; the byte A0 (the tail of a UTF-8 no-break space) counts as a space.
constexpr bool isBlank(unsigned char b) { return b == ' ' || b == '\t' || b == 0xA0; }

constexpr std::array<bool, 256> buildOperatorBytes() {
  std::array<bool, 256> table{};
  for (unsigned char b : std::string_view("+-*/(){}[]^=,:><!&|?"))
    table[b] = true;
  return table;
}
constexpr std::array<bool, 256> kOperatorBytes = buildOperatorBytes();

bool isTwoByteOperator(unsigned char b, unsigned char n) {
  for (std::string_view pair : kTwoByteOperators)
    if (static_cast<unsigned char>(pair[0]) == b && static_cast<unsigned char>(pair[1]) == n)
      return true;
  return false;
}

char asciiLower(unsigned char b) {
  return static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
}

// Token kind of a lower-cased identifier; the order of the tests decides
// "xmlattributes", which is both a reserved and a built-in function word.
TokenKind identifierKind(std::string_view text) {
  if (isReservedWord(text))
    return TOK_RESERVEDWORD;
  if (isFunctionWord(text))
    return TOK_STDFUNCTION;
  if (isTypedefWord(text))
    return TOK_TYPEDEF;
  if (isValueConverterWord(text))
    return TOK_CONVERTER;
  if (isConstantWord(text))
    return TOK_CONSTANT;
  if (text.find("::") != std::string_view::npos || text.front() == '$')
    return TOK_FILEMAKER;
  return TOK_IDENTIFIER;
}

bool mergesWithPrevious(std::string_view previous, std::string_view text) {
  return shouldCombineStruct(previous, text, endTokens) ||
         (previous == "try" && text == "again") ||
         shouldCombineArray(previous, text, arrayTokens);
}

// One run over one source text. Offsets are size_t; line and column are stored as
// the token record's 32-bit values.
class Tokenizer {
public:
  Tokenizer(std::string_view source, std::vector<std::string>& lines, std::vector<toc>& unclosed)
      : src_(source.data()), size_(source.size()), lines_(lines), unclosed_(unclosed) {}

  std::vector<toc> run();

private:
  // The byte at `offset`; 0 past the end. A NUL byte of the text is a byte like any
  // other, so only atEnd() says where the text ends.
  unsigned char byteAt(std::size_t offset) const {
    return offset < size_ ? static_cast<unsigned char>(src_[offset]) : 0;
  }
  bool atEnd() const { return pos_ >= size_; }
  std::int32_t column() const { return static_cast<std::int32_t>(pos_ - line_start_); }
  // Length of the line end at `offset`: 2 for CR LF, 1 for a lone LF or CR, else 0.
  std::size_t lineEndLength(std::size_t offset) const;
  // Stores the line that ends at `offset` and starts the next one after the line end.
  void endLine(std::size_t offset, std::size_t length, bool trimmed);
  // At a line end inside a literal: keeps its bytes in `text`, stores the line
  // trimmed and moves past it. False when there is no line end here.
  bool takeLineEndInto(std::string& text);
  // True when the three bytes of "≠" start at `offset`.
  bool notEqualSignAt(std::size_t offset) const {
    return byteAt(offset) == 0xE2 && byteAt(offset + 1) == 0x89 && byteAt(offset + 2) == 0xA0;
  }
  void emit(TokenKind kind, std::string text, std::string display_text, std::int32_t line,
            std::int32_t column);
  // Records an opening that the end of the text cut off.
  void noteUnclosed(std::string delimiter, std::int32_t line, std::int32_t column) {
    unclosed_.push_back(toc{std::move(delimiter), {}, TOK_NONE, line, column});
  }

  void skipLineComment();
  void skipBlockComment();
  void scanNumber();
  void scanDateLiteral();
  void scanIdentifier();
  void scanOperator();
  void scanQuotedText(unsigned char delimiter);
  void scanDoubleAtText();
  void scanAtText();

  const char* src_;
  std::size_t size_;
  std::vector<std::string>& lines_;
  std::vector<toc>& unclosed_;
  std::vector<toc> tokens_;
  std::size_t pos_ = 0;
  std::size_t line_start_ = 0;
  std::int32_t line_ = 1;
};

std::size_t Tokenizer::lineEndLength(std::size_t offset) const {
  const unsigned char b = byteAt(offset);
  if (b == '\n')
    return 1;
  if (b != '\r')
    return 0;
  return byteAt(offset + 1) == '\n' ? 2 : 1;
}

void Tokenizer::endLine(std::size_t offset, std::size_t length, bool trimmed) {
  std::string line(src_ + line_start_, offset - line_start_);
  if (trimmed)
    trim(line);
  lines_.push_back(std::move(line));
  ++line_;
  line_start_ = offset + length;
}

bool Tokenizer::takeLineEndInto(std::string& text) {
  const std::size_t length = lineEndLength(pos_);
  if (length == 0)
    return false;
  text.append(src_ + pos_, length);
  endLine(pos_, length, true);
  pos_ += length;
  return true;
}

void Tokenizer::emit(TokenKind kind, std::string text, std::string display_text,
                     std::int32_t line, std::int32_t column) {
  if (text.empty() && kind != TOK_LITERAL)
    return;
  // Quoted texts never take part in merging: a literal "end" stays a literal.
  if (kind != TOK_LITERAL && !tokens_.empty()) {
    toc& last = tokens_.back();
    if (last.kind != TOK_LITERAL && mergesWithPrevious(last.text, text)) {
      last.text += text;
      return;
    }
  }
  tokens_.push_back(toc{std::move(text), std::move(display_text), kind, line, column});
}

void Tokenizer::skipLineComment() {
  while (!atEnd() && byteAt(pos_) != '\n' && byteAt(pos_) != '\r')
    ++pos_;
}

// Ends after the first "*/" whose "*" is the opening one or later, so "/*/" is a
// whole comment. Without an end it runs to the end of the text and is noted as unclosed.
void Tokenizer::skipBlockComment() {
  const std::int32_t line = line_;
  const std::int32_t col = column();
  pos_ += 1;
  while (!atEnd()) {
    if (byteAt(pos_) == '*' && byteAt(pos_ + 1) == '/') {
      pos_ += 2;
      return;
    }
    if (std::size_t length = lineEndLength(pos_)) {
      endLine(pos_, length, true);
      pos_ += length;
      continue;
    }
    ++pos_;
  }
  noteUnclosed("/*", line, col);
}

// Digits and dots, then an optional exponent letter, sign and further digits and
// dots. No sign before the number and no hexadecimal form.
void Tokenizer::scanNumber() {
  const std::size_t start = pos_;
  const std::int32_t col = column();
  while (isNumberByte(byteAt(pos_)))
    ++pos_;
  if (byteAt(pos_) == 'e' || byteAt(pos_) == 'E') {
    ++pos_;
    if (byteAt(pos_) == '+' || byteAt(pos_) == '-')
      ++pos_;
    while (isNumberByte(byteAt(pos_)))
      ++pos_;
  }
  emit(TOK_NUMBER, std::string(src_ + start, pos_ - start), {}, line_, col);
}

void Tokenizer::scanDateLiteral() {
  const std::size_t start = pos_;
  const std::int32_t col = column();
  ++pos_;
  while (isDateLiteralByte(byteAt(pos_)))
    ++pos_;
  if (byteAt(pos_) == '!')
    ++pos_;
  emit(TOK_DATELITERAL, std::string(src_ + start, pos_ - start), {}, line_, col);
}

void Tokenizer::scanIdentifier() {
  const std::int32_t col = column();
  std::string text;
  std::string display;
  while (true) {
    const unsigned char b = byteAt(pos_);
    if (isIdentifierByte(b)) {
      text += asciiLower(b);
      display += static_cast<char>(b);
      ++pos_;
    } else if (b == ':' && byteAt(pos_ + 1) == ':') {
      text += "::";
      display += "::";
      pos_ += 2;
    } else {
      break;
    }
  }
  const TokenKind kind = identifierKind(text);
  emit(kind, std::move(text), std::move(display), line_, col);
}

void Tokenizer::scanOperator() {
  const std::int32_t col = column();
  if (notEqualSignAt(pos_)) {
    pos_ += kNotEqualSign.size();
    emit(TOK_OPERATOR, std::string(kNotEqualSign), {}, line_, col);
    return;
  }
  const std::size_t length = isTwoByteOperator(byteAt(pos_), byteAt(pos_ + 1)) ? 2 : 1;
  std::string text(src_ + pos_, length);
  pos_ += length;
  emit(TOK_OPERATOR, std::move(text), {}, line_, col);
}

// Escapes: \n, \r, \t, \\ and a backslash before the opening quote; before any
// other byte the backslash stays. Line ends inside stay in the text. A text that the
// end of the source cuts off is kept as read and noted as unclosed.
void Tokenizer::scanQuotedText(unsigned char delimiter) {
  const std::int32_t line = line_;
  const std::int32_t col = column();
  std::string text;
  ++pos_;
  while (true) {
    if (atEnd()) {
      noteUnclosed(std::string(1, static_cast<char>(delimiter)), line, col);
      break;
    }
    const unsigned char b = byteAt(pos_);
    if (b == delimiter) {
      ++pos_;
      break;
    }
    if (b == '\\') {
      const unsigned char n = byteAt(pos_ + 1);
      char resolved = 0;
      switch (n) {
      case 'n': resolved = '\n'; break;
      case 'r': resolved = '\r'; break;
      case 't': resolved = '\t'; break;
      case '\\': resolved = '\\'; break;
      default:
        if (n == delimiter)
          resolved = static_cast<char>(delimiter);
      }
      if (resolved != 0) {
        text += resolved;
        pos_ += 2;
        continue;
      }
      text += '\\';
      ++pos_;
      continue;
    }
    if (takeLineEndInto(text))
      continue;
    text += static_cast<char>(b);
    ++pos_;
  }
  emit(TOK_LITERAL, std::move(text), {}, line, col);
}

// Everything up to the next "@@", without escapes; without one, up to the end of the
// source, noted as unclosed.
void Tokenizer::scanDoubleAtText() {
  const std::int32_t line = line_;
  const std::int32_t col = column();
  std::string text;
  pos_ += 2;
  while (true) {
    if (atEnd()) {
      noteUnclosed("@@", line, col);
      break;
    }
    if (byteAt(pos_) == '@' && byteAt(pos_ + 1) == '@') {
      pos_ += 2;
      break;
    }
    if (takeLineEndInto(text))
      continue;
    text += static_cast<char>(byteAt(pos_));
    ++pos_;
  }
  emit(TOK_FILEMAKER, std::move(text), {}, line, col);
}

// Everything up to the next "@" (consumed) or line feed (not consumed). A text
// ended by a line feed is followed by a ";" so that it can stand alone as a
// statement. A lone CR stays in the text; a CR LF pair ends it like an LF.
void Tokenizer::scanAtText() {
  const std::int32_t line = line_;
  const std::int32_t col = column();
  std::string text;
  bool ended_by_line_feed = false;
  ++pos_;
  while (true) {
    if (atEnd())
      break;
    const unsigned char b = byteAt(pos_);
    if (b == '@') {
      ++pos_;
      break;
    }
    if (b == '\n' || (b == '\r' && byteAt(pos_ + 1) == '\n')) {
      ended_by_line_feed = true;
      break;
    }
    text += static_cast<char>(b);
    if (b == '\r')
      endLine(pos_, 1, true);
    ++pos_;
  }
  const bool add_end_of_statement = ended_by_line_feed && !text.empty();
  emit(TOK_FILEMAKER, std::move(text), {}, line, col);
  if (add_end_of_statement)
    emit(TOK_EOSTM, ";", {}, line, col);
}

std::vector<toc> Tokenizer::run() {
  // About one token per five source bytes in typical code: saves most regrowth.
  tokens_.reserve(size_ / 5 + 16);
  while (true) {
    const unsigned char b = byteAt(pos_);
    if (std::size_t length = lineEndLength(pos_)) {
      endLine(pos_, length, false);
      pos_ += length;
      continue;
    }
    if (atEnd()) {
      lines_.emplace_back(src_ + line_start_, pos_ - line_start_);
      return std::move(tokens_);
    }
    const unsigned char n = byteAt(pos_ + 1);
    if (b == '/' && n == '/') {
      skipLineComment();
    } else if (b == '/' && n == '*') {
      skipBlockComment();
    } else if (isNumberByte(b)) {
      scanNumber();
    } else if (b == '!' && isDigit(n)) {
      scanDateLiteral();
    } else if (isIdentifierStart(b)) {
      scanIdentifier();
    } else if (kOperatorBytes[b] || (b == '%' && n == '^') ||
               notEqualSignAt(pos_)) {
      scanOperator();
    } else if (isBlank(b)) {
      ++pos_;
    } else if (b == '@' && n == '@') {
      scanDoubleAtText();
    } else if (b == '"' || b == '\'') {
      scanQuotedText(b);
    } else if (b == ';') {
      emit(TOK_EOSTM, ";", {}, line_, column());
      ++pos_;
    } else if (b == '@') {
      scanAtText();
    } else {
      ++pos_; // begins no token
    }
  }
}

} // namespace

std::string_view tokenKindName(std::int32_t kind) {
  if (kind < 0 || kind > kLastTokenKind)
    return {};
  return kTokenKindNames[static_cast<std::size_t>(kind)];
}

std::vector<toc> tokenize(std::string_view source) {
  compiler::linebuffer.clear();
  compiler::unclosedOpenings.clear();
  return Tokenizer(source, compiler::linebuffer, compiler::unclosedOpenings).run();
}

void trim(std::string& text) {
  constexpr std::string_view kTrimmed = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kTrimmed);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const std::size_t last = text.find_last_not_of(kTrimmed);
  text.erase(last + 1);
  text.erase(0, first);
}

bool shouldCombineStruct(std::string_view previous, std::string_view text,
                         const OrderedWordSet& endTokens) {
  return previous == "end" && endTokens.contains(text);
}

bool shouldCombineArray(std::string_view previous, std::string_view text,
                        const OrderedWordSet& arrayTokens) {
  return previous == "array" && arrayTokens.contains(text);
}
