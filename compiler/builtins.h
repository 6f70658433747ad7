// The built-in catalogue as the operand compiler reaches it: built-in function words,
// type conversion words, unit converters and the structure built-ins that work on
// variables. Each is entered with the word as the current token and leaves the cursor
// on the last token of the call with one type pushed.
#pragma once

#include "compiler/token.h"

// Built-in function words (kind 8) other than the structure built-ins.
void iStdMathFunctions(const toc& word);
// Type words used as conversion functions, and "jsonarray".
void iTypeConverters(const toc& word);
// Unit-converter words (kind 11).
void iStdConverters(const toc& word);
// True for the words compiled by iStructureBuiltin (container access, sizeof,
// list_keys, findelement, has_xmlattributes, xmlattributes).
bool isStructureBuiltin(const toc& word);
void iStructureBuiltin(const toc& word);
