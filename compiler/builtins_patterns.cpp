// Built-ins for Markdown, regular expressions and character sets.
#include "compiler/builtins_catalogue.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Accepts = std::array<TypeMask, kMaxCheckedArguments>;
constexpr Accepts kStrings = {kString, kString, kString, kAnyType, kAnyType};

// Arguments checked with the typed check, the last one first.
constexpr BuiltinRow typedRow(std::string_view name, int min_args, int max_args, int result,
                              mnemoinic instruction, bool count_operand = false) {
  BuiltinRow row{.name = name,
                 .count = min_args == max_args ? CountRule::Exact : CountRule::Range,
                 .min_args = static_cast<std::int8_t>(min_args),
                 .max_args = static_cast<std::int8_t>(max_args),
                 .check = CheckStyle::Typed,
                 .accepts = kStrings,
                 .result = result,
                 .opcode = op(instruction)};
  if (count_operand) {
    row.operand_count = 1;
    row.operands[0] = kOperandArgCount;
  }
  return row;
}

// MARKDOWN2HTML's first operand: 0 for a Markdown file (a whole page), 1 for Markdown
// text (a snippet); any argument types are passed on.
constexpr BuiltinRow markdownRow(std::string_view name, int form, int max_args,
                                 std::string_view comment) {
  return {.name = name,
          .count = CountRule::Range,
          .min_args = 1,
          .max_args = static_cast<std::int8_t>(max_args),
          .result = TYPE_STRING,
          .opcode = op(mnemoinic::MARKDOWN2HTML),
          .operand_count = 2,
          .operands = {form, kOperandArgCount, 0},
          .comment = comment};
}

constexpr BuiltinRow kRows[] = {
    markdownRow("markdown2html", 0, 4, "Convert Markdown File"),
    markdownRow("mdsnippet", 1, 3, "Convert Markdown Text"),
    typedRow("regex_match", 2, 2, TYPE_BOOL, mnemoinic::REGEX_MATCH),
    typedRow("regex_search", 2, 2, TYPE_INT, mnemoinic::REGEX_SEARCH),
    typedRow("regex_extract", 2, 3, TYPE_ARRAY, mnemoinic::REGEX_EXTRACT, true),
    typedRow("regex_replace", 3, 3, TYPE_STRING, mnemoinic::REGEX_REPLACE),
    typedRow("from_utf", 2, 2, TYPE_STRING, mnemoinic::FROM_UTF),
    typedRow("to_utf", 2, 2, TYPE_STRING, mnemoinic::TO_UTF),
};

} // namespace

std::span<const BuiltinRow> patternBuiltins() { return kRows; }
