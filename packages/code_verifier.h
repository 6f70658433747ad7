// The check of a package's code before it is installed.
//
// A package is only ever written by the compiler, so its code has the compiler's shapes:
// every word decodes as an instruction of the instruction table (core/instructions.def)
// with an operand count the table allows, every function starts with its ENTER, jumps,
// skips and TRY addresses stay inside their function and land on an instruction, calls
// name a function entry or a link with the callee's parameter count, and every local,
// parameter, global, string and number index lies inside its table (a function's locals
// are the ones its DECL and DECLP instructions declare, each of a type a variable has),
// each LDPARX comes right after the DECL or DECLP of its parameter and nothing jumps or
// skips onto it, TRYAGAIN stays in the CATCH block of a TRY of its function, a PUSH gives
// back the value of the POP 1 right before it (or before one conversion the instruction
// table marks converts_in_place, as the compiler's are) and nothing jumps or skips in
// between, and every entry of the number pool reads as a finite number. Code that breaks
// any of this was damaged after it was compiled and must not run.
//
// The check reads each code word a fixed number of times and each function name once:
// its cost is linear in the size of the package. It reads the record only.
#pragma once

#include <string>

struct package;

// What is wrong with the code of `record`, naming the function and code position, e.g.
// "function main, code position 12: jump to 40, outside the function"; empty when the
// code is sound. The function records must already lie inside the code (entry_pc).
std::string find_code_damage(const package& record);
