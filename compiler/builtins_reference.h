// The reference of the language's built-ins (docs/builtins.md): one entry per built-in
// function and statement, with its arguments, result and a one-line description, grouped
// by family. The page is rendered from these entries and checked against the compiler's
// own tables: every built-in word must have exactly one entry, and an entry of a
// catalogue function must agree with the catalogue's row on the number of arguments,
// their checked types and the result type. So the page cannot drift from the compiler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct BuiltinEntry {
  std::string_view family;    // the heading it is listed under
  std::string_view signature; // "name(arg: type, [optional: type], ...) -> result"; no
                              // "-> result" for a statement
  std::string_view summary;   // one line
};

// The page's Markdown text. Throws std::logic_error naming every disagreement with the
// compiler's tables.
std::string renderBuiltinsReference();
