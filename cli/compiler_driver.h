// The driver of ZYLcompiler: command line to exit code.
//
// `run_zylcompiler` is the program: it parses the command line, derives the package
// path, and runs the compile flow of `compileSourceFile`: bootstrap package, source
// file, its package and use statements, the packages it uses (found through the
// dependency registry, cli/dependency_registry.h), the compile itself, and the
// registry entry of the new package. Every message goes to the two streams given
// (standard output and standard error in the program). Exit code 0 after -v, -h and
// a package compiled; 1 for a refused command line and for a compile that failed or
// counted errors, so build tools can rely on it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "compiler/token.h"

class CompilerBackend;

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// How one compile flow ended.
enum class CompileOutcome {
  Compiled,      // package written, installed and recorded in the registry
  CompileErrors, // the compiler counted errors and printed them; nothing written
  Failed,        // the flow stopped before or around the compile, with a message
};

// A token's line (from 1) and column (from 0), as compiler messages give them.
struct SourcePosition {
  int line = 0;
  int column = 0;
};

// The package and use statements of a source, as its tokens give them.
struct SourceDeclarations {
  std::string package_name;                // the last package statement's name; empty if none
  std::vector<std::string> used_packages;  // every use statement's name, in source order
  std::vector<SourcePosition> used_at;     // where each of those names stands
};

// Reads the names after the words package and use (never after quoted texts that
// spell them); the last token has no name after it.
SourceDeclarations scan_package_statements(const std::vector<toc>& tokens);

// Installs a package file. False, with a message on `out`, when the file cannot be
// read or holds no package; link errors of the installer pass through.
bool loadCompiledPackageFile(CompilerBackend& compiler, const std::string& path,
                             std::ostream& out);

// Compiles the source file `input` into the package file `output` at listing level
// `level`, reporting on `out` and `errors` (registry messages).
CompileOutcome compileSourceFile(CompilerBackend& compiler, const std::string& input,
                                 const std::string& output, int level, std::ostream& out,
                                 std::ostream& errors);

// The whole program for the arguments after the program name; answers the exit code.
int run_zylcompiler(const std::vector<std::string>& arguments, CompilerBackend& compiler,
                    std::ostream& out, std::ostream& errors);
