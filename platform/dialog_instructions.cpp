// The work of the ALERT, CONFIRM and REQUEST instructions apart from the operand stack.
#include "platform/dialog_instructions.h"

#include "platform/dialogs.h"

#include <stdexcept>

namespace {

// Turns the operand texts of the three dialog instructions into calls of ConfirmDialog and
// RequestDialog. The two instructions with optional operands run check_count first, which is what
// makes reading arguments[0] valid, and then let argument_or fill in each omitted trailing one.
constexpr const char* kDefaultFirstButton = "OK";
constexpr const char* kDefaultSecondButton = "Cancel";

// The argument at `index`, or `fallback` when fewer were given.
std::string argument_or(std::span<const std::string> arguments, std::size_t index, const char* fallback) {
  // An argument that is given but empty is passed on as it is; only a missing one takes the
  // fallback.
  return index < arguments.size() ? arguments[index] : std::string(fallback);
}

void check_count(std::span<const std::string> arguments, std::size_t most, const char* instruction) {
  if (arguments.empty() || arguments.size() > most)
    throw std::out_of_range(std::string(instruction) + ": argument count " + std::to_string(arguments.size()) +
                            " outside 1 to " + std::to_string(most));
}

} // namespace

void alert_instruction(const std::string& message) { ConfirmDialog(message, kDefaultFirstButton, ""); }

bool confirm_instruction(std::span<const std::string> arguments) {
  check_count(arguments, 3, "CONFIRM");
  return ConfirmDialog(arguments[0], argument_or(arguments, 1, kDefaultFirstButton),
                       argument_or(arguments, 2, kDefaultSecondButton));
}

std::string request_instruction(std::span<const std::string> arguments) {
  check_count(arguments, 4, "REQUEST");
  // {"Name?", "Untitled"} shows the preset "Untitled" with the titles OK and Cancel. Arguments are
  // told apart by position alone, so a title can be given only after a preset.
  return RequestDialog(arguments[0], argument_or(arguments, 1, ""), argument_or(arguments, 2, kDefaultFirstButton),
                       argument_or(arguments, 3, kDefaultSecondButton));
}
