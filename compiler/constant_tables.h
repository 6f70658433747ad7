// Values of the constant words and the bracket pairs, read by the operand compiler.
//
// Built from literal lists before any compile runs and never changed, so they may be
// read from any thread. Every key is a lower-case constant word of the language.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "core/file_info_types.h"

// "pi", "e": number texts, loaded from the number pool as doubles.
extern const std::unordered_map<std::string, std::string> compileTimeConstantsFloat;
// Encoding, hash and cipher mode words: integer texts, loaded from the number pool as ints.
extern const std::unordered_map<std::string, std::string> compileTimeConstantsInt;
// Border-line style words: texts, loaded from the string pool.
extern const std::unordered_map<std::string, std::string> compileTimeConstantsString;
// Platform words: FILEINFO queries answered at run time as bools.
extern const std::unordered_map<std::string, FileInfoTypes> runtimeConstants;
// Opening bracket token to its closing one: "(" ")", "{" "}", "[" "]".
extern const std::map<std::string, std::string> ParenthesisTokens;
