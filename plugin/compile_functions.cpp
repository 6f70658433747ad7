// Compile and install functions of the plug-in.
#include "plugin/compile_functions.h"

#include "compiler/compile.h"
#include "compiler/diagnostics.h"
#include "compiler/tokenizer.h"
#include "core/consolle.h"
#include "core/zero_bytes.h"
#include "packages/package_files.h"
#include "packages/package_installer.h"
#include "packages/package_state.h"
#include "plugin/entry.h"
#include "plugin_base/plugin_function.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <system_error>

namespace {

const PluginFunctionTraits kCompileTextTraits{"ZYL_CompileText", true, true, true};
const PluginFunctionTraits kCompileFileTraits{"ZYL_CompileFile", true, true, false};
const PluginFunctionTraits kInstallTextTraits{"ZYL_Install_base64Text", true, true, false};
const PluginFunctionTraits kInstallFileTraits{"ZYL_InstallFile", true, true, false};
const PluginFunctionTraits kClearTraits{"ZYL_ClearPackages", true, false, false};

// The whole file as text; std::system_error "failed to open(r) " + path when it cannot
// be opened (a folder included), std::invalid_argument "Path holds a zero byte: " + path
// for a path the system would read only in part (and the package path made from it
// would be cut too).
std::string read_whole_file(const std::string& path) {
  zyl::check_no_zero_byte(path, "Path");
  std::error_code ignored;
  errno = 0;
  std::ifstream file;
  if (!std::filesystem::is_directory(path, ignored))
    file.open(path, std::ios::in | std::ios::binary);
  if (!file.is_open()) {
    const int error = errno != 0 ? errno : EISDIR;
    throw std::system_error(error, std::generic_category(), "failed to open(r) " + path);
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The listing level of argument 2, when given; the level stays as an earlier call left
// it otherwise.
void apply_listing_level(const fmx::DataVect& args) {
  if (args.size() > 1)
    SetDebLevel(static_cast<int>(ParameterAsLong(args, 1, 0)));
}

// Compiles the source; an empty output path keeps the package text in memory. Sets the
// result to the compile-error text or to the package text or path. Source without
// tokens compiles nothing and leaves the result empty.
void compile_and_answer(const std::string& source, const std::string& output_path, fmx::Data& result) {
  std::vector<toc> tokens = tokenize(source);
  if (tokens.empty())
    return;
  const CompileOutput output = compile_tokens(std::move(tokens), output_path);
  if (output.error_count != 0) {
    const std::string text =
        "Compilation errors: " + std::to_string(output.error_count) + "\n\n" + consolle_text();
    SetResult(text, result);
    return;
  }
  SetResult(output.package, result); // unchecked, as compiled
}

// Installs package text and writes the outcome to the console. Text that cannot be
// decoded or read is reported like any other refusal (code 0, empty result), with the
// reason in words in the console; link errors and damage found in the code have written
// theirs already. After such a message the closing sentence starts a line of its own.
void install_and_report(const std::string& text) {
  const std::size_t console_before = consolle_text().size();
  bool installed = false;
  try {
    installed = installPackage(text);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    const std::string reason = install_failure_text(error);
    if (consolle_text().find(reason) == std::string::npos)
      consolle << "\n" << reason;
  }
  const std::string console = consolle_text();
  if (console.size() != console_before && console.back() != '\n')
    consolle << "\n";
  if (installed)
    consolle << "ZYL Binary Successfully installed. Use the ZYL_GetAllPrototypes to see what functions are in it";
  else
    consolle << "ZYL Binary could not be installed. Recompile the source to get a valid ZYL base64 text";
}

} // namespace

fmx::errcode ZYL_CompileText(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args, fmx::Data& result) {
  SetListingFormat(""); // the plug-in's own listing form, before anything else
  return run_plugin_function(kCompileTextTraits, env, args, result, [&] {
    const std::string source = ParameterAsUTF8String(args, 0);
    apply_listing_level(args);
    compile_and_answer(source, "", result);
  });
}

fmx::errcode ZYL_CompileFile(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args, fmx::Data& result) {
  SetListingFormat("");
  return run_plugin_function(kCompileFileTraits, env, args, result, [&] {
    const std::string path = ParameterAsUTF8String(args, 0);
    apply_listing_level(args);
    const std::string source = read_whole_file(path);
    // A file name without extension gets one appended, so the package never replaces
    // its source; a source that already carries the package extension is refused.
    const std::string output_path = replaceExt(path, kPackageExtension);
    if (output_path == path) {
      consolle << "Error: The output file would replace the input file: " << path;
      throw std::runtime_error("The output file would replace the input file: " + path);
    }
    compile_and_answer(source, output_path, result);
  });
}

fmx::errcode ZYL_Install_base64Text(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                    fmx::Data& result) {
  return run_plugin_function(kInstallTextTraits, env, args, result,
                             [&] { install_and_report(ParameterAsUTF8String(args, 0)); });
}

fmx::errcode ZYL_InstallFile(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args, fmx::Data& result) {
  return run_plugin_function(kInstallFileTraits, env, args, result,
                             [&] { install_and_report(read_whole_file(ParameterAsUTF8String(args, 0))); });
}

fmx::errcode ZYL_ClearPackages(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args, fmx::Data& result) {
  return run_plugin_function(kClearTraits, env, args, result, [&] {
    clear_all_packages(); // unregisters the ZYLU_ functions, drops last to first, empties both maps
    SetResult(std::string("OK"), result);
    InstallBootstrap();
  });
}
