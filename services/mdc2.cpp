// MDC-2 over OpenSSL's DES block primitives (see mdc2.h).
#include "services/mdc2.h"

// The DES block functions are OpenSSL's legacy interface; the EVP form of DES needs the
// legacy provider loaded into the process, which this one digest does not warrant.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace zyl {
namespace {

constexpr std::size_t kBlock = 8;
using Block = std::array<unsigned char, kBlock>;

// E_key(block) XOR block, the key's first byte set to `pattern` in its bits 6 and 5
// and every byte given odd parity.
Block encrypt_and_mix(Block key, unsigned char pattern, const Block& block) {
  key[0] = static_cast<unsigned char>((key[0] & 0x9f) | pattern);
  DES_cblock des_key;
  std::memcpy(des_key, key.data(), kBlock);
  DES_set_odd_parity(&des_key);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&des_key, &schedule);
  DES_cblock input;
  DES_cblock output;
  std::memcpy(input, block.data(), kBlock);
  DES_ecb_encrypt(&input, &output, &schedule, DES_ENCRYPT);
  Block mixed;
  for (std::size_t i = 0; i < kBlock; ++i) mixed[i] = static_cast<unsigned char>(output[i] ^ block[i]);
  return mixed;
}

}  // namespace

std::string mdc2_digest(std::string_view bytes) {
  Block h;
  Block hh;
  h.fill(0x52);
  hh.fill(0x25);
  for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
    Block block{};  // a last partial block keeps its zero fill
    std::memcpy(block.data(), bytes.data() + at, std::min(kBlock, bytes.size() - at));
    const Block a = encrypt_and_mix(h, 0x40, block);
    const Block b = encrypt_and_mix(hh, 0x20, block);
    for (std::size_t i = 0; i < kBlock / 2; ++i) {
      h[i] = a[i];
      hh[i] = b[i];
      h[i + kBlock / 2] = b[i + kBlock / 2];
      hh[i + kBlock / 2] = a[i + kBlock / 2];
    }
  }
  std::string digest(h.begin(), h.end());
  digest.append(hh.begin(), hh.end());
  return digest;
}

}  // namespace zyl
