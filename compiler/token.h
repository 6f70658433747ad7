// The token record that the tokenizer produces and the compiler consumes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Token kinds. The names are those printed by the compiler's token dump.
enum TokenKind : std::int32_t {
  TOK_NONE = 0,          // end token of the cursor ("EOF"); never made by the tokenizer
  TOK_NUMBER = 1,        // number, bytes as written
  TOK_LITERAL = 2,       // quoted text, escapes resolved
  TOK_IDENTIFIER = 3,    // lower-cased identifier that is no word of the word tables
  TOK_FILEMAKER = 4,     // "::" or "$" identifier, "@" text or "@@" text
  TOK_OPERATOR = 5,      // one or two operator characters, or "≠"
  TOK_EOSTM = 6,         // ";"
  TOK_RESERVEDWORD = 7,  // word of reserved_words
  TOK_STDFUNCTION = 8,   // word of functions_words
  TOK_TYPEDEF = 9,       // word of typedef_words
  TOK_CONSTANT = 10,     // word of constant_words
  TOK_CONVERTER = 11,    // word of value_converters
  TOK_DATELITERAL = 12,  // "!" date or time literal, "!" signs included
};

inline constexpr std::int32_t kLastTokenKind = TOK_DATELITERAL;

// Name of a token kind ("TOK_NUMBER", ...); empty outside 0..12.
std::string_view tokenKindName(std::int32_t kind);

struct toc {
  std::string text;         // as compared: identifiers lower-cased, escapes resolved
  std::string display_text; // identifiers as written; empty for other tokens
  TokenKind kind = TOK_NONE;
  std::int32_t line = 0;    // source line of the first byte, from 1
  std::int32_t column = 0;  // byte offset of the first byte within its line, from 0

  // Both comparisons are false for a quoted text: a quoted ")" or "end" never closes,
  // ends or matches anything the compiler tests with them.
  bool operator==(std::string_view other) const { return kind != TOK_LITERAL && text == other; }
  bool operator!=(std::string_view other) const { return kind != TOK_LITERAL && text != other; }
};
