// The one compile entry: source text or tokens in, error count and package out.
//
// Every caller that compiles (the plug-in's compile functions, ZYLcompiler, the
// benchmarks and the test fixtures) goes through here. The entry owns the resets a
// compile needs: the compiler's tables, cursor and error count (resetForCompile), the
// console buffer and the stored package text; callers choose only the listing settings
// (compiler/diagnostics.h and the channel setters below). A compile without errors saves
// and installs the package through the product saver (compiler/package_driver.h), whose
// failures (file cannot be written, link errors) pass through as exceptions.
// Single-threaded, like the compiler's state.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "compiler/token.h"

namespace compiler {
enum class ListingHost;
}  // namespace compiler

// What one compile produced.
struct CompileOutput {
  int error_count = 0;  // fatal diagnostics counted; nothing was saved unless 0
  std::string package;  // the package text (empty output path) or the path written;
                        // empty when nothing was saved
};

// Compiles `tokens` as one package. An empty `output_path` keeps the package text in
// memory (CompileOutput::package); otherwise the text is written to that file.
CompileOutput compile_tokens(std::vector<toc> tokens, const std::string& output_path);

// Splits `source` into tokens, then as compile_tokens.
CompileOutput compile_source(const std::string& source, const std::string& output_path);

// Where listings and diagnostics go from now on: the console buffer (ListingHost::Plugin)
// or the two streams (ListingHost::Standalone).
void set_listing_channels(compiler::ListingHost host, std::ostream& out, std::ostream& errors);

// Plug-in shutdown: empties the compiler's tables and gives their storage back.
void release_compiler_tables();

// Back to the plug-in's settings: console-buffer listings, standard streams, no "TM"
// format, listing level 0, the package writer as product saver.
void reset_listing_settings();
