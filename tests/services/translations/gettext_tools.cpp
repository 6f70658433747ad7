/*
 * Runs a shell command with its standard error sent to a scratch file, which is read before the
 * status is judged, so a failed command still explains itself.
 */
#include "tests/services/translations/gettext_tools.h"

#include <utility>

#include "tests/support/process.h"

namespace gettext_tools {

std::optional<std::string> run(const std::string& command, std::string* errors) {
  ScratchFolder scratch;
  const std::string error_file = scratch.file("stderr");
  test_support::CommandResult result = test_support::run_command(command + " 2>" + shell_quoted(error_file));
  if (errors != nullptr) *errors = read_file(error_file);
  if (!result.succeeded()) return std::nullopt;
  return std::move(result.output);
}

}  // namespace gettext_tools
