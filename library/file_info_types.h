// The FILEINFO query codes as the library names them; one enumeration shared with
// the compiler, which emits them.
#pragma once

#include "core/file_info_types.h"

namespace zyl {
using ::FileInfoTypes;
}  // namespace zyl
