// Compiles ZYL source in tests and captures what the compiler produced: the tables
// handed to the package saver, the diagnostics and the listing of each host form.
#pragma once

#include <optional>
#include <string>

#include "compiler/compiler_state.h"
#include "packages/package_format.h"
#include "packages/package_records.h"

struct CompileOptions {
  int deblev = 0;
  compiler::ListingHost host = compiler::ListingHost::Plugin;
  bool tm_format = false; // standalone "TM" diagnostics (isTM is sticky in the compiler,
                          // the fixture resets it between compiles)
};

struct CompileResult {
  int errors = 0;
  std::string console;                    // console buffer after the compile
  std::string out;                        // standalone standard output
  std::string err;                        // standalone standard error
  std::optional<CompiledPackage> product; // the saved tables, when saved
  std::vector<std::int16_t> code;         // the product's code, or what was emitted
  std::string disassembly;                // code after THROW at address 0
};

CompileResult compileSource(const std::string& source, const CompileOptions& options = {});

// The record of a function `name`(int) -> int, for package records that tests place
// in the installed-package list directly.
label intFunctionLabel(const std::string& name);




