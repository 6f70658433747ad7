// Base64, base32 and one-time-password instructions. The work is done by the
// services; these handlers read the arguments and store the results.
#include <stdexcept>
#include <string>

#include "packages/base64.h"
#include "services/encodings.h"
#include "services/otp.h"
#include "vm/handlers_encodings.h"
#include "vm/runtime.h"

using H = EncodingHandlers;

namespace {

// The argument count of an instruction whose operand 1 carries it, checked against
// the range the built-in allows and against the stack.
int argument_count(ZYL_Runtime& rt, int low, int high, const char* name) {
  const int n = rt.operand(1);
  if (n < low || n > high)
    throw std::invalid_argument(std::string(name) + ": wrong number of arguments: " + std::to_string(n));
  rt.__stackcheck(n, rt.pc);
  return n;
}

}  // namespace

// BASE64_ENCODE [n]: text, optional option (0 lines, 1 one line, 2 and 3 the URL forms).
void H::op_BASE64_ENCODE(R& rt, int) {
  const int n = argument_count(rt, 1, 2, "BASE64_ENCODE");
  const int first = rt.sp - n + 1;
  const int option = n > 1 ? rt.getintfromstack(first + 1) : 0;
  rt.set_result_text(n, zyl::Base64_runtime_encode(rt.getstringfromstack(first), option));
}

// BASE64_DECODE: the bytes of the top's base64 text (up to two closing "=" dropped,
// white space skipped); any other character outside the alphabet raises.
void H::op_BASE64_DECODE(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, base64_decode(rt.getstringfromstack(rt.sp)));
}

// 204: base32 of the top's text.
void H::op_kOpBase32Encode(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, zyl::base32_encode(rt.getstringfromstack(rt.sp)));
}

// 205: the bytes of the top's base32 text.
void H::op_kOpBase32Decode(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, zyl::base32_decode(rt.getstringfromstack(rt.sp)));
}

// GENOTPSECRET: a new 20-byte secret as 32 base32 characters.
void H::op_GENOTPSECRET(R& rt, int) { rt.push_text(zyl::GenerateOTPsecret(20)); }

// GET_OTP_CODE [n]: secret, optional step offset, optional counter (0 or absent: now).
void H::op_GET_OTP_CODE(R& rt, int) {
  const int n = argument_count(rt, 1, 3, "GET_OTP_CODE");
  const int first = rt.sp - n + 1;
  const int32_t offset = n > 1 ? rt.getintfromstack(first + 1) : 0;
  const int32_t counter = n > 2 ? rt.getintfromstack(first + 2) : 0;
  rt.set_result_text(n, zyl::GenerateOTPCode(rt.getstringfromstack(first), offset,
                                              static_cast<uint64_t>(static_cast<int64_t>(counter))));
}

// VERIFY_OTP_CODE [n]: secret, code, optional window of steps on either side of now.
void H::op_VERIFY_OTP_CODE(R& rt, int) {
  const int n = argument_count(rt, 2, 3, "VERIFY_OTP_CODE");
  const int first = rt.sp - n + 1;
  const int32_t window = n > 2 ? rt.getintfromstack(first + 2) : 0;
  rt.set_result_bool(n, zyl::VerifyOTPCode(rt.getstringfromstack(first), rt.getstringfromstack(first + 1), window));
}
