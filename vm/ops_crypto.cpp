// GENHASH: refuses the modes this machine does not offer with a clear error.
#include <stdexcept>
#include <string>

#include "vm/handlers_crypto.h"
#include "vm/runtime.h"

using H = CryptoHandlers;

void H::op_GENHASH(R& rt, int) {
  const int mode = rt.operand(1);
  switch (mode) {
    case 0:  // create_hash
    case 1:  // create_hmac
      throw std::runtime_error("Instruction not available: GENHASH");
    case 2:  // create_key
    case 3:  // create_iv
    case 4:  // sign_rsa
    case 5:  // verify_rsa
      throw std::runtime_error("GENHASH option not supported: " + std::to_string(mode));
    default:
      throw std::runtime_error("GENHASH with unknown option: " + std::to_string(mode));
  }
}
