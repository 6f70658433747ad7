// Type words used as conversion functions.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// Pins down what the compiler emits for type words used as conversion functions. Each row gives a
// call, the instruction text expected for it, its result type and, where the call is refused, the
// messages; expectCalls takes a whole table at once. The tables go from conversions of a single
// value, through values built from several parts, to calls with wrong types or wrong counts.
TEST(TypeConversions, Table) {
  // Some conversions take a detour: a timestamp becomes a date through text, TS2A then A2D, and a
  // date becomes a double through a long, D2L then L2F. Others only load the operand, as date(dt)
  // and timestamp(l) do. A date and a time may come in either order, since both end in the same
  // ADD_LL and only the loads swap.
  expectCalls({
      {"int(5)", "LDINT 5", TYPE_INT},
      {"int(5.9)", "LDNUM 0, F2I", TYPE_INT},
      {"int(\"12\")", "LDSTR 0, A2I", TYPE_INT},
      {"int(ts)", "LDVARL 7, TS2I", TYPE_INT},
      {"long(b)", "LDVARL 4, B2L", TYPE_LONG},
      {"double(dt)", "LDVARL 5, D2L, L2F", TYPE_DOUBLE},
      {"float(dt)", "LDVARL 5, D2L, L2F", TYPE_DOUBLE},
      {"string(i)", "LDVARL 0, I2A", TYPE_STRING},
      {"string(ts)", "LDVARL 7, TS2A", TYPE_STRING},
      {"string(ts, \"%Y\")", "LDVARL 7, LDSTR 0, TS2AF", TYPE_STRING},
      {"string(dt, s)", "LDVARL 5, LDVARL 3, D2AF", TYPE_STRING},
      {"string(j)", "LDVARL 10, JSON2STRING", TYPE_STRING},
      {"string(x)", "LDVARL 9, XML2STRING", TYPE_STRING},
      {"date(dt)", "LDVARL 5", TYPE_DATE},
      {"date(ts)", "LDVARL 7, TS2A, A2D", TYPE_DATE},
      {"date(s, \"%d.%m.%Y\")", "LDVARL 3, LDSTR 0, AF2D", TYPE_DATE},
      {"time(3600)", "LDINT 3600, SECT", TYPE_TIME},
      {"time(1.5)", "LDNUM 0, F2L, SECT", TYPE_TIME},
      {"time(b)", "LDVARL 4, I2A, A2T", TYPE_TIME},
      {"timestamp(l)", "LDVARL 1", TYPE_TIMESTAMP},
      {"timestamp(dt, t)", "LDVARL 5, LDVARL 6, ADD_LL", TYPE_TIMESTAMP},
      {"timestamp(t, dt)", "LDVARL 6, LDVARL 5, ADD_LL", TYPE_TIMESTAMP},
      {"timestamp(j)", "LDVARL 10, A2TS", TYPE_TIMESTAMP},
  });
}

TEST(TypeConversions, FromPartsAndStructures) {
  // The first number after MAKEDATE equals the count of parts, 3 or 5 here, and the second goes
  // with the target: 6 for a date, 7 for a time, 8 for a timestamp. CONVERT2JSON also starts with
  // the count of its values, and jsonarray adds a 1 that json does not have.
  expectCalls({
      {"date(12, 24, 2023)", "LDINT 12, LDINT 24, LDINT 2023, MAKEDATE 3 6", TYPE_DATE},
      {"time(l, 30, 0)", "LDVARL 1, LDINT 30, LDINT 0, MAKEDATE 3 7", TYPE_TIME},
      {"timestamp(1, 2, 2024, 10, 30)", "LDINT 1, LDINT 2, LDINT 2024, LDINT 10, LDINT 30, MAKEDATE 5 8",
       TYPE_TIMESTAMP},
      {"json(\"a\", 1)", "LDSTR 0, LDINT 1, CONVERT2JSON 2", TYPE_JSON},
      {"jsonarray(1, 2, 3)", "LDINT 1, LDINT 2, LDINT 3, CONVERT2JSON 3 1", TYPE_JSON},
      {"xml(s)", "LDVARL 3, CONVERT2XML 1", TYPE_XML},
  });
}

TEST(TypeConversions, Messages) {
  // A refused call still shows the loads of its arguments and keeps the result type of its target,
  // so string(j, 1) stays TYPE_STRING; bool(1) alone gives -1, as it has no converter. The uneven
  // JSON list even keeps its CONVERT2JSON 3.
  expectCalls({
      {"string(j, 1)", "LDVARL 10, LDINT 1", TYPE_STRING,
       {"'string' Too many parameters to Stringify JSON function (STRING)"}},
      {"string(x, 1)", "LDVARL 9, LDINT 1", TYPE_STRING,
       {"'string' Too many parameters to Stringify XML function (STRING)"}},
      {"date(t)", "LDVARL 6", TYPE_DATE, {"Type converter from time to date not defined ?"}},
      {"time(dt)", "LDVARL 5", TYPE_TIME, {"Type converter from date to time not defined ?"}},
      {"int(a)", "LDVARL 8", TYPE_INT, {"'int' with wrong datatypes: ARRAY"}},
      {"string(c)", "LDVARL 11", TYPE_STRING, {"'string' with wrong datatypes: CONTAINER"}},
      {"date(1, 2, s)", "LDINT 1, LDINT 2, LDVARL 3", TYPE_DATE,
       {"'date' with wrong datatypes: should be: month, day, year as int"}},
      {"timestamp(1, 2, 2024, 10, d)", "LDINT 1, LDINT 2, LDINT 2024, LDINT 10, LDVARL 2", TYPE_TIMESTAMP,
       {"'timestamp' with wrong datatypes: should be: month, day, year, hour, minute, seconds as int"}},
      {"json(\"a\", 1, 2)", "LDSTR 0, LDINT 1, LDINT 2, CONVERT2JSON 3", TYPE_JSON,
       {"'(' uneven number of parameters to JSON valuepair list"}},
      {"bool(1)", "LDINT 1", -1, {"Type converter not defined - misspelled ?"}},
      // The count error, then the last argument is converted.
      {"int(s, d)", "LDVARL 3, LDVARL 2, F2I", TYPE_INT,
       {"'int' Wrong number of parameters: Required: 1 given: 2"}},
      {"timestamp(1, 2, 3)", "LDINT 1, LDINT 2, LDINT 3", TYPE_TIMESTAMP,
       {"'timestamp' Wrong number of parameters: Required: 1-2 given: 3",
        "'timestamp' takes no format for a value of type INTEGER"}},
      // A second value that no instruction would take is refused.
      {"string(i, \"x\")", "LDVARL 0, LDSTR 0", TYPE_STRING,
       {"'string' takes no format for a value of type INTEGER"}},
      {"time(s, s)", "LDVARL 3, LDVARL 3", TYPE_TIME,
       {"'time' takes no format for a value of type STRING"}},
      {"time(s, 1, 2)", "LDVARL 3, LDINT 1, LDINT 2", TYPE_TIME,
       {"'time' with wrong datatypes: should be: hour, minute, second as int"}},
  });
}

} // namespace
