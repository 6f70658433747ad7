// Built-ins for FileMaker evaluation, translations, the clock, e-mail and images.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// The type on top of the stack selects the conversion that goes between the argument and EVAL. A
// bool shares I2A with the int, and a string or container needs no conversion. For JSON and arrays
// there is none: the message is reported, EVAL is still emitted and a STRING is still pushed.
TEST(HostBuiltins, EvalConvertsToText) {
  expectCalls({
      {"eval(\"1+2\")", "LDSTR 0, EVAL", TYPE_STRING},
      {"eval(3)", "LDINT 3, I2A, EVAL", TYPE_STRING},
      {"eval(b)", "LDVARL 4, I2A, EVAL", TYPE_STRING},
      {"eval(l)", "LDVARL 1, L2A, EVAL", TYPE_STRING},
      {"eval(d)", "LDVARL 2, F2A, EVAL", TYPE_STRING},
      {"eval(dt)", "LDVARL 5, D2A, EVAL", TYPE_STRING},
      {"eval(t)", "LDVARL 6, T2A, EVAL", TYPE_STRING},
      {"eval(ts)", "LDVARL 7, TS2A, EVAL", TYPE_STRING},
      {"eval(c)", "LDVARL 11, EVAL", TYPE_STRING},
      {"eval(j)", "LDVARL 10, EVAL", TYPE_STRING, {"'eval' with wrong datatypes: JSON"}},
      {"eval(a)", "LDVARL 8, EVAL", TYPE_STRING, {"'eval' with wrong datatypes: ARRAY"}},
  });
}

// Unlike eval, a rejected translation call emits no instruction. The argument loads stay in the
// code, but the types are popped and no result is pushed, hence the -1. zyl_clear_translation(1)
// pops nothing, so the INTEGER left there is its argument's.
TEST(HostBuiltins, Translations) {
  // The count given to _n may be an int or a long, while 2.0 is a double and is refused. The bytes
  // \xC2\xA0 in the last message are a UTF-8 no-break space, and an ordinary space in their place
  // would not match.
  expectCalls({
      {"_(\"Hello\")", "LDSTR 0, ZYL_TR 1", TYPE_STRING},
      {"_(\"Hello %s\", s)", "LDSTR 0, LDVARL 3, ZYL_TR 2", TYPE_STRING},
      {"_(5)", "LDINT 5", -1, {"_(text) first parameter must be string type"}},
      {"_()", "", -1, {"_(text) first parameter must be string type"}},
      {"_n(\"file\", \"files\", 2)", "LDSTR 0, LDSTR 1, LDINT 2, ZYL_TRN 3", TYPE_STRING},
      {"_n(\"file\", \"files\", l, s)", "LDSTR 0, LDSTR 1, LDVARL 1, LDVARL 3, ZYL_TRN 4",
       TYPE_STRING},
      {"_n(\"file\", \"files\", 2.0)", "LDSTR 0, LDSTR 1, LDNUM 0", -1,
       {"Wrong types in call to _n(string singular, string plural, int count)"}},
      {"zyl_clear_translation()", "ZYL_CLEARTRANS 0", TYPE_STRING},
      {"zyl_clear_translation(1)", "LDINT 1", TYPE_INT,
       {"'zyl_clear_translation' Wrong number of parameters: Required: 0 given: 1",
        "ZYL_Clear_Translation has no parameters"}},
      {"zyl_updatepot(\"/tmp/a.pot\")", "LDSTR 0, ZYL_UPDATEPOT 1", TYPE_STRING},
      {"zyl_updatepot(5)", "LDINT 5", -1, {"ZYL_UpdatePOT should have only one parameter - Path"}},
      {"zyl_load_translationpo(c)", "LDVARL 11, ZYL_LOADPO 1", TYPE_STRING},
      {"zyl_load_translationpo(s)", "LDVARL 3, ZYL_LOADPO 1", TYPE_STRING},
      {"zyl_load_translationpo(i)", "LDVARL 0", -1,
       {"ZYL_Load_TranslationPO should have only one parameter - Container |\xC2\xA0path | poText"}},
  });
}

// The count check ends this call early, so the message about wrong types in _n does not follow.
// Two types remain, more than a CallCase row can state, and so the outcome is compared field by
// field.
TEST(HostBuiltins, PluralWithTooFewArgumentsReportsOnlyTheCount) {
  // Nothing is popped, pushed or emitted: the two argument types stay.
  const CallOutcome outcome = compileCall("_n(\"a\", \"b\")");
  EXPECT_EQ(outcome.code, "LDSTR 0, LDSTR 1");
  EXPECT_EQ(outcome.types, (std::vector<int>{TYPE_STRING, TYPE_STRING}));
  EXPECT_EQ(outcome.messages,
            std::vector<std::string>{"'_n' Wrong number of parameters: Required: 3-99 given: 2"});
}

// now() is written without an operand, and with an argument the instruction becomes NOW 1. Its
// argument may be an int or a double but not a long. Wrong arguments here are reported without
// dropping the instruction or the result type, as with eval.
TEST(HostBuiltins, ClockMailAndImages) {
  expectCalls({
      {"now()", "NOW", TYPE_TIMESTAMP},
      {"now(2)", "LDINT 2, NOW 1", TYPE_TIMESTAMP},
      {"now(d)", "LDVARL 2, NOW 1", TYPE_TIMESTAMP},
      {"now(l)", "LDVARL 1, NOW 1", TYPE_TIMESTAMP,
       {"'now' with wrong datatype, shoild be int or float: LONG"}},
      {"usec()", "USEC", TYPE_LONG},
      {"send_email(j)", "LDVARL 10, SENDEMAIL", TYPE_STRING},
      {"send_email(\"x\")", "LDSTR 0, SENDEMAIL", TYPE_STRING,
       {"'send_email' with wrong datatype, should be JSON: STRING"}},
      {"get_imagesize(c)", "LDVARL 11, GET_IMAGESIZE", TYPE_STRING},
      {"get_imagesize(i)", "LDVARL 0, GET_IMAGESIZE", TYPE_STRING,
       {"'get_imagesize' with wrong datatype: INTEGER"}},
      {"usec(1)", "LDINT 1, USEC", TYPE_LONG,
       {"'usec' Wrong number of parameters: Required: 0 given: 1"}},
  });
}

} // namespace
