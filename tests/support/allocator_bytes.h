// The bytes the process's allocator has handed out and not taken back, for tests that
// bound what an operation keeps. The sanitizers' allocators report none: tests that
// use it skip under AddressSanitizer.
#pragma once

#include <malloc.h>

#include <cstddef>

namespace test_support {

inline std::size_t bytes_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The bytes in use now above `before` (0 when fewer).
inline std::size_t bytes_grown_since(std::size_t before) {
  const std::size_t now = bytes_in_use();
  return now > before ? now - before : 0;
}

}  // namespace test_support
