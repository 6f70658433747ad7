// Renders the built-in reference and checks it against the compiler's tables.
#include "compiler/builtins_reference.h"

#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "compiler/builtins_catalogue.h"
#include "compiler/builtins_reference_entries.h"
#include "compiler/word_tables.h"
#include "core/value_types.h"

namespace {

struct Argument {
  std::string name;
  std::string type;
  bool optional = false;
};

struct Signature {
  std::string name;
  std::vector<Argument> arguments;
  bool variadic = false; // ends with "..."
  bool value = false;    // a value word without arguments (http_status_code), no call
  std::string result;    // empty for a statement
};

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

Signature parseSignature(std::string_view text) {
  Signature signature;
  if (text.find('(') == std::string_view::npos) { // a value the run keeps: "name -> type"
    const std::size_t arrow = text.find("->");
    if (arrow == std::string_view::npos)
      throw std::logic_error("malformed signature: " + std::string(text));
    signature.name = trimmed(std::string(text.substr(0, arrow)));
    signature.result = trimmed(std::string(text.substr(arrow + 2)));
    signature.value = true;
    return signature;
  }
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    throw std::logic_error("malformed signature: " + std::string(text));
  signature.name = std::string(text.substr(0, open));
  const std::size_t arrow = text.find("->", close);
  if (arrow != std::string_view::npos)
    signature.result = trimmed(std::string(text.substr(arrow + 2)));
  std::stringstream list{std::string(text.substr(open + 1, close - open - 1))};
  std::string part;
  while (std::getline(list, part, ',')) {
    part = trimmed(part);
    if (part == "...") { // the argument before it may be left out or repeated
      signature.variadic = true;
      if (!signature.arguments.empty())
        signature.arguments.back().optional = true;
      continue;
    }
    Argument argument;
    if (part.size() > 1 && part.front() == '[' && part.back() == ']') {
      argument.optional = true;
      part = part.substr(1, part.size() - 2);
    }
    const std::size_t colon = part.rfind(':');
    if (colon == std::string::npos)
      throw std::logic_error("argument without a type in: " + std::string(text));
    argument.name = trimmed(part.substr(0, colon));
    argument.type = trimmed(part.substr(colon + 1));
    signature.arguments.push_back(argument);
  }
  return signature;
}

// The set of value types a written type names: "int", "numeric", "string|container" ...
// 0 for a text the reference does not use as a type.
TypeMask maskOf(const std::string& written) {
  static const std::map<std::string, TypeMask> kNames = {
      {"any", kAnyType},
      {"numeric", kNumeric},
      {"int", typeBit(TYPE_INT)},
      {"long", typeBit(TYPE_LONG)},
      {"string", kString},
      {"bool", typeBit(TYPE_BOOL)},
      {"double", typeBit(TYPE_DOUBLE)},
      {"date", typeBit(TYPE_DATE)},
      {"time", typeBit(TYPE_TIME)},
      {"timestamp", typeBit(TYPE_TIMESTAMP)},
      {"array", typeBit(TYPE_ARRAY)},
      {"xml", typeBit(TYPE_XML)},
      {"json", typeBit(TYPE_JSON)},
      {"container", typeBit(TYPE_CONTAINER)},
  };
  TypeMask mask = 0;
  std::stringstream alternatives(written);
  std::string one;
  while (std::getline(alternatives, one, '|')) {
    const auto found = kNames.find(one);
    if (found == kNames.end())
      return 0;
    mask = found->second == kAnyType ? kAnyType : static_cast<TypeMask>(mask | found->second);
  }
  return mask;
}

// Where the entry of a catalogue function disagrees with the catalogue's row.
void checkAgainstRow(const Signature& signature, const BuiltinRow& row, std::vector<std::string>& faults) {
  const std::string where = "'" + signature.name + "': ";
  int required = 0;
  int optional = 0;
  for (const Argument& argument : signature.arguments)
    (argument.optional ? optional : required) += 1;
  if (row.count == CountRule::Exact && (required != row.min_args || optional != 0 || signature.variadic))
    faults.push_back(where + "the catalogue takes exactly " + std::to_string(row.min_args) + " arguments");
  if (row.count == CountRule::Range &&
      (required != row.min_args || (!signature.variadic && required + optional != row.max_args)))
    faults.push_back(where + "the catalogue takes " + std::to_string(row.min_args) + " to " +
                     std::to_string(row.max_args) + " arguments");
  if (row.handler != nullptr)
    return; // an irregular built-in checks its arguments in its own way
  if (row.check != CheckStyle::None)
    for (std::size_t i = 0; i < signature.arguments.size() && i < row.accepts.size(); ++i)
      if (row.accepts[i] != kAnyType && maskOf(signature.arguments[i].type) != row.accepts[i])
        faults.push_back(where + "argument " + std::to_string(i + 1) + " is not of type " + signature.arguments[i].type +
                         " in the catalogue");
  if (row.result == kResultOfFirstArgument) {
    if (signature.result != "type of " + (signature.arguments.empty() ? std::string() : signature.arguments[0].name))
      faults.push_back(where + "the result has the first argument's type");
  } else if (row.result != TYPE_UNDEFINED && maskOf(signature.result) != typeBit(row.result)) {
    faults.push_back(where + "the result is " + stringFromType(row.result) + " in the catalogue");
  }
}

// Unit names of the converters' abbreviations.
const std::map<std::string, std::string>& unitNames() {
  static const std::map<std::string, std::string> kUnits = {
      {"in", "inches"}, {"cm", "centimetres"}, {"m", "metres"}, {"chain", "chains"}, {"fathom", "fathoms"},
      {"furlong", "furlongs"}, {"leage", "leagues"}, {"lighty", "light years"}, {"angstrom", "ångströms"},
      {"au", "astronomical units"}, {"ml", "millilitres"}, {"l", "litres"}, {"fldr", "fluid drams"},
      {"floz", "US fluid ounces"}, {"ukfloz", "imperial fluid ounces"}, {"gal", "US gallons"},
      {"ukgal", "imperial gallons"}, {"gill", "gills"}, {"usdrypk", "US dry pecks"}, {"pt", "US pints"},
      {"ukpt", "imperial pints"}, {"usdrypt", "US dry pints"}, {"qt", "US quarts"}, {"ukqt", "imperial quarts"},
      {"usdryqt", "US dry quarts"}, {"c", "degrees Celsius"}, {"f", "degrees Fahrenheit"}, {"k", "kelvin"},
      {"g", "grams"}, {"kg", "kilograms"}, {"amu", "atomic mass units"}, {"carat", "carats"},
      {"cental", "centals"}, {"dram", "drams"}, {"grain", "grains"}, {"hundredwt", "hundredweights"},
      {"n", "newtons (weight on Earth)"}, {"oz", "ounces"}, {"dwt", "pennyweights"}, {"lb", "pounds"},
      {"quarter", "quarters"}, {"stone", "stones"}, {"troyoz", "troy ounces"},
  };
  return kUnits;
}

std::string converterSummary(const std::string& word, std::vector<std::string>& faults) {
  const std::size_t two = word.find('2');
  const auto& units = unitNames();
  const auto from = units.find(word.substr(0, two));
  const auto to = two == std::string::npos ? units.end() : units.find(word.substr(two + 1));
  if (from == units.end() || to == units.end()) {
    faults.push_back("'" + word + "': no unit names for this converter");
    return {};
  }
  return "Converts " + from->second + " to " + to->second + ".";
}

// Every word the compiler treats as a built-in function or statement.
std::set<std::string> builtinWords() {
  std::set<std::string> words(functions_words.begin(), functions_words.end());
  for (const std::string_view statement :
       {"print", "print_debugg", "throw", "clear", "sort_array", "set_locale", "set_markdown_css_path",
        "set_markdown_html_root", "xmlattributes", "json", "xml"})
    words.emplace(statement);
  for (const TypeWord& type : kTypeWords)
    if (type.converter)
      words.emplace(type.word);
  return words;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '|' || c == '<' || c == '>' || c == '_' || c == '*' || c == '[' || c == ']')
      out += '\\';
    out += c;
  }
  return out;
}

// The text of a code span in a table cell: a "|" must be escaped there too.
std::string codeCell(std::string_view code) {
  std::string cell;
  for (const char c : code)
    cell += c == '|' ? std::string("\\|") : std::string(1, c);
  return cell;
}

} // namespace

std::string renderBuiltinsReference() {
  std::vector<std::string> faults;
  std::vector<std::string> families; // in the order of their first entry
  std::map<std::string, std::vector<const BuiltinEntry*>> byFamily;
  std::map<std::string, int> seen;
  for (const BuiltinEntry& entry : builtinReferenceEntries()) {
    const Signature signature = parseSignature(entry.signature);
    if (++seen[signature.name] > 1)
      faults.push_back("'" + signature.name + "' has two entries");
    if (const BuiltinRow* row = findBuiltin(signature.name))
      checkAgainstRow(signature, *row, faults);
    if (entry.example.empty())
      faults.push_back("'" + signature.name + "' has no example");
    if (!entry.needs.empty() && !entry.answer.empty())
      faults.push_back("'" + signature.name + "': an example that only compiles has no answer");
    for (const Argument& argument : signature.arguments)
      if (maskOf(argument.type) == 0)
        faults.push_back("'" + signature.name + "': unknown type " + argument.type);
    const std::string family(entry.family);
    if (!byFamily.contains(family))
      families.push_back(family);
    byFamily[family].push_back(&entry);
  }
  const std::set<std::string> words = builtinWords();
  std::vector<std::string> reserved; // words of the language without a built-in behind them
  for (const std::string& word : words)
    if (!seen.contains(word)) {
      if (findBuiltin(word) != nullptr)
        faults.push_back("'" + word + "' is in the catalogue but has no entry");
      else
        reserved.push_back(word);
    }
  for (const auto& [name, count] : seen)
    if (!words.contains(name) && !constant_words.contains(name))
      faults.push_back("'" + name + "' has an entry but is no built-in word");

  std::ostringstream page;
  page << "# Built-in functions and statements\n\n"
          "Generated from the compiler's built-in catalogue by `zylbuiltinsdoc` (`cmake --build build "
          "--target builtins_reference` writes it anew); a test fails when this file differs. Do not edit "
          "it by hand: change `compiler/builtins_reference_entries.cpp`.\n\n"
          "Arguments are written `name: type`; `[...]` marks an optional argument and `...` any number "
          "more. `numeric` is int, long or double; `any` is not checked by the compiler; `a|b` accepts "
          "either. Functions give a value (`-> type`); statements stand alone. The language guide "
          "(`docs/language.md`) tells how to call them.\n\n"
          "Each entry has an example and what it gives: the statements before the last `;` run "
          "first, and the last expression's value is shown as text, as `string(value)` makes it "
          "(a bool as `T` or `F`, a double with six decimals, a date as `dd.mm.yyyy`). "
          "`tests/scripts/builtins_examples_test.py` compiles every example and runs it through the "
          "plug-in, with the temporary folder `/tmp/` and the home folder `/home/ada`. An example "
          "marked compile-only needs a server or a FileMaker database: it is compiled, and the test "
          "named beside it runs the same call against a real service. A word reserved for a built-in that is "
          "not there shows the compile error it gives.\n\n";
  page << "Families:";
  for (std::size_t i = 0; i < families.size(); ++i)
    page << (i == 0 ? " " : " · ") << families[i];
  page << " · Unit converters.\n";
  for (const std::string& family : families) {
    page << "\n## " << family
         << "\n\n| built-in | result | what it does | example | gives |\n|---|---|---|---|---|\n";
    for (const BuiltinEntry* entry : byFamily[family]) {
      const std::string_view text = entry->signature;
      const std::size_t close = text.rfind(')');
      const std::size_t arrow = text.find("->", close == std::string_view::npos ? 0 : close);
      const std::string call = trimmed(std::string(text.substr(0, arrow)));
      const std::string result = arrow == std::string_view::npos ? "statement" : trimmed(std::string(text.substr(arrow + 2)));
      const std::string cell = codeCell(call);
      page << "| `" << cell << "` | " << escaped(result) << " | " << escaped(entry->summary) << " | `"
           << codeCell(entry->example) << "` | ";
      if (!entry->compile_error.empty())
        page << "compile error: `" << codeCell(entry->compile_error) << "`";
      else if (!entry->needs.empty())
        page << "compile-only: needs " << escaped(entry->needs);
      else if (entry->answer.empty())
        page << "(empty)";
      else
        page << "`" << codeCell(entry->answer) << "`";
      page << " |\n";
    }
  }
  page << "\n## Unit converters\n\nEach takes one numeric value and gives a double.\n\n"
          "| built-in | what it does | example | gives |\n|---|---|---|---|\n";
  std::map<std::string, const ConverterExample*> converterExample;
  for (const ConverterExample& example : converterExamples())
    converterExample[std::string(example.word)] = &example;
  const std::set<std::string> converters(value_converters.begin(), value_converters.end());
  for (const std::string& word : converters) {
    page << "| `" << word << "(x)` | " << converterSummary(word, faults) << " | ";
    const auto example = converterExample.find(word);
    if (example == converterExample.end()) {
      faults.push_back("'" + word + "' has no example");
      page << " | |\n";
      continue;
    }
    page << "`" << word << "(" << example->second->argument << ")` | `" << example->second->answer << "` |\n";
    converterExample.erase(example);
  }
  for (const auto& [word, example] : converterExample)
    faults.push_back("'" + word + "' has an example but is no converter");
  if (!reserved.empty()) {
    page << "\n## Reserved names\n\nThese words are reserved for built-ins but compile to the error "
            "\"Function not defined - misspelled ?\" (or to nothing):";
    for (std::size_t i = 0; i < reserved.size(); ++i)
      page << (i == 0 ? " `" : ", `") << reserved[i] << "`";
    page << ".\n";
  }
  if (!faults.empty()) {
    std::string message = "the built-in reference disagrees with the compiler:";
    for (const std::string& fault : faults)
      message += "\n  " + fault;
    throw std::logic_error(message);
  }
  return page.str();
}
