// The built-in catalogue as the operand compiler reaches it: built-in function words
// (builtins_catalogue.cpp and one file per family), type conversion words
// (builtins_types.cpp), unit converters (builtins_converters.cpp) and the container
// and structure built-ins that work on variables (builtins_structures.cpp). Each is
// entered with the word as the current token and leaves the cursor on the last token
// of the call with one type pushed (the few exceptions after errors are documented
// where they occur).
#pragma once

#include "compiler/token.h"

// Built-in function words (kind 8) other than the structure built-ins.
void iStdMathFunctions(const toc& word);
// Type words used as conversion functions, and "jsonarray".
void iTypeConverters(const toc& word);
// Unit-converter words (kind 11).
void iStdConverters(const toc& word);
// True for the words compiled by iStructureBuiltin (container_getdata,
// container_getfilename, getcontainer, sizeof, list_keys, findelement,
// has_xmlattributes, xmlattributes).
bool isStructureBuiltin(const toc& word);
void iStructureBuiltin(const toc& word);
