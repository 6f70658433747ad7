// Unit converters: in2cm(x), kg2lb(w), c2f(t) ... Each compiles its argument and one
// to three arithmetic steps with double constants through the binary operators, so
// the result is a double.
#include "compiler/builtins_converters.h"

#include <array>
#include <unordered_map>

#include "compiler/builtins.h"
#include "compiler/diagnostics.h"
#include "compiler/expressions.h"

namespace {

// Arguments compiled at most; the conversion applies to the last one.
constexpr int kMaxConverterArguments = 11;

// A pair of converters: the first multiplies by the factor, the second divides.
struct ConverterPair {
  std::string_view multiplies;
  std::string_view divides;
  // Kept as number text because the arithmetic helpers receive the constant as a string.
  std::string_view factor;
};

constexpr ConverterPair kPairs[] = {
    {"in2cm", "cm2in", "2.54"},
    {"chain2m", "m2chain", "20.1168"},
    {"fathom2m", "m2fathom", "1.8288"},
    {"furlong2m", "m2furlong", "201.168"},
    {"leage2m", "m2leage", "4828.032"},
    {"lighty2m", "m2lighty", "9460730472581000.0"},
    {"angstrom2m", "m2angstrom", "1.0E-10"},
    {"au2m", "m2au", "149597870700.0"},
    {"fldr2ml", "ml2fldr", "3.696691195313"},
    {"floz2l", "l2floz", "0.0295735295625"},
    {"ukfloz2l", "l2ukfloz", "0.0284130625"},
    {"gal2l", "l2gal", "3.785411784"},
    {"ukgal2l", "l2ukgal", "4.54609"},
    {"gill2l", "l2gill", "0.11829411825"},
    {"usdrypk2l", "l2usdrypk", "8.80976754172"},
    {"pt2l", "l2pt", "0.473176473"},
    {"ukpt2l", "l2ukpt", "0.56826125"},
    {"usdrypt2l", "l2usdrypt", "0.5506104713575"},
    {"qt2l", "l2qt", "0.946352946"},
    {"ukqt2l", "l2ukqt", "1.1365225"},
    {"usdryqt2l", "l2usdryqt", "1.101220942715"},
    {"amu2g", "g2amu", "1.6605402E-24"},
    {"cental2kg", "kg2cental", "45.359237"},
    {"dram2g", "g2dram", "1.771845195312"},
    {"grain2g", "g2grain", "0.06479891"},
    {"hundredwt2kg", "kg2hundredwt", "50.80234544"},
    {"n2kg", "kg2n", "0.1019716212978"},
    {"oz2g", "g2oz", "28.349523125"},
    {"dwt2g", "g2dwt", "1.55517384"},
    {"lb2kg", "kg2lb", "0.45359237"},
    {"quarter2kg", "kg2quarter", "12.70058636"},
    {"stone2kg", "kg2stone", "6.35029318"},
    {"troyoz2g", "g2troyoz", "31.1034768"},
    {"g2carat", "carat2g", "5.0"}, // carats per gram
};

// Temperatures: up to three steps, in order.
constexpr ConverterStep kNone{};
// The order of steps matters. c2f takes 100 through 900 and 180 to 212; f2c takes 212 through 180
// and 900 back to 100. Adding 32 before scaling would give another result.
constexpr std::array<std::pair<std::string_view, ConverterSteps>, 6> kTemperatures = {{
    {"c2f", {{{'*', "9"}, {'/', "5"}, {'+', "32"}}}},
    {"f2c", {{{'-', "32"}, {'*', "5"}, {'/', "9"}}}},
    {"c2k", {{{'+', "273.15"}, kNone, kNone}}},
    {"f2k", {{{'+', "459.67"}, {'*', "5"}, {'/', "9"}}}},
    {"k2c", {{{'-', "273.15"}, kNone, kNone}}},
    {"k2f", {{{'*', "9"}, {'/', "5"}, {'-', "459.67"}}}},
}};

using ConverterIndex = std::unordered_map<std::string_view, ConverterSteps>;

ConverterIndex buildIndex() {
  ConverterIndex index;
  for (const ConverterPair& pair : kPairs) {
    // Each pair yields two entries with a single step, padded with kNone to the fixed length of
    // three. A name that is already present keeps its earlier steps.
    index.emplace(pair.multiplies, ConverterSteps{{{'*', pair.factor}, kNone, kNone}});
    index.emplace(pair.divides, ConverterSteps{{{'/', pair.factor}, kNone, kNone}});
  }
  for (const auto& [name, steps] : kTemperatures)
    index.emplace(name, steps);
  return index;
}

// Emits the code for one step on the value compiled last. A kNone step has operation 0 and falls
// to the default branch, so callers can run through all three slots without testing for the end.
void applyStep(const ConverterStep& step) {
  const std::string constant(step.constant);
  switch (step.operation) {
  case '*':
    return addMulFF(constant);
  case '/':
    return addDivFF(constant);
  case '+':
    return addAddFF(constant);
  case '-':
    return addSubFF(constant);
  default:
    return;
  }
}

} // namespace

// The returned pointer refers to an entry of the static index, which is not changed once built, so
// it stays valid for later use.
const ConverterSteps* findConverter(std::string_view name) {
  static const ConverterIndex index = buildIndex();
  const auto found = index.find(name);
  return found == index.end() ? nullptr : &found->second;
}

void iStdConverters(const toc& word) {
  const std::string name = word.text;
  // Taken before the cursor moves, so an unknown converter is reported at its own word and not at
  // the end of the call.
  const toc at = this_token();
  if (next_token_ref() == "(")
    next_token();
  // n is the number of the argument being compiled. After the eleventh, a following comma ends the
  // loop with the cursor still on that comma.
  for (int n = 1;; ++n) {
    doEvaluate();
    const toc& end = current_token();
    if (end == ")")
      break;
    if (end != ",") {
      show_error(end, "'" + name + "' Wrong termination of calculation in parameter list", kFatal);
      // Only the argument loop ends here; the lookup and the conversion steps below still run.
      break;
    }
    if (n >= kMaxConverterArguments)
      break;
  }
  // Looked up after the arguments, so errors inside them are reported before an unknown name is.
  const ConverterSteps* steps = findConverter(name);
  if (steps == nullptr) {
    show_error(at, "Converter Function not defined - misspelled ?", kFatal);
    return;
  }
  // Steps run in table order, each working on the result of the one before.
  for (const ConverterStep& step : *steps)
    applyStep(step);
}
