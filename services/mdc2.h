// The MDC-2 digest (ISO/IEC 10118-2 with DES as the block cipher), built from OpenSSL's
// DES primitives because the system's OpenSSL carries no MDC-2 digest object.
//
// Two 8-byte chaining values start as 0x52 and 0x25 bytes. Each 8-byte block is
// encrypted under both values (first byte forced to the patterns 0b?10????? and
// 0b?01?????, odd parity), each cipher text is XORed with the block, and the two results
// swap their right halves to give the next values. A last partial block is filled with
// zero bytes; an empty text processes no block. Pure; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace zyl {

// The 16 digest bytes of `bytes`.
std::string mdc2_digest(std::string_view bytes);

}  // namespace zyl
