// Definitions of the compiler's process-wide state (see compiler_state.h).
#include "compiler/compiler_state.h"

namespace compiler {

std::vector<std::string> linebuffer;

} // namespace compiler
