// Built-ins for Markdown, regular expressions and character sets.
#include "compiler/builtins_catalogue.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Accepts kStrings = {kString, kString, kString, kAnyType, kAnyType};

// String arguments checked with the typed check, the last one first.
constexpr BuiltinRow stringsRow(std::string_view name, int min_args, int max_args, int result,
                                mnemoinic instruction, bool count_operand = false) {
  const BuiltinRow row = typedRow(name, min_args, max_args, kStrings, result, op(instruction));
  return count_operand ? withOperands(row, {kOperandArgCount}) : row;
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
    stringsRow("regex_match", 2, 2, TYPE_BOOL, mnemoinic::REGEX_MATCH),
    stringsRow("regex_search", 2, 2, TYPE_INT, mnemoinic::REGEX_SEARCH),
    stringsRow("regex_extract", 2, 3, TYPE_ARRAY, mnemoinic::REGEX_EXTRACT, true),
    stringsRow("regex_replace", 3, 3, TYPE_STRING, mnemoinic::REGEX_REPLACE),
    stringsRow("from_utf", 2, 2, TYPE_STRING, mnemoinic::FROM_UTF),
    stringsRow("to_utf", 2, 2, TYPE_STRING, mnemoinic::TO_UTF),
};

} // namespace

std::span<const BuiltinRow> patternBuiltins() { return kRows; }
