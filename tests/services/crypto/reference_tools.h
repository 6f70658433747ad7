// Independent reference tools (openssl, oathtool, coreutils) called from the tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace reference {

// Runs `command` through the shell with `input` as its standard input and answers its
// standard output; std::nullopt when the command fails.
std::optional<std::string> run(const std::string& command, std::string_view input = {});

// True when `tool` is on the PATH.
bool available(const std::string& tool);

// Single-quoted for the shell.
std::string shell_quoted(std::string_view text);

// A file under the test's temporary folder holding `content`; answers its path.
std::string write_temp_file(const std::string& name, std::string_view content);

// Deterministic test bytes: n bytes of a simple generator started from `seed`.
std::string bytes(std::size_t n, unsigned seed = 1);

}  // namespace reference

// Skips the running test when the tool is missing (outside `make test` only).
#define REQUIRE_TOOL(tool)                                                            \
  do {                                                                                \
    if (!reference::available(tool)) GTEST_SKIP() << "reference tool missing: " << (tool); \
  } while (0)
