// A small assembler for virtual-machine tests: mnemonic text -> code words -> an
// installed package, so that instructions can be tested without the compiler.
//
// Syntax, one item per line; ";" starts a comment:
//   func NAME PARAMS        starts a function: its label, then ENTER name, PARAMS
//   NAME:                   a jump label (operands may name it)
//   MNEMONIC [OPERAND ...]  one instruction; the operand count is the number given
//   .word N                 one raw code word
//   .global NAME TYPE       a global of var_types number TYPE
//   .link NAME PACKAGE      a link entry for a call into another package
// Operands: an integer, a label, "@func" (entry of a function of this package),
// "link:NAME" (index of a link entry), "str:TEXT" or a quoted "TEXT" (string-pool
// index; \n \" \\ escapes), "num:TEXT" (number-pool index). Position 0 holds THROW, as
// in compiled code. Malformed text throws std::runtime_error with the line number.
#pragma once

#include <string>

#include "packages/package_state.h"

// Builds a package record named `name` from assembler text.
package assemble(const std::string& name, const std::string& source);

// Places the record in `pack` (replacing a package of the same name), resolves the
// link tables of all installed packages by name, gives the globals their cells and
// rebuilds the function maps. Returns the package index.
int install_assembled(package record);

// `text` as a quoted string operand, with \n, \" and \\ escaped.
std::string quoted(const std::string& text);

// assemble + install_assembled.
int install_source(const std::string& name, const std::string& source);
