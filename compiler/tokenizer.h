// The tokenizer: ZYL source text to a list of tokens.
//
// One pass over the bytes with at most three bytes of look-ahead. It reports
// nothing itself: bytes that begin no token are skipped, malformed numbers or date
// literals are passed on as tokens for the compiler to judge, and a block comment,
// quoted text or "@@" text that is never closed ends at the end of the text and is
// listed in compiler::unclosedOpenings, which the compile reports as errors. Each
// call refills compiler::linebuffer with the source lines and that list, so it is
// not reentrant. An LF, a CR or a CR LF pair ends a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/token.h"
#include "compiler/word_tables.h"

// Tokens of a source text, in source order. A NUL byte is read like any other byte:
// it stays in a quoted text, is skipped in a comment and begins no token elsewhere. Identifiers get their
// kind from the word tables; "end if", "try again" and "array int" (and the other
// words of endTokens / arrayTokens) merge into one token that keeps the position,
// kind and display text of its first word.
std::vector<toc> tokenize(std::string_view source);

// Removes spaces, tabs, CRs and LFs at both ends, in place.
void trim(std::string& text);

// True when `previous` is "end" and `text` is one of `endTokens`.
bool shouldCombineStruct(std::string_view previous, std::string_view text,
                         const OrderedWordSet& endTokens);

// True when `previous` is "array" and `text` is one of `arrayTokens`.
bool shouldCombineArray(std::string_view previous, std::string_view text,
                        const OrderedWordSet& arrayTokens);
