// Built-ins on text and value lists.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// Checks the text and value list built-ins: instructions and result types for correct calls, then
// the messages for wrong types and wrong counts, and last the special handling of dates in format.
// Arguments are loaded in source order and the instruction follows even when a message was given.
TEST(TextBuiltins, Calls) {
  // Variants of one operation share an instruction: bytes is LENGTH with operand 1, and TRIM has 0
  // for both sides, 1 for left and 2 for right. substring instead picks its instruction by count,
  // SUBSTR2 for two arguments and SUBSTR for three. Positions and lengths may be INTEGER, LONG or
  // DOUBLE, as left, right and mid show.
  expectCalls({
      {"length(\"abc\")", "LDSTR 0, LENGTH", TYPE_INT},
      {"bytes(\"abc\")", "LDSTR 0, LENGTH 1", TYPE_INT},
      {"left(s, 2)", "LDVARL 3, LDINT 2, LEFT", TYPE_STRING},
      {"right(s, l)", "LDVARL 3, LDVARL 1, RIGHT", TYPE_STRING},
      {"mid(s, 1, d)", "LDVARL 3, LDINT 1, LDVARL 2, MID", TYPE_STRING},
      {"pos(s, \"b\")", "LDVARL 3, LDSTR 0, POS", TYPE_INT},
      {"between(\"abc\", \"a\", 5)", "LDSTR 0, LDSTR 1, LDINT 5, BETWEEN", TYPE_STRING},
      {"substring(\"abc\", 2)", "LDSTR 0, LDINT 2, SUBSTR2", TYPE_STRING},
      {"substring(\"abc\", 1, 2)", "LDSTR 0, LDINT 1, LDINT 2, SUBSTR", TYPE_STRING},
      {"substitute(s, \"a\", \"b\")", "LDVARL 3, LDSTR 0, LDSTR 1, SUBSTITUTE", TYPE_STRING},
      {"lower(s)", "LDVARL 3, LOWER", TYPE_STRING},
      {"upper(s)", "LDVARL 3, UPPER", TYPE_STRING},
      {"proper(s)", "LDVARL 3, PROPER", TYPE_STRING},
      {"trimboth(s)", "LDVARL 3, TRIM 0", TYPE_STRING},
      {"trimleft(s)", "LDVARL 3, TRIM 1", TYPE_STRING},
      {"trimright(s)", "LDVARL 3, TRIM 2", TYPE_STRING},
      {"char(65)", "LDINT 65, nxCHAR", TYPE_STRING},
      {"char(\"A\")", "LDSTR 0, nxCHAR", TYPE_STRING},
      {"ascii(\"A\")", "LDSTR 0, ASCII", TYPE_INT},
      {"valuecount(s)", "LDVARL 3, VALUECOUNT", TYPE_INT},
      {"getvalue(s, 2)", "LDVARL 3, LDINT 2, GETVALUE", TYPE_STRING},
      {"explode(\"a,b\", \",\")", "LDSTR 0, LDSTR 1, EXPLODE", TYPE_ARRAY},
      {"implode(\",\", a)", "LDSTR 0, LDVARL 8, IMPLODE", TYPE_STRING},
      {"url_encode(s)", "LDVARL 3, URL_ENCODE", TYPE_STRING},
      {"url_decode(s)", "LDVARL 3, URL_DECODE", TYPE_STRING},
  });
}

TEST(TextBuiltins, TypeMessages) {
  // One message covers the whole call and lists all argument types in source order, including the
  // correct ones. The wording and punctuation vary between built-ins, a comma after the word
  // datatype in some and a colon in others, and must match exactly.
  expectCalls({
      {"length(5)", "LDINT 5, LENGTH", TYPE_INT, {"'length' with wrong datatype, INTEGER"}},
      {"left(5, \"a\")", "LDINT 5, LDSTR 0, LEFT", TYPE_STRING,
       {"'left' with wrong datatypes, INTEGER, STRING"}},
      {"mid(s, s, 1)", "LDVARL 3, LDVARL 3, LDINT 1, MID", TYPE_STRING,
       {"'mid' with wrong datatypes: STRING, STRING, INTEGER"}},
      {"between(1, \"a\", 5)", "LDINT 1, LDSTR 0, LDINT 5, BETWEEN", TYPE_STRING,
       {"'between' with wrong datatypes: INTEGER, STRING, INTEGER"}},
      {"substring(s, \"1\")", "LDVARL 3, LDSTR 0, SUBSTR2", TYPE_STRING,
       {"'substring' with wrong datatypes: STRING, STRING"}},
      {"lower(dt)", "LDVARL 5, LOWER", TYPE_STRING, {"'lower' with wrong datatype: DATE"}},
      {"implode(a, \",\")", "LDVARL 8, LDSTR 0, IMPLODE", TYPE_STRING,
       {"'implode' with wrong datatypes: ARRAY, STRING"}},
      {"url_encode(j)", "LDVARL 10, URL_ENCODE", TYPE_STRING,
       {"'url_encode' with wrong datatypes: JSON"}},
      {"getvalue(s, b)", "LDVARL 3, LDVARL 4, GETVALUE", TYPE_STRING,
       {"'getvalue' with wrong datatypes: STRING, BOOL"}},
  });
}

TEST(TextBuiltins, Counts) {
  // One argument is too few for either form of substring. It then falls to SUBSTR, and the message
  // asks for 3 although 2 would also be accepted.
  expectCalls({
      {"substring(\"abc\")", "LDSTR 0, SUBSTR", TYPE_STRING,
       {"'substring' Wrong number of parameters: Required: 3 given: 1"}},
      {"pos(s)", "LDVARL 3, POS", TYPE_INT,
       {"'pos' Wrong number of parameters: Required: 2 given: 1"}},
      {"char()", "nxCHAR", TYPE_STRING,
       {"'char' Wrong number of parameters: Required: 1 given: 0"}},
  });
}

TEST(TextBuiltins, Format) {
  // Each conversion comes directly after the load of its own argument, while that value is on top
  // of the stack; after the next load it would act on the wrong one. Dates use D2A, times T2A and
  // timestamps TS2A, and other types such as i stay as they are. FORMAT carries the count with the
  // format string included, so an empty call gives FORMAT 0 and two messages.
  expectCalls({
      {"format(s, dt)", "LDVARL 3, LDVARL 5, D2A, FORMAT 2", TYPE_STRING},
      {"format(s, t, ts, i)", "LDVARL 3, LDVARL 6, T2A, LDVARL 7, TS2A, LDVARL 0, FORMAT 4",
       TYPE_STRING},
      // The date becomes text first, so it is a string format.
      {"format(dt)", "LDVARL 5, D2A, FORMAT 1", TYPE_STRING},
      {"format(5, s)", "LDINT 5, LDVARL 3, FORMAT 2", TYPE_STRING,
       {"First argument of FORMAT must be a string"}},
      {"format()", "FORMAT 0", TYPE_STRING,
       {"Format needs a format string, and optional paramters",
        "First argument of FORMAT must be a string"}},
      // Only format turns dates into text.
      {"length(dt)", "LDVARL 5, LENGTH", TYPE_INT, {"'length' with wrong datatype, DATE"}},
  });
}

} // namespace
