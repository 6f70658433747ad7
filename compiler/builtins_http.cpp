// Built-ins for HTTP requests and the system command. Each reports a call without
// arguments with its own message before the count check, and checks only that the
// first argument is a string; the operand word is the number of arguments.
#include "compiler/builtins_catalogue.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr BuiltinRow requestRow(std::string_view name, int min_args, int max_args,
                                std::string_view missing_message,
                                std::string_view first_argument_message, mnemoinic instruction) {
  return {.name = name,
          .count = CountRule::Range,
          .min_args = static_cast<std::int8_t>(min_args),
          .max_args = static_cast<std::int8_t>(max_args),
          .check = CheckStyle::FirstIsString,
          .phrase = first_argument_message,
          .missing_message = missing_message,
          .result = TYPE_STRING,
          .opcode = op(instruction),
          .operand_count = 1,
          .operands = {kOperandArgCount, 0, 0}};
}

constexpr BuiltinRow kRows[] = {
    // URL, optional header lines, optional extra header line.
    requestRow("http_get", 1, 3, "HTTP_GET needs at least an UTL",
               "First argument of HTTP_GET must be a string", mnemoinic::HTTP_GET),
    // URL, body, optional header lines, optional extra header line.
    requestRow("http_post", 2, 4, "HTTP_POST needs at least an URL and some data",
               "First argument of HTTP_POST must be a string", mnemoinic::HTTP_POST),
    requestRow("http_put", 2, 4, "HTTP_PUT needs at least an URL and some data",
               "First argument of HTTP_PUT must be a string", mnemoinic::HTTP_PUT),
    requestRow("http_patch", 2, 4, "HTTP_PATCH needs at least an URL and some data",
               "First argument of HTTP_PATCH must be a string", mnemoinic::HTTP_PATCH),
    requestRow("http_delete", 2, 4, "HTTP_DELETE needs at least an URL and some data",
               "First argument of HTTP_DELETE must be a string", mnemoinic::HTTP_DELETE),
    // Command, optional folder, optional shell.
    requestRow("systemcommand", 1, 3, "SystemCommand needs at least the command",
               "Parameters must be string type", mnemoinic::EXECSYS),
};

} // namespace

std::span<const BuiltinRow> httpBuiltins() { return kRows; }
