// Digest, HMAC, AES and signing instructions. The work is done by the services; these handlers
// read the arguments and store the results.
#include <stdexcept>
#include <string>

#include "services/crypto.h"
#include "services/signing.h"
#include "vm/handlers_crypto.h"
#include "vm/host_state.h"
#include "vm/ops_text_support.h"
#include "vm/runtime.h"

using H = CryptoHandlers;

// GENHASH [mode]: mode 0 method, text, encoding -> digest; mode 1 method, key, data,
// encoding -> HMAC (the key before the data, as the compiler pushes them).
void H::op_GENHASH(R& rt, int) {
  const int mode = rt.operand(1);
  switch (mode) {
    case 0: {  // create_hash
      rt.__stackcheck(3, rt.pc);
      const int method = rt.getintfromstack(rt.sp - 2);
      const int encoding = rt.getintfromstack(rt.sp);
      rt.set_result_text(3, zyl::create_hash(method, rt.getstringfromstack(rt.sp - 1), encoding));
      return;
    }
    case 1: {  // create_hmac
      rt.__stackcheck(4, rt.pc);
      const int method = rt.getintfromstack(rt.sp - 3);
      const int encoding = rt.getintfromstack(rt.sp);
      rt.set_result_text(
          4, zyl::create_hmac(method, rt.getstringfromstack(rt.sp - 2), rt.getstringfromstack(rt.sp - 1), encoding));
      return;
    }
    case 2:  // create_key
    case 3:  // create_iv
    case 4:  // sign_rsa
    case 5:  // verify_rsa
      throw std::runtime_error("GENHASH option not supported: " + std::to_string(mode));
    default:
      throw std::runtime_error("GENHASH with unknown option: " + std::to_string(mode));
  }
}

namespace {

// method, key, data, encoding -> `cipher(method, key, data, out, encoding)`'s out.
template <class Cipher>
void run_cipher(ZYL_Runtime& rt, Cipher cipher) {
  rt.__stackcheck(4, rt.pc);
  const int method = rt.getintfromstack(rt.sp - 3);
  const int encoding = rt.getintfromstack(rt.sp);
  std::string out;
  cipher(method, rt.getstringfromstack(rt.sp - 2), rt.getstringfromstack(rt.sp - 1), out, encoding);
  rt.set_result_text(4, std::move(out));
}

}  // namespace

// ENCRYPT: AES-CBC with a fresh IV; the IV and cipher text encoded.
void H::op_ENCRYPT(R& rt, int) { run_cipher(rt, zyl::Encrypt_AES_cbc); }

// DECRYPT: the plain text of an ENCRYPT result.
void H::op_DECRYPT(R& rt, int) { run_cipher(rt, zyl::Decrypt_AES_cbc); }

namespace {

// The key or certificate source in cell i: a text, or a container's bytes and file
// name; any other value fails with `message`.
zyl::KeySource key_source(ZYL_Runtime& rt, int i, const char* message) {
  const vstack& cell = rt.stack[static_cast<size_t>(i)];
  if (cell.type == TYPE_STRING) return {cell.text, cell.text, true};
  if (cell.type == TYPE_CONTAINER) return {Container_GetData(rt, cell, ""), Container_GetFileName(rt, cell), false};
  throw std::runtime_error(message);
}

// The output encoding argument in cell i: a text as given, an int 3 "base64url" and
// any other int "base64"; other values keep the default "base64url".
std::string signature_encoding(ZYL_Runtime& rt, int i) {
  const vstack& cell = rt.stack[static_cast<size_t>(i)];
  if (cell.type == TYPE_STRING) return cell.text;
  if (cell.type == TYPE_INT) return rt.getintfromstack(i) == 3 ? "base64url" : "base64";
  return "base64url";
}

}  // namespace

// SIGNDATA [mode, n]: 1 data, key source, [encoding], [password] -> signature;
// 2 data, secret, [encoding] -> HMAC-SHA256; 3 source, password -> array of base64
// DER certificates.
void H::op_SIGNDATA(R& rt, int) {
  const int mode = rt.operand(1);
  const int n = rt.operand(2);
  if (mode < 1 || mode > 3) throw std::runtime_error("Invalid sign mode");
  const int high = mode == 1 ? 4 : mode == 2 ? 3 : 2;
  if (n < 2 || n > high) throw std::invalid_argument("SIGNDATA: wrong number of arguments: " + std::to_string(n));
  rt.__stackcheck(n, rt.pc);
  const int first = rt.sp - n + 1;
  switch (mode) {
    case 1: {
      const zyl::KeySource source = key_source(rt, first + 1, "Invalid cert type var");
      const std::string encoding = n > 2 ? signature_encoding(rt, first + 2) : "base64url";
      const std::string password = n > 3 ? rt.getstringfromstack(first + 3) : "";
      rt.set_result_text(n, zyl::SignWithCert(rt.getstringfromstack(first), source, encoding, password));
      return;
    }
    case 2: {
      const std::string encoding = n > 2 ? signature_encoding(rt, first + 2) : "base64url";
      rt.set_result_text(n, zyl::SignWithSecret(rt.getstringfromstack(first), rt.getstringfromstack(first + 1), encoding));
      return;
    }
    default: {
      const zyl::KeySource source = key_source(rt, first, "Invalid cert type");
      text_ops::set_result_string_array(rt, n, zyl::ExtractCertChainBase64(source, rt.getstringfromstack(first + 1)));
      return;
    }
  }
}
