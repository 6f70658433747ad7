// The bootstrap package of a compiler that carries none: the first-stage compiler
// that compiles the bootstrap package's own source.
#include "cli/bootstrap_package.h"

std::string_view embedded_bootstrap_package() { return {}; }
