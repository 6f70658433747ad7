// Regular-expression instructions: the pattern is always the deepest operand and its
// slot takes the result. Matching is done by the regex library.
#include <stdexcept>
#include <string>
#include <string_view>

#include "library/regex_functions.h"
#include "vm/handlers_text.h"
#include "vm/ops_text_support.h"
#include "vm/runtime.h"

using H = TextHandlers;
using text_ops::apply_to_two_texts;
using text_ops::text_at;

// REGEX_MATCH: pattern, text -> bool (the whole text matches).
void H::op_REGEX_MATCH(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  rt.set_result_bool(2, apply_to_two_texts(rt, zyl::regex_match_text));
  rt.top().text.clear();
}

// REGEX_SEARCH: pattern, text -> int byte offset of the first match, or -1.
void H::op_REGEX_SEARCH(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  rt.set_result_int(2, static_cast<int32_t>(apply_to_two_texts(rt, zyl::regex_search_text)));
  rt.top().text.clear();
}

// REGEX_EXTRACT n: pattern, text [, separator] -> a temporary string array, one cell
// per match: the match and, for each group, the separator and the group's text.
void H::op_REGEX_EXTRACT(R& rt, int operand_count) {
  const int count = operand_count > 0 ? rt.operand(1) : 0;
  if (count != 2 && count != 3)
    throw std::invalid_argument("REGEX_EXTRACT needs 2 or 3 values, operand: " + std::to_string(count));
  rt.__stackcheck(count, rt.pc);
  const int deepest = rt.sp - count + 1;
  std::string hold_pattern, hold_text, hold_separator;
  const std::string_view pattern = text_at(rt, deepest, hold_pattern);
  const std::string_view text = text_at(rt, deepest + 1, hold_text);
  const std::string_view separator = count == 3 ? text_at(rt, deepest + 2, hold_separator) : "\n";
  text_ops::set_result_string_array(rt, count, zyl::regex_extract(pattern, text, separator));
}

// REGEX_REPLACE: pattern, text, replacement -> string.
void H::op_REGEX_REPLACE(R& rt, int) {
  rt.__stackcheck(3, rt.pc);
  rt.set_result_text(3, text_ops::apply_to_three_texts(rt, zyl::regex_replace_text));
}
