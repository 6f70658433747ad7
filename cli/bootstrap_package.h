// The compiled bootstrap package that ZYLcompiler installs before every compile.
//
// The package's text is made at build time by compiling its ZYL source with the
// compiler itself; the program links the source file that holds it. A build without
// it (the first-stage compiler that compiles that source) links a definition that
// answers the empty text, and then installs nothing.
#pragma once

#include <string_view>

// The whole package text; empty when this program carries none.
std::string_view embedded_bootstrap_package();
