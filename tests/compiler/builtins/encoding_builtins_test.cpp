// Built-ins for encodings, basic authentication and one-time passwords.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// Calls with optional arguments carry the number given as operand, so BASE64_ENCODE has 1 or 2
// while BASE64_DECODE has none. The -1 in get_otp_code compiles to 1 times a constant from the
// number table. MUL_II leaves an INTEGER, so the argument still passes its type check.
TEST(EncodingBuiltins, Calls) {
  expectCalls({
      {"base64_encode(\"abc\")", "LDSTR 0, BASE64_ENCODE 1", TYPE_STRING},
      {"base64_encode(\"abc\", 1)", "LDSTR 0, LDINT 1, BASE64_ENCODE 2", TYPE_STRING},
      {"base64_decode(s)", "LDVARL 3, BASE64_DECODE", TYPE_STRING},
      // 204 and 205 have no listing name.
      {"base32_encode(\"abc\")", "LDSTR 0, #204", TYPE_STRING},
      {"base32_decode(s)", "LDVARL 3, #205", TYPE_STRING},
      {"http_basic_auth(s, s)", "LDVARL 3, LDVARL 3, HTTP_BASIC_AUTH 2", TYPE_STRING},
      {"http_basic_auth(s, s, s)", "LDVARL 3, LDVARL 3, LDVARL 3, HTTP_BASIC_AUTH 3", TYPE_STRING},
      {"generate_otp_secret()", "GENOTPSECRET", TYPE_STRING},
      {"get_otp_code(s)", "LDVARL 3, GET_OTP_CODE 1", TYPE_STRING},
      {"get_otp_code(s, -1, 0)", "LDVARL 3, LDINT 1, LDNUM 0, MUL_II, LDINT 0, GET_OTP_CODE 3",
       TYPE_STRING},
      {"check_otp_code(s, \"123456\")", "LDVARL 3, LDSTR 0, VERIFY_OTP_CODE 2", TYPE_BOOL},
      {"check_otp_code(s, s, 1)", "LDVARL 3, LDVARL 3, LDINT 1, VERIFY_OTP_CODE 3", TYPE_BOOL},
  });
}

// Argument types are popped from the last to the first, and the messages come in that order:
// get_otp_code(i, s, d) reports DOUBLE, then STRING, then INTEGER. A surplus argument is popped
// too, so generate_otp_secret(16) leaves only its STRING.
TEST(EncodingBuiltins, Messages) {
  // The size of a whole number decides its type and its load: 12345 fits a 16-bit code word and is
  // an INTEGER loaded by LDINT, while 123456 does not fit and is a LONG loaded from the number
  // table.
  expectCalls({
      {"base64_encode(\"abc\", \"x\")", "LDSTR 0, LDSTR 1, BASE64_ENCODE 2", TYPE_STRING,
       {"Expected parameter to be INTEGER, is: STRING"}},
      {"generate_otp_secret(16)", "LDINT 16, GENOTPSECRET", TYPE_STRING,
       {"'generate_otp_secret' Wrong number of parameters: Required: 0 given: 1"}},
      {"check_otp_code(s, 123456)", "LDVARL 3, LDNUM 0, VERIFY_OTP_CODE 2", TYPE_BOOL,
       {"Expected parameter to be STRING, is: LONG"}},
      {"check_otp_code(s, 12345)", "LDVARL 3, LDINT 12345, VERIFY_OTP_CODE 2", TYPE_BOOL,
       {"Expected parameter to be STRING, is: INTEGER"}},
      {"get_otp_code(i, s, d)", "LDVARL 0, LDVARL 3, LDVARL 2, GET_OTP_CODE 3", TYPE_STRING,
       {"Expected parameter to be INTEGER, is: DOUBLE", "Expected parameter to be INTEGER, is: STRING",
        "Expected parameter to be STRING, is: INTEGER"}},
      {"http_basic_auth(s)", "LDVARL 3, HTTP_BASIC_AUTH 1", TYPE_STRING,
       {"'http_basic_auth' Wrong number of parameters: Required: 2-3 given: 1"}},
  });
}

} // namespace
