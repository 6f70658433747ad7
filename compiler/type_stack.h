// The compile-time type stack and the conversions it chooses.
//
// Every value the emitted code leaves on the operand stack has one entry here, so
// the types choose instruction variants and conversions. A full or an empty stack
// throws std::invalid_argument ("stack overflow", "stack underflow"), which the
// package driver reports and counts as a fatal error.
#pragma once

#include <string>

#include "core/instruction_set.h"
#include "core/value_types.h"

void pushtype(int type);
// Removes and returns the top type; warns in the console below a for loop's level.
int poptype();

// Arithmetic class: bool counts as int, date, time and timestamp as long; 0 for
// container, negative and unknown values.
int type_class(int type);

// Emits the conversion between two classes (I2L, A2F, F2A, ...), or nothing.
void convertType(int from_class, int to_class);

// A conversion that may stand between POP 1 and PUSH 1, converting the value below the
// top where it lies. Only an instruction that core/instructions.def marks
// converts_in_place makes one, checked when the compiler is built, so that the code the
// compiler writes is code the installer accepts.
class InPlaceConversion {
 public:
  consteval InPlaceConversion(mnemoinic op) : op_(op) {
    if (!convertsInPlace(op))
      throw "this conversion is not marked converts_in_place in core/instructions.def";
  }
  constexpr mnemoinic op() const { return op_; }

 private:
  mnemoinic op_;
};

// Converts the value below the top: POP 1, the conversion, PUSH 1, the POP and the
// PUSH listed with their comments (none when empty).
void convertBelowTop(InPlaceConversion conversion, const std::string& pop_comment = {},
                     const std::string& push_comment = {});

// Brings the two top operands (left below right) to one class; the left one is
// converted between POP 1 and PUSH 1. Does not touch the type stack.
void balanceTypes(int left, int right);

// Conversion for storing a value of type `from` into a target of type `to`; returns
// the resulting type, or reports the missing converter as a fatal error and returns `to`.
int addTypeConverter(int from, int to);

// The instruction of an arithmetic family (ADD_II, SUB_II, MUL_II, DIV_II) for two
// numeric operand types: the family holds nine opcodes in the order II IL IF LI LL
// LF FI FL FF (I int, L long, F double).
int arithmeticOpcode(mnemoinic family_first, int left, int right);

// The wider of two numeric types in the order int < long < double.
int widerNumericType(int left, int right);
