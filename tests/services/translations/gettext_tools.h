// gettext's msgfmt, msgunfmt and xgettext as independent references, and a scratch
// folder per test for catalogues and files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tests/services/crypto/reference_tools.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

namespace gettext_tools {

// Runs `command` through the shell and answers its standard output; std::nullopt when
// it cannot be started or ends with a non-zero status. Standard error goes to `errors`.
std::optional<std::string> run(const std::string& command, std::string* errors = nullptr);

// True when `tool` is on the PATH; single-quoted for the shell (the crypto suite's
// reference-tool helpers).
using reference::available;
using reference::shell_quoted;

using test_support::read_file;
using test_support::write_file;

// A fresh folder under the temporary folder, removed again at destruction.
using test_support::ScratchFolder;

}  // namespace gettext_tools

// Skips the running test when a reference tool is missing (scripts/install-deps
// --with-tests installs gettext).
#define REQUIRE_GETTEXT_TOOL(tool)                                                                \
  do {                                                                                            \
    if (!gettext_tools::available(tool))                                                          \
      GTEST_SKIP() << "reference tool missing: " << (tool) << " (scripts/install-deps --with-tests)"; \
  } while (0)
