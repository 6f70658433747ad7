// Command line of ZYLcompiler: its options, the usage and version texts, and the
// rule that derives the package file's path from the source's.
//
// Pure functions over the argument texts; nothing here touches the compiler, the
// file system or the standard streams. The driver (cli/compiler_driver.h) prints
// what these return.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "packages/package_files.h"

// Version of the standalone compiler, printed by -v.
inline constexpr std::string_view kZylCompilerVersion = "1.7.8.3";

// The only message format the -f option accepts.
inline constexpr std::string_view kTmFormat = "TM";

// What a command line asks for.
enum class CommandAction {
  ShowVersion, // -v or --version came first among -v/-h
  ShowHelp,    // -h or --help came first among -v/-h
  Compile,     // compile `input` (which may still be empty: the driver reports it)
  Refuse,      // a refused option value; `error` holds the message
};

// The parsed command line. Options may come in any order; an option that takes a
// value takes the next argument, whatever it is; one that is the last argument, and
// any argument that is no option, is ignored. A later value replaces an earlier one.
struct CommandLine {
  CommandAction action = CommandAction::Compile;
  std::string input;  // -i/--input; empty when not given
  std::string output; // -o/--output; empty when not given
  int level = 0;      // -d/--debug, the compiler's listing level
  std::string format; // -f/--format: empty or "TM"
  std::string error;  // for Refuse: the message for standard error, with its line end
};

// Parses the arguments after the program name. -v/-h anywhere (option values
// included) win over everything else; then the first -f value other than exactly
// "TM", or the first -d value that is not a decimal integer from 0 to 2147483647,
// refuses the command line.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// The usage text printed by -h, with its final line end.
std::string usage_text();

// "ZYL Standalone Compiler - version 1.7.8.3", without a line end.
std::string version_line();

// The last component of a '/'-separated path; the whole text when it has no '/'.
std::string fileNameOf(const std::string& path);

// The package file for a compile: the -o path, or else the input path, with the
// package extension (replaceExt, packages/package_files.h).
std::string package_output_path(const std::string& input, const std::string& output);
