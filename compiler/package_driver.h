// The compile entry: one source's tokens to a saved and installed package.
//
// parse_toc compiles package, use and global statements and function definitions,
// then, when no fatal error was counted, hands the compiled tables to the product
// saver (the package writer by default), which writes the package text and installs
// it. Diagnostics and listings go where compiler_state's listingHost says. A failure
// of the saver (file cannot be opened, link error) leaves parse_toc as an exception.
#pragma once

#include <string>
#include <vector>

#include "compiler/compiler_state.h"
#include "compiler/token.h"

// Replaces the product saver; nullptr restores the package writer. Tests use it to
// capture the tables; the compiler does not depend on how saving is done.
void setProductSaver(ProductSaver saver);

// Compiles one package from its tokens. `outputPath` empty: the package text goes
// into internal_storage; otherwise it is written to that file.
// The openings that the last tokenize() found unclosed (compiler::unclosedOpenings) are
// fatal errors at their line and column.
void parse_toc(std::vector<toc> tokens, const std::string& outputPath);

// Plug-in shutdown: unregisters and removes every installed package, empties the
// compiler's tables and gives their storage back.
void clearGlobalParserData();
