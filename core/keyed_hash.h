// A hash for tables whose keys come from files (catalogue msgids, archive entry names).
// An unkeyed hash lets a file be made whose keys all land together, so that a table of n
// keys costs n * n to fill; this one is keyed at random once a process, so no file can
// be made against it and made-up keys cost what any others do.
#pragma once

#include <cstdint>
#include <string_view>

namespace zyl {

// SipHash-1-3 of the text under the process's key.
std::uint64_t keyed_hash(std::string_view text) noexcept;

}  // namespace zyl
