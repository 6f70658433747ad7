// Texts that describe installed functions: the type words of the language and of
// FileMaker, and the prototype lines of ZYL_GetAllPrototypes, the run functions' error
// messages and the preferences window. Functions are addressed by package index and
// function index in the installed-package list.
#pragma once

#include <string>

// The language's word for a value type ("int", "float", "JSON", ...); empty outside 0..11.
std::string strFromZYLType(int type);
// FileMaker's word for a value type ("num", "text", "PTREE", ...); empty for 11 and
// outside 0..10.
std::string strFromType(int type);

// "FM: ZYL_run(\"name\"; num_a)\n", or "FM: ZYLU_name(num_a; text_b)\n" for a function
// with a FileMaker id.
std::string getPrototype(int package_index, int function_index);
// getPrototype without "FM: ", ending ") // ->" + return word + "\n".
std::string getPrototypePref(int package_index, int function_index);
// "ZYL: int res = name(int_a, string_b)\n".
std::string getPrototypeZYL(int package_index, int function_index);
// "name(int_a, string_b) ->int", no line end.
std::string getPrototypeZYLPref(int package_index, int function_index);

// The listing of ZYL_GetAllPrototypes: one block per installed package, then a closing
// line of 57 "=".
std::string all_prototypes_listing();
