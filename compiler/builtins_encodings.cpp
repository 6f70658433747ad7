// Built-ins for base64 and base32, the HTTP basic-authentication header, and
// time-based one-time passwords.
#include "compiler/builtins_catalogue.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Accepts kStrings = {kString, kString, kString, kAnyType, kAnyType};

// Arguments checked with the typed check, the last one first (optional ones only
// when present); `count_operand` gives the instruction the number of arguments.
constexpr BuiltinRow encodingRow(std::string_view name, int min_args, int max_args,
                                 Accepts accepts, int result, int opcode,
                                 bool count_operand = false) {
  const BuiltinRow row = typedRow(name, min_args, max_args, accepts, result, opcode);
  return count_operand ? withOperands(row, {kOperandArgCount}) : row;
}

constexpr BuiltinRow kRows[] = {
    // text, optional mode
    encodingRow("base64_encode", 1, 2, {kString, kInt, kAnyType, kAnyType, kAnyType}, TYPE_STRING,
                op(mnemoinic::BASE64_ENCODE), true),
    encodingRow("base64_decode", 1, 1, kStrings, TYPE_STRING, op(mnemoinic::BASE64_DECODE)),
    encodingRow("base32_encode", 1, 1, kStrings, TYPE_STRING, kOpBase32Encode),
    encodingRow("base32_decode", 1, 1, kStrings, TYPE_STRING, kOpBase32Decode),
    // user, password, optional mode
    encodingRow("http_basic_auth", 2, 3, kStrings, TYPE_STRING, op(mnemoinic::HTTP_BASIC_AUTH),
                true),
    encodingRow("generate_otp_secret", 0, 0, {kAnyType, kAnyType, kAnyType, kAnyType, kAnyType}, TYPE_STRING, op(mnemoinic::GENOTPSECRET)),
    // secret, optional step offset, optional counter
    encodingRow("get_otp_code", 1, 3, {kString, kInt, kInt, kAnyType, kAnyType}, TYPE_STRING,
                op(mnemoinic::GET_OTP_CODE), true),
    // secret, code, optional window
    encodingRow("check_otp_code", 2, 3, {kString, kString, kInt, kAnyType, kAnyType}, TYPE_BOOL,
                op(mnemoinic::VERIFY_OTP_CODE), true),
};

} // namespace

std::span<const BuiltinRow> encodingBuiltins() { return kRows; }
