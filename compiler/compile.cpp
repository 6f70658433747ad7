// The one compile entry (see compile.h).
#include "compiler/compile.h"

#include <iostream>
#include <utility>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/package_driver.h"
#include "compiler/tokenizer.h"

CompileOutput compile_tokens(std::vector<toc> tokens, const std::string& output_path) {
  // An exception out of parse_toc skips the clear at the end, so text of an earlier compile could
  // still be here and would pass for this one's package.
  compiler::internal_storage.clear();
  parse_toc(std::move(tokens), output_path);
  CompileOutput output;
  output.error_count = compiler::error_counter;
  output.package = std::move(compiler::internal_storage);
  // A moved-from string has unspecified content; this makes it empty for certain.
  compiler::internal_storage.clear();
  return output;
}

// The source is split before compile_tokens is entered, so tokenizing comes ahead of its clearing.
CompileOutput compile_source(const std::string& source, const std::string& output_path) {
  return compile_tokens(tokenize(source), output_path);
}

void release_compiler_tables() { compiler::releaseTables(); }

void set_listing_channels(compiler::ListingHost host, std::ostream& out, std::ostream& errors) {
  // Only the addresses of the streams are kept, so both must outlive later output.
  compiler::listingHost = host;
  compiler::standardOutput = &out;
  compiler::standardError = &errors;
}

void reset_listing_settings() {
  set_listing_channels(compiler::ListingHost::Plugin, std::cout, std::cerr);
  compiler::ListingOutputFormat.clear();
  compiler::isTM = false;
  SetDebLevel(0);
  setProductSaver(nullptr);
}
