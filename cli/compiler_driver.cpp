// The driver of ZYLcompiler (see compiler_driver.h).
#include "cli/compiler_driver.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "cli/command_line.h"
#include "cli/compiler_backend.h"
#include "cli/dependency_registry.h"
#include "packages/package_installer.h"

namespace {

// The whole content of a regular file; false when it cannot be read.
bool read_file(const std::string& path, std::string& content) {
  std::error_code error;
  // Opening a directory as a stream can succeed on Linux, so it is ruled out first. The error code
  // only keeps the call from throwing: for a missing path the answer is false, and the open below
  // fails instead.
  if (std::filesystem::is_directory(path, error))
    return false;
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return false;
  content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// The token kind is compared too, so a token of another kind with the same text, such as a string
// literal, starts no statement.
bool is_statement_word(const toc& token, std::string_view word) {
  return token.kind == TOK_RESERVEDWORD && token.text == word;
}

// Installs, in order, the package files of the packages the source uses and of the
// packages those use. False, with a message at the use statement, when a used package
// or one it uses has no entry.
bool load_used_packages(CompilerBackend& compiler, const std::string& input,
                        const SourceDeclarations& declarations, DependencyRegistry& registry,
                        std::ostream& out) {
  // All used names are resolved into this one list before anything is installed, so an unresolved
  // name stops the compile before any used package is loaded.
  std::vector<std::string> load_list;
  for (std::size_t i = 0; i < declarations.used_packages.size(); ++i) {
    const std::string& name = declarations.used_packages[i];
    // compileSourceFile has already installed the bootstrap package, so a use of it needs no
    // registry entry. The second loop tests again because the list can also hold names that other
    // packages use.
    if (name == kBootstrapPackageName)
      continue;
    if (!resolveDependencies(registry, name, load_list)) {
      // used_at runs parallel to used_packages, so the same index gives the position of the name
      // in the use statement.
      const SourcePosition& at = declarations.used_at[i];
      out << input << ":" << at.line << ":" << at.column
          << ": error: Failed to resolve dependency: " << name << "\n";
      return false;
    }
  }
  for (const std::string& name : load_list) {
    if (name == kBootstrapPackageName)
      continue;
    if (const auto path = findPackagePath(registry, name))
      loadCompiledPackageFile(compiler, *path, out); // a failure is reported by the compile
  }
  return true;
}

// The package path as the registry keeps it: absolute, so that later compiles in
// other working folders find the file.
std::string registry_path_of(const std::string& output) {
  // With the error code, a failure falls back to the path as given instead of throwing.
  // Normalizing works on the text alone: from /work/app, "../lib/a" is kept as "/work/lib/a".
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(output, error);
  return error ? output : absolute.lexically_normal().string();
}

void record_package(DependencyRegistry& registry, const std::string& registry_file,
                    const SourceDeclarations& declarations, const std::string& output,
                    std::ostream& errors) {
  // A refused entry leaves the registry file unwritten. The package is already on disk by then, so
  // the compile still counts as successful and only the message tells of it.
  if (!setDependencyEntry(registry, declarations.package_name, registry_path_of(output),
                          declarations.used_packages)) {
    errors << "Error: Package name '" << declarations.package_name
           << "' cannot be recorded in the dependency file\n";
    return;
  }
  saveDependencyFile(registry, registry_file, errors);
}

// The order matters: used packages must be installed before the source that needs them is
// compiled, and the package is recorded only after a compile without errors. Each early return
// leaves the registry file as it was.
CompileOutcome compile_flow(CompilerBackend& compiler, const std::string& input,
                            const std::string& output, int level, std::ostream& out,
                            std::ostream& errors) {
  std::string source;
  if (!read_file(input, source)) {
    out << input << ":0:0: error: Cannot open file\n";
    return CompileOutcome::Failed;
  }
  std::vector<toc> tokens = compiler.tokenize_source(source, level);
  if (tokens.empty()) {
    out << input << ":1:1: error: No tokens found in file\n";
    return CompileOutcome::Failed;
  }
  // Scanned here because the tokens are moved into compile_package below and cannot be read
  // afterwards.
  const SourceDeclarations declarations = scan_package_statements(tokens);
  const std::string registry_file = dependencyFilePath();
  DependencyRegistry registry;
  loadDependencyFile(registry, registry_file);
  if (!load_used_packages(compiler, input, declarations, registry, out))
    return CompileOutcome::Failed;
  if (compiler.compile_package(std::move(tokens), fileNameOf(input), output) > 0)
    return CompileOutcome::CompileErrors;
  record_package(registry, registry_file, declarations, output, errors);
  out << "Compiled successfully: " << output << "\n";
  return CompileOutcome::Compiled;
}

// True when writing `output` would replace the file `input`.
bool is_same_file(const std::string& input, const std::string& output) {
  // The text comparison settles equal paths even when the file does not exist. equivalent finds
  // different spellings and links to one file, such as "a" and "./a"; an output that does not
  // exist yet makes it answer false through the error code.
  std::error_code error;
  return input == output || std::filesystem::equivalent(input, output, error);
}

} // namespace

// Looks at each pair of neighbouring tokens, anywhere in the source: "package a; use b;" gives the
// package name a and one used package b. A later package statement replaces the name, while a
// repeated use is added again. Writing the bound as i + 1 keeps it right for an empty list, where
// size() - 1 would wrap around.
SourceDeclarations scan_package_statements(const std::vector<toc>& tokens) {
  SourceDeclarations declarations;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (is_statement_word(tokens[i], "package"))
      declarations.package_name = tokens[i + 1].text;
    else if (is_statement_word(tokens[i], "use")) {
      declarations.used_packages.push_back(tokens[i + 1].text);
      declarations.used_at.push_back({tokens[i + 1].line, tokens[i + 1].column});
    }
  }
  return declarations;
}

bool loadCompiledPackageFile(CompilerBackend& compiler, const std::string& path,
                             std::ostream& out) {
  std::string text;
  if (!read_file(path, text)) {
    out << "ZYL: error: failed to open package file '" << path << "'\nCompile this package first.\n";
    return false;
  }
  try {
    // A plain false falls through to the general message at the end; an exception prints its
    // reason first and then reaches the same message.
    if (compiler.install_package_text(text))
      return true;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so this handler must stand before the general one.
    // Running out of memory says nothing about the file, and compileSourceFile ends the compile
    // with it.
    throw;
  } catch (const std::exception& error) {
    // A damaged file is refused as any other that does not install, with its reason.
    out << "ZYL: error: " << install_failure_text(error) << "\n";
  }
  out << "ZYL: error: failed to load compiled package from '" << path
      << "'\nCompile this package first.\n";
  return false;
}

CompileOutcome compileSourceFile(CompilerBackend& compiler, const std::string& input,
                                 const std::string& output, int level, std::ostream& out,
                                 std::ostream& errors) {
  try {
    // Inside the try block, so that a bootstrap package that fails to install is reported like any
    // other failure of the compile.
    compiler.install_bootstrap();
    return compile_flow(compiler, input, output, level, out, errors);
  } catch (const std::exception& error) {
    out << input << ":0:0: error: Exception during compile: " << error.what() << "\n";
    return CompileOutcome::Failed;
  }
}

int run_zylcompiler(const std::vector<std::string>& arguments, CompilerBackend& compiler,
                    std::ostream& out, std::ostream& errors) {
  const CommandLine line = parse_command_line(arguments);
  switch (line.action) {
  case CommandAction::ShowVersion: out << version_line() << "\n"; return kExitSuccess;
  case CommandAction::ShowHelp: out << usage_text(); return kExitSuccess;
  case CommandAction::Refuse: errors << line.error; return kExitFailure;
  case CommandAction::Compile: break;
  }
  // The format is set before any package is installed or compiled; without -f it is the empty
  // text.
  compiler.set_listing_format(line.format);
  if (line.input.empty()) {
    errors << "Error: No input file provided.\n";
    return kExitFailure;
  }
  const std::string output = package_output_path(line.input, line.output);
  // Checked before the backend does any work, because writing the package would destroy the
  // source. It can happen without -o, when the input already carries the package extension.
  if (is_same_file(line.input, output)) {
    errors << "Error: The output file would replace the input file: " << output << "\n";
    return kExitFailure;
  }
  const CompileOutcome outcome =
      compileSourceFile(compiler, line.input, output, line.level, out, errors);
  // Failed and CompileErrors share one exit status; the messages already written tell them apart.
  return outcome == CompileOutcome::Compiled ? kExitSuccess : kExitFailure;
}
