// Instructions of the encodings family. Base64, base32 and one-time passwords: BASE64_ENCODE, BASE64_DECODE, the base32 pair (204, 205), GENOTPSECRET, GET_OTP_CODE, VERIFY_OTP_CODE.
// Each is declared here as a static member op_<NAME> and defined in vm/ops_encodings.cpp.
#pragma once

class ZYL_Runtime;

struct EncodingHandlers {
  using R = ZYL_Runtime;

  // ops_encodings.cpp
  static void op_BASE64_ENCODE(R&, int);
  static void op_BASE64_DECODE(R&, int);
  static void op_kOpBase32Encode(R&, int);
  static void op_kOpBase32Decode(R&, int);
  static void op_GENOTPSECRET(R&, int);
  static void op_GET_OTP_CODE(R&, int);
  static void op_VERIFY_OTP_CODE(R&, int);
};
