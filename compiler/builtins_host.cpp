// Built-in family; its rows are added as the family is built.
#include "compiler/builtins_catalogue.h"

std::span<const BuiltinRow> hostBuiltins() { return {}; }
