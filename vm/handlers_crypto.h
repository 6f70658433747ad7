// Instructions of hashing, ciphers and signing: GENHASH, ENCRYPT, DECRYPT, SIGNDATA.
//
// GENHASH's operand selects the operation (0 digest, 1 HMAC, 2 key, 3 IV,
// 4 RSA signature, 5 RSA verification). Keys, IVs and RSA signing are not offered by
// this machine: those modes raise "GENHASH option not supported: <mode>" rather than
// leave the stack untouched as if they had worked; any other mode is an unknown
// option. SIGNDATA's first operand selects signing with a key (1), with a shared
// secret (2) or listing a certificate chain (3); its second is the argument count.
#pragma once

class ZYL_Runtime;

struct CryptoHandlers {
  using R = ZYL_Runtime;

  // ops_crypto.cpp
  static void op_GENHASH(R&, int);
  static void op_ENCRYPT(R&, int);
  static void op_DECRYPT(R&, int);
  static void op_SIGNDATA(R&, int);
};
