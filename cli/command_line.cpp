// Command line of ZYLcompiler (see command_line.h).
#include "cli/command_line.h"

#include <array>
#include <charconv>

namespace {

// The option names, each with the flag or value it stands for.
enum class Option { Input, Output, Debug, Format, Version, Help };

// One accepted spelling of an option. The short and the long form are separate rows that share an
// Option value.
struct OptionName {
  std::string_view text;
  Option option;
};

// The size must match the number of rows. A row too many does not compile, but a row too few
// leaves an entry with empty text and Option::Input, which an empty argument would then match.
constexpr std::array<OptionName, 12> kOptionNames = {{
    {"-i", Option::Input},
    {"--input", Option::Input},
    {"-o", Option::Output},
    {"--output", Option::Output},
    {"-d", Option::Debug},
    {"--debug", Option::Debug},
    {"-f", Option::Format},
    {"--format", Option::Format},
    {"-v", Option::Version},
    {"--version", Option::Version},
    {"-h", Option::Help},
    {"--help", Option::Help},
}};

// The option an argument names exactly; false for any other text.
bool find_option(std::string_view argument, Option& option) {
  for (const OptionName& name : kOptionNames) {
    if (name.text != argument)
      continue;
    option = name.option;
    return true;
  }
  return false;
}

bool takes_value(Option option) {
  return option == Option::Input || option == Option::Output || option == Option::Debug ||
         option == Option::Format;
}

// A listing level: digits only, within int.
bool parse_level(const std::string& text, int& level) {
  // The digit check comes first because from_chars alone would take a leading minus: "-1" and "+1"
  // are refused here, while "007" passes and gives 7.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, level);
  // Digits beyond the range of int, such as 2147483648, end here with result_out_of_range, and
  // level keeps its former value.
  return error == std::errc() && stop == end;
}

// Starts from a fresh CommandLine, so options parsed before the refused one are dropped.
CommandLine refused(std::string message) {
  CommandLine line;
  line.action = CommandAction::Refuse;
  line.error = std::move(message) + "\n";
  return line;
}

// First scan: the first version or help argument decides, option values included.
bool find_version_or_help(const std::vector<std::string>& arguments, CommandAction& action) {
  for (const std::string& argument : arguments) {
    Option option{};
    if (!find_option(argument, option))
      continue;
    if (option == Option::Version || option == Option::Help) {
      action = option == Option::Version ? CommandAction::ShowVersion : CommandAction::ShowHelp;
      return true;
    }
  }
  return false;
}

} // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  // The action is written only when the scan finds something; otherwise it keeps its default,
  // Compile.
  if (find_version_or_help(arguments, line.action))
    return line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    Option option{};
    if (!find_option(arguments[i], option) || !takes_value(option) || i + 1 >= arguments.size())
      continue;
    // Stepping i past the value keeps it from being read as an option: in "-i -o x" the input is
    // "-o", and x is then ignored.
    const std::string& value = arguments[++i];
    switch (option) {
    case Option::Input: line.input = value; break;
    case Option::Output: line.output = value; break;
    case Option::Debug:
      if (!parse_level(value, line.level))
        return refused("Error: Invalid debug level: " + value);
      break;
    case Option::Format:
      if (value != kTmFormat)
        return refused("Error: Unknown format specifier: " + value);
      line.format = value;
      break;
    // Never reached, since takes_value is false for both; they are listed so that the switch names
    // every Option.
    case Option::Version:
    case Option::Help: break;
    }
  }
  return line;
}

std::string usage_text() {
  // The literal is split after \x93 because a hex escape takes in every hex digit that follows, so
  // the 3 would become part of it. The three escaped bytes are an en dash in UTF-8.
  return "ZYL Standalone Compiler\n"
         "Usage:\n"
         "  -i <input.zyl>      Specify input ZYL file (required)\n"
         "  -o <output.kvComp>  Specify output file (optional)\n"
         "  -d <level>          Debug level (0\xE2\x80\x93" "3)\n"
         "  -f TM               Output format (currently only 'TM' supported)\n"
         "  -v, --version       Show version info\n"
         "  -h, --help          Show this help message\n";
}

std::string version_line() {
  return "ZYL Standalone Compiler - version " + std::string(kZylCompilerVersion);
}

std::string fileNameOf(const std::string& path) {
  // A path that ends in '/' gives the empty text.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string package_output_path(const std::string& input, const std::string& output) {
  return replaceExt(output.empty() ? input : output, kPackageExtension);
}
