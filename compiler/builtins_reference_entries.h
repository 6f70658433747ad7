// The hand-written entries of the built-in reference.
#pragma once

#include <span>

#include "compiler/builtins_reference.h"

std::span<const BuiltinEntry> builtinReferenceEntries();
std::span<const ConverterExample> converterExamples();
