// The compiler as ZYLcompiler runs it (see standalone_compiler.h).
#include "cli/standalone_compiler.h"

#include <ostream>

#include "cli/bootstrap_package.h"
#include "compiler/compile.h"
#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/tokenizer.h"
#include "core/diagnostics_channel.h"
#include "packages/package_installer.h"
#include "packages/package_state.h"

// Runs the compiler through its process-wide functions, with their messages sent to the two
// streams given here. The streams must outlive the object, which keeps a reference to `out`. The
// listing level and the source name are global settings too, so they are set right before the
// tokenizer or compile call.
StandaloneCompiler::StandaloneCompiler(std::ostream& out, std::ostream& errors) : out_(out) {
  set_listing_channels(compiler::ListingHost::Standalone, out, errors);
  set_diagnostics_channel(out);
  set_package_progress_stream(&out);
  set_install_message_stream(&out);
}

void StandaloneCompiler::set_listing_format(const std::string& format) {
  SetListingFormat(format);
  // Must follow SetListingFormat, since isTM is read for the format just chosen.
  set_package_progress_stream(compiler::isTM ? nullptr : &out_);
}

void StandaloneCompiler::install_bootstrap() {
  const std::string_view text = embedded_bootstrap_package();
  // A build that embeds no package gives an empty text, and nothing is installed.
  if (!text.empty())
    installPackage(std::string(text)); // its outcome does not stop the compile
}

std::vector<toc> StandaloneCompiler::tokenize_source(const std::string& source, int level) {
  SetDebLevel(level);
  return tokenize(source);
}

bool StandaloneCompiler::install_package_text(const std::string& text) {
  return installPackage(text);
}

int StandaloneCompiler::compile_package(std::vector<toc> tokens, const std::string& source_name,
                                        const std::string& output_path) {
  SetSourceFile(source_name);
  return compile_tokens(std::move(tokens), output_path).error_count;
}
