// Shell commands run by ZYL code (`systemcommand`).
//
// Each line of a command text runs as its own login-shell command, `bash -l -c line`,
// synchronously; the caller waits until it ends. The line reaches the shell as one
// argument and the working folder is entered by the child process itself, so neither
// is re-read by another shell. Standard output is captured, up to the text limit;
// standard error is counted against the same limit and its end is kept for the report.
// The diagnostics channel (the process's standard error) gets, for a command that
// failed or wrote to its standard error, the command and the same bounded report as
// the error text, never more.
//
// A command, folder or shell holding a zero byte throws std::invalid_argument "Command
// holds a zero byte: " + the command ("Folder", "Shell"; core/zero_bytes.h) before any
// line runs. Other failures are std::runtime_error: "Failed to execute command" when no
// process could be started; "Command failed with return code: " + the exit code, or "Command failed
// with signal: " + the number and name ("9 (SIGKILL)"), when a command does not end
// with 0, followed by "\nOutput: " + its standard output and "\nError output: " + its
// standard error where they are not empty (each at most its last 4096 bytes, marked
// with "…" in front when cut). Standard output or standard error beyond the limit ends
// the command and throws std::length_error "Text result too long: …". Not thread-safe with respect to the
// working folder of other children; runs on the calling thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/text_limit.h"

namespace zyl {

inline constexpr const char* kDefaultShell = "/bin/bash";

// Runs every non-empty line (split at line feeds; a CR stays part of its line) and
// returns their outputs concatenated. The first failure ends the whole command.
std::string executeMultiLineCommand(const std::string& command, const std::string& folder,
                                    const std::string& shell = kDefaultShell);

// Runs one command line with `shell -l -c line` (an empty shell means the default),
// inside `folder` when it is not empty, and returns its standard output, which may hold
// at most `max_output` bytes; so may its standard error.
std::string executeCommand(const std::string& line, const std::string& folder,
                           const std::string& shell = kDefaultShell,
                           uint64_t max_output = kMaxTextBytes);

}  // namespace zyl
