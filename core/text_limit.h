// The longest text the language builds, and the one check every operation that makes a
// text calls with the size its result will have: before producing it where the size is
// known in advance, while producing it (the printers, replacements) otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyl {

// 256 MB.
inline constexpr std::size_t kMaxTextBytes = std::size_t{256} << 20;

// Throws std::length_error "Text result too long: " + bytes + " bytes (limit " + limit +
// ")" when a result of `bytes` bytes would exceed `limit` (kMaxTextBytes unless a
// caller lowers it).
void check_text_size(uint64_t bytes, uint64_t limit = kMaxTextBytes);

}  // namespace zyl
