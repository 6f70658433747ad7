// Code emission, literal pools and symbol lookup.
//
// Every instruction goes through addMnemonics, which appends the code word and its
// operand words to `binary` and lists them. Operand words are signed 16-bit: an
// operand, address, pool index or variable index that does not fit is a fatal
// "Package too large" diagnostic, never a silently truncated word. Forward jumps are
// emitted with kJumpPlaceholder and patched through CommentAndPatch.
#pragma once

#include <string>

#include "core/instruction_set.h"
#include "packages/package_records.h"

// Operand of a forward jump until its target is known.
inline constexpr int kJumpPlaceholder = -1;

// Appends the instruction with `operand_count` of the operands a, b, c; returns pc.
int addMnemonics(mnemoinic op, int operand_count, int a = 0, int b = 0, int c = 0);
// The same for an opcode that has no enumerator (204, 205).
int addMnemonics(int opcode, int operand_count, int a = 0, int b = 0, int c = 0);

// Head of the listing line of the code word just appended (at deblev != 0).
void displayMnemonics(int opcode);

// Ends the listing line of the last instruction with "// text" (at deblev != 0).
void addComment(const std::string& text);

// Overwrites the word at `index` with the low 16 bits of `value`; traced at deblev > 0.
void CommentAndPatch(int index, int value);

// Emits `op` (JMP) with the placeholder as its one operand and the comment (none when
// empty); returns the index of that operand word, for patchToHere.
int emitForwardJump(mnemoinic op, const std::string& comment);

// Patches the operand word at `operand_index` with the current pc.
void patchToHere(int operand_index);

// Index of operand word `k` (from 0) of the instruction whose code word is at `address`.
inline constexpr int operandWordIndex(int address, int k) { return address + 1 + k; }

// Overwrites the address word at `index` with `value`; traced as "\nPATCH: index = value"
// at deblev != 0 (the loop exits and the TRY addresses).
void patchAddress(int index, int value);

// First index of the text in the pool, appending it when new.
int findOrAddStrings(const std::string& text);
int findOrAddNumbers(const std::string& text);
// Appends the text to the string pool without searching (function names, debug lines).
int appendString(const std::string& text);

// Appends a function record or a global, keeping the name indexes in step.
void addLabel(label function);
void addGlobal(variable global);

// First position with this exact name, or -1.
int findLocalIdentifier(const std::string& name);
int findGlobalIdentifier(const std::string& name);
int findInLabels(const std::string& name);
