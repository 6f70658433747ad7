// What the standalone compiler's driver needs of the compiler and the installer.
//
// The driver (cli/compiler_driver.h) runs the compile flow through this interface:
// ZYLcompiler passes the real compiler (cli/standalone_compiler.h), tests pass a
// stand-in that records the calls. Implementations may throw std::exception-derived
// errors from any member; the driver reports them as "Exception during compile".
#pragma once

#include <string>
#include <vector>

#include "compiler/token.h"

class CompilerBackend {
public:
  virtual ~CompilerBackend() = default;

  // Message format of the following compilations: "TM" or empty.
  virtual void set_listing_format(const std::string& format) = 0;

  // Installs the bootstrap package that every installation has.
  virtual void install_bootstrap() = 0;

  // Sets the listing level, then splits the source text into tokens.
  virtual std::vector<toc> tokenize_source(const std::string& source, int level) = 0;

  // Installs a package text; false when it is no package (link errors throw).
  virtual bool install_package_text(const std::string& text) = 0;

  // Compiles the tokens of the source file `source_name` (its file name, for the
  // diagnostics) and, without errors, writes and installs the package at
  // `output_path`. Answers the number of errors counted.
  virtual int compile_package(std::vector<toc> tokens, const std::string& source_name,
                              const std::string& output_path) = 0;
};
