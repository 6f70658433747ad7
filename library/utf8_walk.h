// The character walk under the text functions' length and cutting: from a character
// start, pass whole characters up to a count, 64 or 16 bytes at a time where the bytes
// allow, with the same boundaries as passing one character after another by its lead
// byte (utf8_char_width in library/text_functions.h).
//
// A 16-byte block is passed at once when, walking it from its first byte, every byte a
// lead byte claims is a continuation byte (0x80-0xBF) and no other byte is: then its
// characters are exactly its bytes that are not continuation bytes. A block with a stray
// continuation byte, or a lead byte followed by too few continuation bytes, is walked
// character by character, which counts such text byte for byte as the rule says. The
// last character of a block may end in the next block or past the text's end: the walk
// passes its bytes whatever they are, and never beyond the end.
//
// Two builds of the walk: with SSE2 (baseline on x86-64) and in plain C++ for any other
// machine; the tests run both. Internal to library/ and its tests.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "library/text_functions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZYL_UTF8_WALK_SSE2 1
#endif

namespace zyl::utf8_walk {

// Where a walk stopped: the byte offset reached and the characters passed.
struct Stop {
  std::size_t pos;
  std::size_t count;
};

// Bit i of each mask describes byte i of a 16-byte block.
struct BlockMasks {
  uint32_t high;   // 0x80-0xFF
  uint32_t cont;   // 0x80-0xBF
  uint32_t lead2;  // 0xC0-0xDF
  uint32_t lead3;  // 0xE0-0xEF
  uint32_t lead4;  // 0xF0-0xF7
};

// The masks of the 16 bytes at `p`, one byte at a time.
inline BlockMasks block_masks_plain(const unsigned char* p) {
  BlockMasks m{0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 16; ++i) {
    const unsigned char c = p[i];
    if (c < 0x80) continue;
    m.high |= 1u << i;
    if (c < 0xC0) {
      m.cont |= 1u << i;
    } else if (c < 0xE0) {
      m.lead2 |= 1u << i;
    } else if (c < 0xF0) {
      m.lead3 |= 1u << i;
    } else if (c < 0xF8) {
      m.lead4 |= 1u << i;
    }
  }
  return m;
}

// True when the 64 bytes at `p` are all ASCII.
inline bool ascii64_plain(const unsigned char* p) {
  uint64_t any = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t word = 0;
    std::memcpy(&word, p + 8 * i, sizeof word);
    any |= word;
  }
  return (any & 0x8080808080808080ULL) == 0;
}

#if defined(ZYL_UTF8_WALK_SSE2)
// The masks of the 16 bytes at `p`: read as signed bytes, 0x80-0xBF are -128..-65,
// 0xC0-0xDF -64..-33, 0xE0-0xEF -32..-17 and 0xF0-0xF7 -16..-9.
inline BlockMasks block_masks_sse2(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto below = [&](int bound) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(bound)))));
  };
  const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(v));
  if (high == 0) return BlockMasks{0, 0, 0, 0, 0};
  const uint32_t below_c0 = below(-64);
  const uint32_t below_e0 = below(-32);
  const uint32_t below_f0 = below(-16);
  const uint32_t below_f8 = below(-8);
  return BlockMasks{high, below_c0, below_e0 & ~below_c0, below_f0 & ~below_e0,
                    below_f8 & ~below_f0};
}

// True when the 64 (128) bytes at `p` are all ASCII.
inline bool ascii64_sse2(const unsigned char* p) {
  const auto* q = reinterpret_cast<const __m128i*>(p);
  const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                   _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
  return _mm_movemask_epi8(any) == 0;
}

inline bool ascii128_sse2(const unsigned char* p) {
  const auto* q = reinterpret_cast<const __m128i*>(p);
  const __m128i low = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                   _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
  const __m128i high = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q + 4), _mm_loadu_si128(q + 5)),
                                    _mm_or_si128(_mm_loadu_si128(q + 6), _mm_loadu_si128(q + 7)));
  return _mm_movemask_epi8(_mm_or_si128(low, high)) == 0;
}

#endif

// The walk of skip_chars below past its first step.
template <bool kSse2>
Stop skip_chars_in_blocks(std::string_view text, std::size_t pos, std::size_t limit) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t count = 0;
  // Below `plain_until` the walk goes character by character (a block there did not
  // pass as a whole).
  std::size_t plain_until = 0;
  while (count < limit && pos < size) {
    std::size_t room = limit - count;
    std::size_t left = size - pos;
    if (pos >= plain_until) {
      // A run of ASCII passes 64 bytes a step.
      const std::size_t run = (left < room ? left : room) & ~std::size_t{63};
      if (run != 0) {
        const unsigned char* at = data + pos;
        const unsigned char* const run_end = at + run;
        if constexpr (kSse2) {
#if defined(ZYL_UTF8_WALK_SSE2)
          // 128 bytes a turn while that many are left in the run.
          while (run_end - at >= 128 && ascii128_sse2(at)) at += 128;
          while (at != run_end && ascii64_sse2(at)) at += 64;
#endif
        } else {
          while (at != run_end && ascii64_plain(at)) at += 64;
        }
        const auto passed = static_cast<std::size_t>(at - (data + pos));
        pos += passed;
        count += passed;
        if (passed == run) continue;
        room -= passed;
        left -= passed;
      }
      // The block: the 16 bytes from pos, or fewer at the text's end (the last 16 bytes
      // of the text, or the text copied into zeros when it is shorter, with the bytes
      // before pos dropped from the masks).
      const std::size_t take = left < 16 ? left : 16;
      unsigned char padded[16] = {};
      const unsigned char* block = data + pos;
      uint32_t drop = 0;
      if (left < 16) {
        if (size >= 16) {
          block = data + size - 16;
          drop = static_cast<uint32_t>(16 - left);
        } else {
          std::memcpy(padded, data + pos, left);
          block = padded;
        }
      }
      BlockMasks m;
#if defined(ZYL_UTF8_WALK_SSE2)
      if constexpr (kSse2) m = block_masks_sse2(block);
#endif
      if constexpr (!kSse2) m = block_masks_plain(block);
      const uint32_t keep = (1u << take) - 1;
      const uint32_t cont = (m.cont >> drop) & keep;
      if (((m.high >> drop) & keep) == 0) {
        const std::size_t step = take < room ? take : room;
        pos += step;
        count += step;
        continue;
      }
      const uint32_t lead2 = (m.lead2 >> drop) & keep;
      const uint32_t lead3 = (m.lead3 >> drop) & keep;
      const uint32_t lead4 = (m.lead4 >> drop) & keep;
      const uint32_t claimed = (lead2 << 1) | (lead3 << 1) | (lead3 << 2) | (lead4 << 1) |
                               (lead4 << 2) | (lead4 << 3);
      if ((claimed & keep) == cont) {
        uint32_t starts = keep & ~cont;
        const auto chars = static_cast<std::size_t>(std::popcount(starts));
        if (chars <= room) {
          // A character started in the block may claim up to three bytes after it.
          const std::size_t next = pos + take + static_cast<std::size_t>(std::popcount(claimed & ~keep));
          pos = next < size ? next : size;
          count += chars;
          continue;
        }
        // The walk stops inside the block, at the start of character `room` of it.
        for (std::size_t i = 0; i < room; ++i) starts &= starts - 1;
        pos += static_cast<std::size_t>(std::countr_zero(starts));
        count += room;
        break;
      }
      plain_until = pos + take;
    }
    const std::size_t width = utf8_char_width(data[pos]);
    pos = width < left ? pos + width : size;
    ++count;
  }
  return Stop{pos, count};
}

// Passes at most `limit` characters of `text` from `pos`, which starts a character (or
// is the end). kSse2 picks the SSE2 build of the block tests. A text shorter than 64
// bytes (or the end of one) that is all ASCII passes at once, here where the callers
// inline it.
template <bool kSse2>
[[gnu::always_inline]] inline Stop skip_chars(std::string_view text, std::size_t pos, std::size_t limit) {
  const std::size_t size = text.size();
  if (limit == 0 || pos >= size) return Stop{pos, 0};
  const std::size_t left = size - pos;
  if (left < 64) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    uint64_t any = 0;
    if (left >= 8) {
      // The words from `at`, the last one ending at the text's end.
      uint64_t word = 0;
      for (std::size_t k = 0; k + 8 < left; k += 8) {
        std::memcpy(&word, at + k, sizeof word);
        any |= word;
      }
      std::memcpy(&word, at + left - 8, sizeof word);
      any |= word;
    } else {
      for (std::size_t i = 0; i < left; ++i) any |= at[i];
    }
    if ((any & 0x8080808080808080ULL) == 0) {
      const std::size_t step = left < limit ? left : limit;
      return Stop{pos + step, step};
    }
  }
  return skip_chars_in_blocks<kSse2>(text, pos, limit);
}

// The walk for this machine.
inline Stop skip_chars(std::string_view text, std::size_t pos, std::size_t limit) {
#if defined(ZYL_UTF8_WALK_SSE2)
  return skip_chars<true>(text, pos, limit);
#else
  return skip_chars<false>(text, pos, limit);
#endif
}

}  // namespace zyl::utf8_walk
