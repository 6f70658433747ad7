// Entries of the interpreter loop's jump table, decided once per package and code word.
//
// An entry below kDispatchTableSize is the opcode of the instruction that starts at
// that word. The combined entries mark runs of instructions that the loop executes in
// one go when their values are plain numbers: loading two operands (locals, integer
// or pool constants) and comparing them into a conditional jump, or computing with
// them into the stack or a local. The loop falls back to the single instructions as
// soon as a value is not a plain number, so a combined entry never changes what the
// code does.
#pragma once

#include <cstdint>
#include <vector>

#include "core/value_types.h"
#include "vm/dispatch.h"

enum DispatchEntry : uint16_t {
  kEntryGeneral = kDispatchTableSize,  // opcode outside the table (also negative words)
  kEntryCondSkip,                      // LOAD LOAD SKP_cc JMP
  kEntryCondTest,                      // LOAD LOAD CMP_cc (SKP_One | SKP_Zero) JMP
  kEntryExpr,                          // LOAD LOAD ARITH
  kEntryExprStore,                     // LOAD LOAD ARITH STOREL
  kEntryUpdate,                        // LOAD ARITH STOREL (the other operand already on the stack)
  kEntryArithmeticStore,               // ARITH STOREL (both operands already on the stack)
  kEntryAccumulate,                    // LOAD LOAD LOAD ARITH ARITH STOREL
  kEntryLoop,                          // the head of a simple numeric loop (vm/loop_plans.h)
  kEntryPlainCall,                     // CALL of a local function taking numbers and texts (below)
  kEntryPlainCall1,                    // the same with one, two or three arguments
  kEntryPlainCall2,
  kEntryPlainCall3,
  kEntryLeafCall,                      // such a CALL of a leaf function computed without a frame (vm/leaf_calls.h)
  kEntryLeafCallOfLoads,               // LDVARL, LDINT or LDNUM loads of its last arguments and a leaf CALL
  kEntryReturnLocal,                   // LDVARL RETURN 1
  kEntryTextRead,                      // LDVARL, 0-2 of (LDVARL | LDINT), a text reader (vm/text_reads.h)
  kEntryTextCompare,                   // LDVARL LDSTR CMP_cc
  kEntryModLocalInt,                   // LDVARL LDINT MOD
  kEntryDateDifference,                // POP 1, DATED, PUSH 1, DATED, SUB_LL: a date minus a date
  kEntryStepLocal,                     // LDVARL n, ADDC|SUBC c, STOREL n: a local moved by a constant
  kEntryLoadElementLocal,              // LDVARL i, LDARRVAL n: an element by a local index
  kEntryCompareJump,                   // CMP_cc (SKP_One | SKP_Zero) JMP on the two top cells
  kEntryCondSkipExpr,                  // LOAD LOAD LOAD ARITH SKP_cc JMP: a load tested against two computed
  kEntryIntLeafCall,                   // a plain CALL of an int leaf computed without a frame (vm/leaf_calls.h)
  kEntryIntLeafCallOfLoads,            // LDVARL, LDINT or LDNUM loads of its last arguments and an int leaf CALL
  kEntryCompareLoads,                  // LOAD LOAD CMP_cc: the truth pushed (x == 0 in x == 0 || y == 0)
  kEntryCopyLocal,                     // LDVARL m, STOREL n: a local given another's value (out = b)
  kEntryLongLeafCall,                  // a plain CALL of a long leaf computed without a frame (vm/leaf_calls.h)
  kEntryLongLeafCallOfLoads,           // LDVARL, LDINT or LDNUM loads of its last arguments and a long leaf CALL
  kEntryDoubleLeafCall,                // a plain CALL of a double leaf computed without a frame (vm/leaf_calls.h)
  kEntryDoubleLeafCallOfLoads,         // LDVARL, LDINT or LDNUM loads of its last arguments and a double leaf CALL
  kEntryCondSkipConverted,             // LOAD LDINT I2L|I2F SKP_cc JMP: a load tested against an int constant as a long or double
  kEntryCondTestConverted,             // LOAD LDINT I2L|I2F CMP_cc (SKP_One | SKP_Zero) JMP: the same with CMP_cc
  kEntryTextLeafCall,                  // a plain CALL of a text leaf computed without a frame (vm/leaf_calls.h)
  kEntryCount
};

// kEntryPlainCall marks a local CALL whose callee starts with its ENTER followed by
// one DECL i, t and LDPARX i pair per argument, i counting from 0, each t a number
// type or text: the loop then opens the frame and takes the arguments in one step (a
// text argument moves into its parameter). kEntryPlainCall1 to 3 mark those of one to
// three arguments, whose step knows the count.
//
// One entry per code word of `code` (words that no instruction starts at get the
// entry their bits would decode to; they are only used if a jump lands there).
std::vector<uint16_t> decode_dispatch_entries(const int16_t* code, int32_t size);

// The entry the instruction at `pc` would have if it were not a loop's head: what runs
// the head of a loop whose plan does not run (one of the shapes above, or its opcode).
uint16_t loop_head_entry(const int16_t* code, int32_t size, int32_t pc);

// True when the interpreter loop's jump table sends `opcode` to a fast path of its own
// (a row of ZYL_FAST_PATHS in vm/interpreter_loop.cpp) while all layers run.
bool fast_path_takes(int opcode);

// True when `opcode` can be part of a combined run: an instruction the shapes above are
// made of (the decoder takes no other), or one that a run's step reads past its shape
// (the JMP after a local's update, the DECL and STOZL of a callee's number and text locals).
bool combined_run_reads(int opcode);
