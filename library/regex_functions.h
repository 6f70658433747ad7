// Regular expressions of the language: whole-text match, first match, extraction of every
// match with its groups, and replacement.
//
// Patterns use the Perl-compatible default syntax of Boost.Regex, case-sensitive, and are
// compiled anew for each call. Texts are searched as UTF-8 byte strings, so offsets and
// character classes are byte-based; invalid UTF-8 is searched like any other bytes.
// An invalid pattern, or a search that exceeds the matcher's complexity limits
// (catastrophic backtracking), throws std::runtime_error with the matcher's message.
// The virtual machine's handlers read the operands, call these and store the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zyl {

// REGEX_MATCH: whether the pattern matches the whole text.
bool regex_match_text(std::string_view pattern, std::string_view text);

// REGEX_SEARCH: byte offset of the first match, or -1.
int64_t regex_search_text(std::string_view pattern, std::string_view text);

// REGEX_EXTRACT: one item per match, left to right: the whole match followed, for each
// capture group, by `separator` and the group's text (empty when it did not take part).
// Each search starts where the last match ended and treats that point as the start of the
// text; after an empty match the search moves on by one character.
std::vector<std::string> regex_extract(std::string_view pattern, std::string_view text,
                                       std::string_view separator = "\n");

// REGEX_REPLACE: every non-overlapping match replaced by `replacement`, read in the
// Perl-like format syntax ($&, $1, $`, $', \$ and backslash escapes).
std::string regex_replace_text(std::string_view pattern, std::string_view text,
                               std::string_view replacement);

}  // namespace zyl
