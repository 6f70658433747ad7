// The unit converters' table (in2cm, kg2lb, c2f, ...); iStdConverters compiles them.
#pragma once

#include <array>
#include <string_view>

// One arithmetic step with a double constant: '*', '/', '+' or '-' (0: no step).
struct ConverterStep {
  char operation = 0;
  std::string_view constant; // number text; ".0" is added when it has no "."
};
using ConverterSteps = std::array<ConverterStep, 3>;

// The steps of a converter word, or nullptr for a word without a table entry.
const ConverterSteps* findConverter(std::string_view name);
