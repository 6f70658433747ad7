// The compiler's process-wide state, in one place.
//
// The compiler is a set of free functions over this state; there is no compiler
// object. It is single-threaded and not reentrant: one compile runs at a time on the
// caller's thread, and nothing here is locked. The state lives in namespace
// `compiler` so that its names (pc, sp, ...) never meet the virtual machine's; keep
// this header out of VM code. Every variable says when it is reset.
#pragma once

#include <string>
#include <vector>

namespace compiler {

// --- tokenizer ------------------------------------------------------------------

// Source lines of the last tokenized text: entry k is line k + 1, without its line
// end. Lines that end inside a comment or a literal are stored trimmed. Emptied and
// refilled by every tokenize() call; kept until the next one.
extern std::vector<std::string> linebuffer;

} // namespace compiler
