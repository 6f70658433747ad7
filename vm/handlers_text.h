// Instruction handlers of the text, collation and sorting, regular-expression and
// date/time family.
//
// Each handler reads its operands through the runtime's typed accessors, calls the
// text library (library/text_functions.h, text_format.h, collation.h,
// regex_functions.h, date_time.h) and leaves its result in the slot of its deepest
// operand, removing the others (ZYL_Runtime::result_slot). Operands are listed from
// the deepest to the top as the compiler pushes them. Library errors travel as the
// library's std::runtime_error texts; bad operand words throw std::invalid_argument.
#pragma once

class ZYL_Runtime;

struct TextHandlers {
  using R = ZYL_Runtime;

  // Text functions (ops_text.cpp).
  static void op_LENGTH(R&, int);
  static void op_LEFT(R&, int);
  static void op_RIGHT(R&, int);
  static void op_MID(R&, int);
  static void op_BETWEEN(R&, int);
  static void op_SUBSTITUTE(R&, int);
  static void op_POS(R&, int);
  static void op_SUBSTR(R&, int);
  static void op_SUBSTR2(R&, int);
  static void op_REPEAT_STR(R&, int);
  static void op_EXPLODE(R&, int);
  static void op_IMPLODE(R&, int);
  static void op_FORMAT(R&, int);
  static void op_VALUECOUNT(R&, int);
  static void op_GETVALUE(R&, int);
  static void op_nxCHAR(R&, int);
  static void op_ASCII(R&, int);
  static void op_LOWER(R&, int);
  static void op_UPPER(R&, int);
  static void op_FROM_UTF(R&, int);
  static void op_TO_UTF(R&, int);
  static void op_TRIM(R&, int);
  static void op_PROPER(R&, int);

  // Multi-array sort (ops_text_sort.cpp).
  static void op_SORTARRAYS(R&, int);

  // Regular expressions (ops_regex.cpp).
  static void op_REGEX_MATCH(R&, int);
  static void op_REGEX_SEARCH(R&, int);
  static void op_REGEX_EXTRACT(R&, int);
  static void op_REGEX_REPLACE(R&, int);

  // Dates, times and timestamps (ops_dates.cpp).
  static void op_D2A(R&, int);
  static void op_D2AF(R&, int);
  static void op_A2D(R&, int);
  static void op_T2A(R&, int);
  static void op_T2AF(R&, int);
  static void op_A2T(R&, int);
  static void op_A2TS(R&, int);
  static void op_TS2A(R&, int);
  static void op_TS2AF(R&, int);
  static void op_ADDD(R&, int);
  static void op_DATED(R&, int);
  static void op_DAYSD(R&, int);
  static void op_TIMS(R&, int);
  static void op_SECT(R&, int);
  static void op_NOW(R&, int);
  static void op_AF2D(R&, int);
  static void op_AF2TS(R&, int);
  static void op_LDDATETIME(R&, int);
  static void op_MAKEDATE(R&, int);
};
