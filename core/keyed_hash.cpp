// The keyed hash of texts that come from files (see keyed_hash.h): SipHash-1-3.
#include "core/keyed_hash.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <exception>
#include <random>

namespace zyl {

namespace {

// Hashes a text with SipHash-1-3 under a 128-bit key that the first call draws and the process
// then keeps. Equal texts therefore hash alike within one run but not across runs, so a hash must
// not be stored or sent elsewhere. The text is mixed in as 8-byte words, then a closing word and
// three final rounds produce the result.
struct HashKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

const HashKey& hash_key() {
  static const HashKey key = [] {
    try {
      std::random_device device;
      // The device yields 32 bits a call, so each key half takes two draws.
      const auto word = [&device] { return std::uint64_t{device()} << 32 | device(); };
      return HashKey{word(), word()};
    } catch (const std::exception&) {  // no source of randomness: the clock and an address
      const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      return HashKey{now, now ^ reinterpret_cast<std::uintptr_t>(&now) * 0x9E3779B97F4A7C15u};
    }
  }();
  return key;
}

// `bits` must stay within 1 to 63, since a shift by 64 is undefined.
constexpr std::uint64_t rotated(std::uint64_t value, int bits) { return value << bits | value >> (64 - bits); }

}  // namespace

std::uint64_t keyed_hash(std::string_view text) noexcept {
  const HashKey& key = hash_key();
  std::uint64_t v0 = 0x736F6D6570736575u ^ key.k0;
  std::uint64_t v1 = 0x646F72616E646F6Du ^ key.k1;
  std::uint64_t v2 = 0x6C7967656E657261u ^ key.k0;
  std::uint64_t v3 = 0x7465646279746573u ^ key.k1;
  const auto round = [&] {
    v0 += v1;
    v1 = rotated(v1, 13) ^ v0;
    v0 = rotated(v0, 32);
    v2 += v3;
    v3 = rotated(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotated(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotated(v1, 17) ^ v2;
    v2 = rotated(v2, 32);
  };
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // Words of 8 bytes, little-endian; the last word holds the rest and the size's low byte.
  const auto word_at = [&](std::size_t at, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[at + i]} << (8 * i);
    return word;
  };
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    if constexpr (std::endian::native == std::endian::little) {
      // The text may start at any address, so the word is copied rather than read through a cast
      // pointer; both branches yield the same value.
      std::memcpy(&word, bytes + at, sizeof word);
    } else {
      word = word_at(at, 8);
    }
    v3 ^= word;
    round();
    v0 ^= word;
  }
  // At most 7 bytes remain, which leaves the top byte free for the size. For 11 bytes, bytes 8 to
  // 10 fill the low 24 bits and 11 goes into the top byte. An empty text reads no bytes and still
  // mixes in this word.
  const std::uint64_t last = word_at(at, size - at) | std::uint64_t{size & 0xFF} << 56;
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace zyl
