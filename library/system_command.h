// Shell commands run by ZYL code (`systemcommand`).
//
// Each line of a command text runs as its own login-shell command, `bash -l -c line`,
// synchronously; the caller waits until it ends. The line reaches the shell as one
// argument and the working folder is entered by the child process itself, so neither
// is re-read by another shell. Standard output is captured (any size); standard error
// goes to the process's own standard error.
//
// Failures are std::runtime_error: "Failed to execute command" when no process could
// be started, "Command failed with return code: " + the raw wait status (exit code
// times 256) when a command ends with a non-zero status. Not thread-safe with respect
// to the working folder of other children; runs on the calling thread.
#pragma once

#include <string>

namespace zyl {

inline constexpr const char* kDefaultShell = "/bin/bash";

// Runs every non-empty line (split at line feeds; a CR stays part of its line) and
// returns their outputs concatenated. The first failure ends the whole command.
std::string executeMultiLineCommand(const std::string& command, const std::string& folder,
                                    const std::string& shell = kDefaultShell);

// Runs one command line with `shell -l -c line` (an empty shell means the default),
// inside `folder` when it is not empty, and returns its standard output.
std::string executeCommand(const std::string& line, const std::string& folder,
                           const std::string& shell = kDefaultShell);

}  // namespace zyl
