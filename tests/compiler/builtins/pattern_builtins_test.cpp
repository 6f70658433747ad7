// Built-ins for Markdown, regular expressions and character sets.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// Checks the instructions, result types and messages of the Markdown, regular expression and
// character set calls. Built-ins with optional arguments put the number given into the
// instruction, and those with a fixed count leave it out.
TEST(PatternBuiltins, Calls) {
  // markdown2html and mdsnippet share one instruction. Its first operand is 0 or 1 to tell them
  // apart and its second is the argument count, so mdsnippet with two arguments gives
  // MARKDOWN2HTML 1 2.
  expectCalls({
      {"markdown2html(\"readme.md\")", "LDSTR 0, MARKDOWN2HTML 0 1", TYPE_STRING},
      {"mdsnippet(\"# Title\", \"monokai\")", "LDSTR 0, LDSTR 1, MARKDOWN2HTML 1 2", TYPE_STRING},
      {"markdown2html(s, 1, b, j)", "LDVARL 3, LDINT 1, LDVARL 4, LDVARL 10, MARKDOWN2HTML 0 4",
       TYPE_STRING},
      {"regex_match(\"[0-9]+\", s)", "LDSTR 0, LDVARL 3, REGEX_MATCH", TYPE_BOOL},
      {"regex_search(\"b\", \"abc\")", "LDSTR 0, LDSTR 1, REGEX_SEARCH", TYPE_INT},
      {"regex_extract(\"[a-z]+\", s, \";\")", "LDSTR 0, LDVARL 3, LDSTR 1, REGEX_EXTRACT 3",
       TYPE_ARRAY},
      {"regex_extract(\"[a-z]+\", s)", "LDSTR 0, LDVARL 3, REGEX_EXTRACT 2", TYPE_ARRAY},
      {"regex_replace(\"a\", s, \"b\")", "LDSTR 0, LDVARL 3, LDSTR 1, REGEX_REPLACE", TYPE_STRING},
      {"from_utf(s, \"latin1\")", "LDVARL 3, LDSTR 0, FROM_UTF", TYPE_STRING},
      {"to_utf(s, \"latin1\")", "LDVARL 3, LDSTR 0, TO_UTF", TYPE_STRING},
  });
}

TEST(PatternBuiltins, Messages) {
  // A count outside 1-4 is reported, yet the operand still holds the number given, 0 or 5, and is
  // not clamped to the range. In to_utf(1, d) the DOUBLE message therefore precedes the INTEGER
  // one.
  expectCalls({
      {"markdown2html()", "MARKDOWN2HTML 0 0", TYPE_STRING,
       {"'markdown2html' Wrong number of parameters: Required: 1-4 given: 0"}},
      {"markdown2html(s, s, s, s, s)",
       "LDVARL 3, LDVARL 3, LDVARL 3, LDVARL 3, LDVARL 3, MARKDOWN2HTML 0 5", TYPE_STRING,
       {"'markdown2html' Wrong number of parameters: Required: 1-4 given: 5"}},
      {"regex_match(\"[0-9]+\", 42)", "LDSTR 0, LDINT 42, REGEX_MATCH", TYPE_BOOL,
       {"Expected parameter to be STRING, is: INTEGER"}},
      // The last argument is checked first.
      {"to_utf(1, d)", "LDINT 1, LDVARL 2, TO_UTF", TYPE_STRING,
       {"Expected parameter to be STRING, is: DOUBLE",
        "Expected parameter to be STRING, is: INTEGER"}},
      {"regex_replace(s, s)", "LDVARL 3, LDVARL 3, REGEX_REPLACE", TYPE_STRING,
       {"'regex_replace' Wrong number of parameters: Required: 3 given: 2"}},
  });
}

} // namespace
