// Helpers for statement tests: listings with addresses and the first diagnostic.
#pragma once

#include <string>
#include <vector>

#include "compile_fixture.h"
#include "compiler/disassembler.h"

// The instructions from `begin` on as "address: NAME op, ...".
inline std::string addressed(const std::vector<std::int16_t>& code, int begin = 1) {
  std::string text;
  for (const DecodedInstruction& instruction : decodeInstructions(code)) {
    if (instruction.address < begin)
      continue;
    if (!text.empty())
      text += ", ";
    text += std::to_string(instruction.address) + ": " + formatInstruction(instruction);
  }
  return text;
}

// Compiles `body` as the body of "function f()" after `declarations` (pre-pass
// code) and returns the disassembly of the body alone, without the final RETURN.
inline std::string bodyCode(const std::string& declarations, const std::string& body,
                            int* errors = nullptr) {
  const CompileResult prologue = compileSource("function f()\n" + declarations + "end\n");
  const CompileResult whole = compileSource("function f()\n" + declarations + body + "\nend\n");
  if (errors != nullptr)
    *errors = whole.errors;
  std::string text = whole.disassembly.substr(prologue.disassembly.size() - std::string("RETURN").size());
  const std::string tail = ", RETURN";
  if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
    text.erase(text.size() - tail.size());
  else if (text == "RETURN")
    text.clear();
  return text;
}

// The first diagnostic of the given severity ("FATAL ERROR" or "WARNING") in a
// console text, with its position lines, or "" when there is none.
inline std::string firstDiagnostic(const std::string& console, const std::string& severity) {
  const std::size_t start = console.find("\n\n" + severity + ": ");
  if (start == std::string::npos)
    return "";
  const std::size_t line_end = console.find('\n', console.find(">At Line", start));
  return console.substr(start + 2, line_end - start - 2);
}
