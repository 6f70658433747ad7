// Instructions of hashing and key generation: GENHASH.
//
// GENHASH's operand selects the operation (0 digest, 1 HMAC, 2 key, 3 IV, 4 RSA
// signature, 5 RSA verification). Keys, IVs and RSA signing are not offered by this
// machine: those modes raise "GENHASH option not supported: <mode>" rather than leave
// the stack untouched as if they had worked. Digests and HMACs are not built yet and
// raise "Instruction not available: GENHASH"; any other mode is an unknown option.
#pragma once

class ZYL_Runtime;

struct CryptoHandlers {
  using R = ZYL_Runtime;

  // ops_crypto.cpp
  static void op_GENHASH(R&, int);
};
