// Built-ins for hashing, encryption and signing. The int arguments that select a
// digest, a cipher or an encoding are written with the constants md5 ... sha512,
// aes128cbc ... aes256cbc and base64enc, hexenc, binary; only their type is checked.
#include "compiler/builtins_catalogue.h"

#include "compiler/diagnostics.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// algorithm, key or secret, text, encoding
constexpr Accepts kAlgorithmKeyTextEncoding = {kInt, kString, kString, kInt, kAnyType};

// GENHASH's operand selects the operation: 0 digest, 1 HMAC, 2 key, 3 IV,
// 4 RSA signature, 5 RSA verification.
constexpr BuiltinRow operationRow(std::string_view name, int count, Accepts accepts, int result,
                                  mnemoinic instruction, int operation) {
  return withOperands(typedRow(name, count, count, accepts, result, op(instruction)), {operation});
}

// SIGNDATA's first operand selects the operation (1 certificate, 2 shared secret,
// 3 certificate chain), its second is the number of arguments. The first argument is
// judged before the second; further optional arguments are not checked.
constexpr BuiltinRow signRow(std::string_view name, int max_args, Accepts accepts,
                             std::string_view first_message, std::string_view second_message,
                             int result, int operation) {
  return {.name = name,
          .count = CountRule::Range,
          .min_args = 2,
          .max_args = static_cast<std::int8_t>(max_args),
          .check = CheckStyle::TypedFirst,
          .accepts = accepts,
          .own_messages = {first_message, second_message},
          .result = result,
          .opcode = op(mnemoinic::SIGNDATA),
          .operand_count = 2,
          .operands = {operation, kOperandArgCount, 0}};
}

// Converting a PKCS#12 file to PEM is not available: the call fails the compile.
void pemFromP12(const BuiltinCall& call, const BuiltinRow&) {
  show_error(call.at, "pem_from_p12 is not yet implemented", kFatal);
}

constexpr BuiltinRow kRows[] = {
    operationRow("create_hash", 3, {kInt, kString, kInt, kAnyType, kAnyType}, TYPE_STRING,
             mnemoinic::GENHASH, 0),
    // The key comes before the data.
    operationRow("create_hmac", 4, kAlgorithmKeyTextEncoding, TYPE_STRING, mnemoinic::GENHASH, 1),
    operationRow("encrypt", 4, kAlgorithmKeyTextEncoding, TYPE_STRING, mnemoinic::ENCRYPT, 0),
    operationRow("decrypt", 4, kAlgorithmKeyTextEncoding, TYPE_STRING, mnemoinic::DECRYPT, 0),
    operationRow("create_key", 2, {kString, kInt, kAnyType, kAnyType, kAnyType}, TYPE_STRING,
             mnemoinic::GENHASH, 2),
    operationRow("create_iv", 2, {kString, kInt, kAnyType, kAnyType, kAnyType}, TYPE_STRING,
             mnemoinic::GENHASH, 3),
    operationRow("sign_rsa", 4, kAlgorithmKeyTextEncoding, TYPE_STRING, mnemoinic::GENHASH, 4),
    // digest, data, signature, public key, encoding of the signature.
    operationRow("verify_rsa", 5, {kInt, kString, kString, kString, kInt}, TYPE_BOOL,
             mnemoinic::GENHASH, 5),
    signRow("signwithcert", 4, {kString, kStringOrContainer, kAnyType, kAnyType, kAnyType},
            "First argument of signWithCert must be a string",
            "Second argument of signWithCert must be a string or a container", TYPE_STRING, 1),
    signRow("signwithsecret", 3, {kString, kString, kAnyType, kAnyType, kAnyType},
            "First argument of signWithSecret must be a string",
            "Second argument of signWithSecret must be a string", TYPE_STRING, 2),
    signRow("extractcertchainbase64", 2, {kStringOrContainer, kString, kAnyType, kAnyType, kAnyType},
            "First argument of ExtractCertChainBase64 must be a string or a container",
            "Second argument of ExtractCertChainBase64 must be a string", TYPE_ARRAY, 3),
    {.name = "pem_from_p12", .handler = &pemFromP12},
};

} // namespace

std::span<const BuiltinRow> cryptoBuiltins() { return kRows; }
