// Digest, HMAC and AES instructions. The work is done by the services; these handlers
// read the arguments and store the results.
#include <stdexcept>
#include <string>

#include "services/crypto.h"
#include "vm/handlers_crypto.h"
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
