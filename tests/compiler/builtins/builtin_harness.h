// Compiles one expression inside a function whose locals have every value type, and
// returns what the built-in catalogue made of it: the code, the type stack and the
// fatal messages. The locals (index, type):
//   i 0 int, l 1 long, d 2 double, s 3 string, b 4 bool, dt 5 date, t 6 time,
//   ts 7 timestamp, a 8 array, x 9 XML, j 10 JSON, c 11 container.
// The globals: g 0 array, gj 1 JSON, gc 2 container, gx 3 XML.
#pragma once

#include <string>
#include <vector>

struct CallOutcome {
  std::string code;                  // "LDSTR 0, LENGTH", from address 0
  std::vector<int> types;            // type stack after the expression, bottom first
  std::vector<std::string> messages; // fatal messages in order
  std::string console;               // everything the compiler wrote
};

CallOutcome compileCall(const std::string& expression, int deblev = 0);

// One row of a family table: expression, code, pushed type, messages.
struct CallCase {
  const char* expression;
  const char* code;
  int type; // the one type left on the type stack; -1 when none is left
  std::vector<std::string> messages = {};
};

// Compiles every case and compares code, type and messages.
void expectCalls(const std::vector<CallCase>& cases);
