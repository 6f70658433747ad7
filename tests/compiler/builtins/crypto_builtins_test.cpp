// Built-ins for hashing, encryption and signing.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// Named constants such as sha256 and hexenc load through LDNUM and pass the INTEGER check. The
// GENHASH operand picks the operation: 0 hash, 1 HMAC, 2 key, 3 IV, 4 sign, 5 verify. SIGNDATA has
// two operands, first the operation and then the number of arguments given, so signwithcert with
// four arguments ends in "1 4".
TEST(CryptoBuiltins, Calls) {
  expectCalls({
      {"create_hash(sha256, \"abc\", hexenc)", "LDNUM 0, LDSTR 0, LDNUM 1, GENHASH 0", TYPE_STRING},
      {"create_hmac(sha1, s, \"text\", base64enc)", "LDNUM 0, LDVARL 3, LDSTR 0, LDNUM 1, GENHASH 1",
       TYPE_STRING},
      {"encrypt(aes256cbc, s, s, base64enc)", "LDNUM 0, LDVARL 3, LDVARL 3, LDNUM 1, ENCRYPT 0",
       TYPE_STRING},
      {"decrypt(aes256cbc, s, s, base64enc)", "LDNUM 0, LDVARL 3, LDVARL 3, LDNUM 1, DECRYPT 0",
       TYPE_STRING},
      {"create_key(\"pass\", 32)", "LDSTR 0, LDINT 32, GENHASH 2", TYPE_STRING},
      {"create_iv(\"pass\", 16)", "LDSTR 0, LDINT 16, GENHASH 3", TYPE_STRING},
      {"sign_rsa(i, s, s, i)", "LDVARL 0, LDVARL 3, LDVARL 3, LDVARL 0, GENHASH 4", TYPE_STRING},
      {"verify_rsa(i, s, s, s, i)", "LDVARL 0, LDVARL 3, LDVARL 3, LDVARL 3, LDVARL 0, GENHASH 5",
       TYPE_BOOL},
      {"signwithcert(s, c)", "LDVARL 3, LDVARL 11, SIGNDATA 1 2", TYPE_STRING},
      // The optional arguments may have any type.
      {"signwithcert(s, s, 1, j)", "LDVARL 3, LDVARL 3, LDINT 1, LDVARL 10, SIGNDATA 1 4",
       TYPE_STRING},
      {"signwithsecret(s, s, \"base64url\")", "LDVARL 3, LDVARL 3, LDSTR 0, SIGNDATA 2 3",
       TYPE_STRING},
      {"extractcertchainbase64(c, s)", "LDVARL 11, LDVARL 3, SIGNDATA 3 2", TYPE_ARRAY},
  });
}

// A wrong argument does not stop the translation: the instruction is still emitted and the result
// type pushed, so later code still finds a value. Only pem_from_p12 differs, where the STRING left
// over is the type of the argument itself.
TEST(CryptoBuiltins, Messages) {
  // The fixed signatures are checked from the last argument back. In verify_rsa(i, s, s, i) the
  // final i matches INTEGER and both s match STRING, then the first i meets the third STRING and
  // is reported. Nothing is left for the fifth check, which adds no message.
  // extractcertchainbase64 gives its required count as a range, hence "2-2" where verify_rsa
  // prints a plain "5".
  expectCalls({
      {"create_hash(sha256, \"abc\", \"hex\")", "LDNUM 0, LDSTR 0, LDSTR 1, GENHASH 0", TYPE_STRING,
       {"Expected parameter to be INTEGER, is: STRING"}},
      {"create_hmac(l, s, s, 1)", "LDVARL 1, LDVARL 3, LDVARL 3, LDINT 1, GENHASH 1", TYPE_STRING,
       {"Expected parameter to be INTEGER, is: LONG"}},
      {"verify_rsa(i, s, s, i)", "LDVARL 0, LDVARL 3, LDVARL 3, LDVARL 0, GENHASH 5", TYPE_BOOL,
       {"'verify_rsa' Wrong number of parameters: Required: 5 given: 4",
        "Expected parameter to be STRING, is: INTEGER"}},
      // The first argument is judged before the second.
      {"signwithcert(1, 2)", "LDINT 1, LDINT 2, SIGNDATA 1 2", TYPE_STRING,
       {"First argument of signWithCert must be a string",
        "Second argument of signWithCert must be a string or a container"}},
      {"signwithsecret(s, c)", "LDVARL 3, LDVARL 11, SIGNDATA 2 2", TYPE_STRING,
       {"Second argument of signWithSecret must be a string"}},
      {"extractcertchainbase64(i, 1)", "LDVARL 0, LDINT 1, SIGNDATA 3 2", TYPE_ARRAY,
       {"First argument of ExtractCertChainBase64 must be a string or a container",
        "Second argument of ExtractCertChainBase64 must be a string"}},
      {"extractcertchainbase64(c)", "LDVARL 11, SIGNDATA 3 1", TYPE_ARRAY,
       {"'extractcertchainbase64' Wrong number of parameters: Required: 2-2 given: 1"}},
      // Not compiled: nothing is emitted for the call, the argument stays.
      {"pem_from_p12(s)", "LDVARL 3", TYPE_STRING, {"pem_from_p12 is not yet implemented"}},
  });
}

} // namespace
