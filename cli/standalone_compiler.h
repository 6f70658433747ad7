// The compiler, package writer and installer as ZYLcompiler runs them.
//
// There is no FileMaker here: installed packages register no functions and keep no
// value cells for globals. The compiler's listing, progress lines and diagnostics go
// to the `out` stream, the "TM" diagnostics to the `errors` stream, and so do the
// writer's and installer's progress lines unless the "TM" format is chosen. One per
// program: it points the compiler's process-wide output settings at its streams.
#pragma once

#include <iosfwd>

#include "cli/compiler_backend.h"

class StandaloneCompiler final : public CompilerBackend {
public:
  StandaloneCompiler(std::ostream& out, std::ostream& errors);
  StandaloneCompiler(const StandaloneCompiler&) = delete;
  StandaloneCompiler& operator=(const StandaloneCompiler&) = delete;

  void set_listing_format(const std::string& format) override;
  void install_bootstrap() override;
  std::vector<toc> tokenize_source(const std::string& source, int level) override;
  bool install_package_text(const std::string& text) override;
  int compile_package(std::vector<toc> tokens, const std::string& source_name,
                      const std::string& output_path) override;

private:
  std::ostream& out_;
};
