// The reference of the language's built-ins (docs/builtins.md): one entry per built-in
// function and statement, with its arguments, result and a one-line description, grouped
// by family. The page is rendered from these entries and checked against the compiler's
// own tables: every built-in word must have exactly one entry, and an entry of a
// catalogue function must agree with the catalogue's row on the number of arguments,
// their checked types and the result type. So the page cannot drift from the compiler.
// Every entry has an example with its answer, which tests/scripts/builtins_examples_test.py
// compiles and runs through the plug-in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct BuiltinEntry {
  std::string_view family;    // the heading it is listed under
  std::string_view signature; // "name(arg: type, [optional: type], ...) -> result"; no
                              // "-> result" for a statement; "name -> result" for a value
                              // word of the run (http_status_code), written without a call
  std::string_view summary;   // one line
  std::string_view example;   // ZYL code: statements ending in ";", then an expression
  std::string_view answer;    // the text of the expression's value, string(value)
  std::string_view needs = {}; // for an example that can only be compiled here: what it
                               // needs to run ("an HTTP server" ...), and answer is empty
  std::string_view compile_error = {}; // for a word that does not compile: the first message
};

// The example of a unit converter: word(argument) gives answer.
struct ConverterExample {
  std::string_view word;
  std::string_view argument;
  std::string_view answer;
};

// The page's Markdown text. Throws std::logic_error naming every disagreement with the
// compiler's tables.
std::string renderBuiltinsReference();
