// Texts that describe installed functions.
#include "plugin/prototypes.h"

#include "core/value_types.h"
#include "packages/package_state.h"

#include <sstream>
#include <string_view>

namespace {

// Builds the descriptive texts of installed functions from the labels held in the shared list
// `pack`, which is read here and not changed. A package and function index pair is resolved by
// function_at, whose at() calls throw std::out_of_range for a bad index, a negative one included
// because the cast makes it huge. The prototype functions then wrap a name and return type around
// parameter_list, which receives the word function for FileMaker or for the language. The listing
// walks the packages and reuses two of those prototypes.
const label& function_at(int package_index, int function_index) {
  return pack.at(static_cast<std::size_t>(package_index)).labels.at(static_cast<std::size_t>(function_index));
}

// Parameters as word + "_" + display name, joined by `separator`.
template <class WordOf>
std::string parameter_list(const label& function, std::string_view separator, WordOf word_of) {
  // param_count decides how many entries appear, even when the vectors are shorter: a missing type
  // takes the word of TYPE_UNDEFINED and a missing name leaves nothing after the underscore. A num
  // "a" and a text "b" give "num_a; text_b".
  std::string out;
  for (int i = 0; i < function.param_count; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (i > 0)
      out += separator;
    out += word_of(index < function.param_types.size() ? static_cast<int>(function.param_types[index]) : TYPE_UNDEFINED);
    out += "_";
    if (index < function.param_display_names.size())
      out += function.param_display_names[index];
  }
  return out;
}

// The FileMaker call form shared by getPrototype and getPrototypePref, without its end.
std::string filemaker_call(const label& function) {
  // Without a positive id the function is reached through ZYL_run, so its name becomes a quoted
  // first argument. The closing bracket is left to the callers, which end the line differently.
  if (function.function_id <= 0) {
    std::string out = "ZYL_run(\"" + function.display_name + "\"";
    if (function.param_count > 0)
      out += "; " + parameter_list(function, "; ", strFromType);
    return out;
  }
  return "ZYLU_" + function.display_name + "(" + parameter_list(function, "; ", strFromType);
}

} // namespace

std::string strFromZYLType(int type) { return std::string(value_type_words(type).language); }

std::string strFromType(int type) { return std::string(value_type_words(type).calculation); }

std::string getPrototype(int package_index, int function_index) {
  return "FM: " + filemaker_call(function_at(package_index, function_index)) + ")\n";
}

std::string getPrototypePref(int package_index, int function_index) {
  const label& function = function_at(package_index, function_index);
  return filemaker_call(function) + ") // ->" + strFromZYLType(function.return_type) + "\n";
}

std::string getPrototypeZYL(int package_index, int function_index) {
  const label& function = function_at(package_index, function_index);
  return "ZYL: " + strFromZYLType(function.return_type) + " res = " + function.display_name + "(" +
         parameter_list(function, ", ", strFromZYLType) + ")\n";
}

std::string getPrototypeZYLPref(int package_index, int function_index) {
  const label& function = function_at(package_index, function_index);
  return function.display_name + "(" + parameter_list(function, ", ", strFromZYLType) + ") ->" +
         strFromZYLType(function.return_type);
}

std::string all_prototypes_listing() {
  const std::string rule(57, '=');
  std::ostringstream out;
  for (std::size_t p = 0; p < pack.size(); ++p) {
    const package& record = pack[p];
    if (p > 0)
      out << "\n\n";
    out << rule << "\n";
    out << "Package: " << record.name << "\n" << record.info << "\n";
    out << "For use from other ZYL packages, you need to have the following statement below the package header\n";
    out << "USE " << record.name << ";\n\n";
    for (std::size_t f = 0; f < record.labels.size(); ++f) {
      const int pi = static_cast<int>(p);
      const int fi = static_cast<int>(f);
      // getPrototype ends in a line feed, so the return type starts a line of its own.
      out << getPrototype(pi, fi) << "   ==> Return type = " << strFromType(record.labels[f].return_type) << "\n"
          << getPrototypeZYL(pi, fi) << "\n\n";
    }
  }
  out << "\n" << rule << "\n";
  return out.str();
}
