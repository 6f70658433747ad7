// ZYLcompiler's command line: options, refusals, usage and version texts, package paths.
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

// With both kinds of option present the earlier one wins: "-v", "-h" shows the version and the
// reverse order shows the help. The row with "-f", "tm" would be refused without its "-v", as the
// refusal test below shows.
TEST(CommandLine, FirstVersionOrHelpArgumentDecidesWhereverItStands) {
  const struct {
    Arguments arguments;
    CommandAction action;
  } cases[] = {
      {{"-v", "-h"}, CommandAction::ShowVersion},
      {{"-h", "-v"}, CommandAction::ShowHelp},
      {{"--version"}, CommandAction::ShowVersion},
      {{"-i", "a.zyl", "--help"}, CommandAction::ShowHelp},
      {{"-o", "-h"}, CommandAction::ShowHelp},       // an option's value counts too
      {{"-f", "tm", "-v"}, CommandAction::ShowVersion}, // before any value is judged
      {{"-i", "a.zyl"}, CommandAction::Compile},
      {{}, CommandAction::Compile},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_command_line(c.arguments).action, c.action) << c.arguments.size();
}

// Short and long spellings are mixed on purpose, and the level must arrive as the number 2, not as
// text.
TEST(CommandLine, CollectsValuesInAnyOrder) {
  const CommandLine line =
      parse_command_line({"-d", "2", "--output", "out/x.pkg", "-f", "TM", "--input", "a.zyl"});
  EXPECT_EQ(line.action, CommandAction::Compile);
  EXPECT_EQ(line.input, "a.zyl");
  EXPECT_EQ(line.output, "out/x.pkg");
  EXPECT_EQ(line.level, 2);
  EXPECT_EQ(line.format, "TM");
}

TEST(CommandLine, IgnoresStrayArgumentsAndAValueOptionWithoutValue) {
  // "-i=a.zyl" is not split at the equals sign and "-io" is not read as two options, so both are
  // skipped like "stray". The last "-o" has nothing after it and leaves the output empty.
  const CommandLine line = parse_command_line({"stray", "-i=a.zyl", "-io", "-i", "b.zyl", "-o"});
  EXPECT_EQ(line.action, CommandAction::Compile);
  EXPECT_EQ(line.input, "b.zyl");
  EXPECT_EQ(line.output, "");
  EXPECT_EQ(parse_command_line({"-i"}).input, "");
  // A value option takes the next argument whatever it is; a later value wins.
  EXPECT_EQ(parse_command_line({"-i", "-o", "x"}).input, "-o");
  // Repeating an option is no error; the value given last replaces the earlier one.
  EXPECT_EQ(parse_command_line({"-i", "a", "-i", "b"}).input, "b");
}

TEST(CommandLine, RefusesFormatsOtherThanTmAndLevelsThatAreNoNumber) {
  // In the second row a valid "TM" comes first, yet the later "GNU" still causes a refusal. An
  // empty format is refused too, although leaving the option out is accepted. The last level
  // consists only of digits but is too large for a 32-bit integer. Each error text ends with a
  // line feed.
  const struct {
    Arguments arguments;
    const char* error;
  } cases[] = {
      {{"-f", "tm", "-i", "missing.zyl"}, "Error: Unknown format specifier: tm\n"},
      {{"-f", "TM", "--format", "GNU"}, "Error: Unknown format specifier: GNU\n"},
      {{"-f", ""}, "Error: Unknown format specifier: \n"},
      {{"-d", "two"}, "Error: Invalid debug level: two\n"},
      {{"-d", "-1"}, "Error: Invalid debug level: -1\n"},
      {{"-d", "1.5"}, "Error: Invalid debug level: 1.5\n"},
      {{"-d", "99999999999"}, "Error: Invalid debug level: 99999999999\n"},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse_command_line(c.arguments);
    EXPECT_EQ(line.action, CommandAction::Refuse) << c.error;
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(CommandLine, UsageAndVersionTexts) {
  // The literal is broken after \x93 because a hexadecimal escape takes in every hex digit that
  // follows, so the "3" must start a new piece. The three escaped bytes are an en dash in UTF-8.
  EXPECT_EQ(usage_text(),
            "ZYL Standalone Compiler\nUsage:\n"
            "  -i <input.zyl>      Specify input ZYL file (required)\n"
            "  -o <output.kvComp>  Specify output file (optional)\n"
            "  -d <level>          Debug level (0\xE2\x80\x93"
            "3)\n"
            "  -f TM               Output format (currently only 'TM' supported)\n"
            "  -v, --version       Show version info\n"
            "  -h, --help          Show this help message\n");
  EXPECT_EQ(version_line(), "ZYL Standalone Compiler - version 1.7.8.3");
}

TEST(PackagePath, ReplacesOnlyTheFileNamesExtension) {
  // The new extension is written over the old one: in ".source12" the seven characters of
  // ".kvComp" cover ".source" and leave "12", while the shorter ".z" is covered whole. A given
  // output path takes the place of the input path, but its extension is replaced in the same way,
  // so "build/out.pkg" becomes "build/out.kvComp".
  const struct {
    const char* input;
    const char* output;
    const char* expected;
  } cases[] = {
      {"prog.zyl", "", "prog.kvComp"},
      {"a/b.zyl", "", "a/b.kvComp"},
      {"a/b.source12", "", "a/b.kvComp12"}, // as many characters as the extension has
      {"a/b.z", "", "a/b.kvComp"},
      {"a/b.", "", "a/b.kvComp"},
      {"src.d/prog", "", "src.d/prog.kvComp"}, // a folder's dot is no extension
      {"prog", "", "prog.kvComp"},              // never the source itself
      {"./prog", "", "./prog.kvComp"},
      {"a/b.zyl", "build/out.pkg", "build/out.kvComp"},
      {"a/b.zyl", "build.v2/out", "build.v2/out.kvComp"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(package_output_path(c.input, c.output), c.expected) << c.input << " " << c.output;
}

// The name is what follows the last slash, so a path that ends in one has an empty name and a path
// without one is returned whole.
TEST(PackagePath, FileNameOfAPath) {
  EXPECT_EQ(fileNameOf("a/b/prog.zyl"), "prog.zyl");
  EXPECT_EQ(fileNameOf("prog.zyl"), "prog.zyl");
  EXPECT_EQ(fileNameOf("/abs/dir/"), "");
}

} // namespace
