// docs/vm.md tells which layers of the interpreter carry out each instruction without
// its handler, and which kernel holds the instruction's meaning. Each layer answers
// for itself, from the code that reads it (fast_path_takes, combined_run_reads,
// leaf_call_reads, loop_plan_reads): the table must say exactly what they say, and the
// kernels it names must be in the files it names and be called by the layers. The
// commands the page gives for checking a change must select this program's suites.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/instruction_set.h"
#include "tests/vm/vm_test_support.h"
#include "vm/dispatch_entries.h"
#include "vm/leaf_calls.h"
#include "vm/loop_plans.h"
#include "vm/runtime_state.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string& vm_page() {
  static const std::string page = read_file(std::string(ZYL_SOURCE_DIR) + "/docs/vm.md");
  return page;
}

// The `quoted` words of a table cell, in order.
std::vector<std::string> quoted(const std::string& cell) {
  std::vector<std::string> words;
  static const std::regex word("`([^`]+)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back((*it)[1]);
  return words;
}

std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t k = 1; k < line.size(); ++k) {
    if (line[k] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += line[k];
    }
  }
  for (std::string& each : cells) {
    const size_t first = each.find_first_not_of(' ');
    const size_t last = each.find_last_not_of(' ');
    each = first == std::string::npos ? "" : each.substr(first, last - first + 1);
  }
  return cells;
}

int opcode_named(const std::string& name) {
  for (int opcode = 0; opcode <= kLastOpcode; ++opcode)
    if (opcodeInfo(opcode).defined && opcodeInfo(opcode).name == name) return opcode;
  return -1;
}

// One row of the table: its instructions, the layers marked "yes" and the kernel cell.
struct Row {
  std::string instructions;  // the first cell, as written
  std::vector<int> opcodes;
  std::set<std::string> layers;
  std::string kernel;
};

// The table whose header starts with "| Instruction |". A first cell names instructions
// as they are named in core/instructions.def, `A` … `B` for the opcodes A to B.
std::vector<Row> layer_table(std::vector<std::string>& columns, std::vector<std::string>& problems) {
  std::vector<Row> rows;
  std::istringstream lines(vm_page());
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (!inside) {
      if (line.rfind("| Instruction |", 0) != 0) continue;
      columns = cells_of(line);
      inside = true;
      std::getline(lines, line);  // the separator
      continue;
    }
    if (line.empty() || line[0] != '|') break;
    const std::vector<std::string> cells = cells_of(line);
    if (cells.size() != columns.size()) {
      problems.push_back("a row of " + std::to_string(cells.size()) + " cells: " + line);
      continue;
    }
    Row row;
    row.instructions = cells[0];
    const std::vector<std::string> names = quoted(cells[0]);
    const bool range = cells[0].find("…") != std::string::npos;
    if (range && names.size() != 2) problems.push_back("a range names two instructions: " + cells[0]);
    for (const std::string& name : names)
      if (opcode_named(name) < 0) problems.push_back("no instruction is named " + name);
    if (range && names.size() == 2 && opcode_named(names[0]) >= 0 && opcode_named(names[1]) >= 0) {
      for (int opcode = opcode_named(names[0]); opcode <= opcode_named(names[1]); ++opcode)
        if (opcodeInfo(opcode).defined) row.opcodes.push_back(opcode);
    } else if (!range) {
      for (const std::string& name : names)
        if (opcode_named(name) >= 0) row.opcodes.push_back(opcode_named(name));
    }
    for (size_t k = 1; k < cells.size(); ++k) {
      if (columns[k] == "Kernel")
        row.kernel = cells[k];
      else if (cells[k] == "yes")
        row.layers.insert(columns[k]);
      else if (!cells[k].empty() && cells[k] != "—")
        problems.push_back(row.instructions + ": \"" + cells[k] + "\" under " + columns[k] + " (yes, — or nothing)");
    }
    rows.push_back(row);
  }
  return rows;
}

using VmLayerTable = VmTest;

// The layers and the code that answers for each.
const std::map<std::string, std::function<bool(int)>>& layers() {
  static const std::map<std::string, std::function<bool(int)>> all = {
      {"Fast path", fast_path_takes},
      {"Combined run", combined_run_reads},
      {"Leaf call", leaf_calls::leaf_call_reads},
      {"Loop plan", loop_plan_reads},
  };
  return all;
}

TEST_F(VmLayerTable, EachRowNamesTheLayersThatCarryOutItsInstructions) {
  std::vector<std::string> columns;
  std::vector<std::string> problems;
  const std::vector<Row> rows = layer_table(columns, problems);
  ASSERT_FALSE(rows.empty()) << "docs/vm.md has no table whose header starts with \"| Instruction |\"";
  for (const auto& [layer, answers] : layers()) {
    bool has_column = false;
    for (const std::string& column : columns) has_column = has_column || column == layer;
    EXPECT_TRUE(has_column) << "docs/vm.md's table has no column \"" << layer << "\"";
  }
  std::map<int, const Row*> row_of;
  for (const Row& row : rows) {
    for (const int opcode : row.opcodes) {
      if (row_of.count(opcode) != 0)
        problems.push_back(std::string(opcodeInfo(opcode).name) + " has two rows");
      row_of[opcode] = &row;
    }
  }
  for (int opcode = 0; opcode <= kLastOpcode; ++opcode) {
    const std::string name = opcodeInfo(opcode).defined && !opcodeInfo(opcode).name.empty()
                                 ? std::string(opcodeInfo(opcode).name)
                                 : "opcode " + std::to_string(opcode);
    const auto found = row_of.find(opcode);
    for (const auto& [layer, answers] : layers()) {
      const bool implements = answers(opcode);
      if (found == row_of.end()) {
        if (implements) problems.push_back(name + ": the " + layer + " layer carries it out, but it has no row");
        continue;
      }
      const bool marked = found->second->layers.count(layer) != 0;
      if (implements && !marked)
        problems.push_back(name + " (row " + found->second->instructions + "): the " + layer +
                           " layer carries it out, but the row does not say so");
      if (!implements && marked)
        problems.push_back(name + " (row " + found->second->instructions + "): the row says " + layer +
                           ", but that layer does not carry it out");
    }
  }
  for (const Row& row : rows)
    if (row.layers.empty()) problems.push_back(row.instructions + ": a row for no layer");
  for (const std::string& problem : problems) ADD_FAILURE() << "docs/vm.md: " << problem;
}

// Each kernel cell names functions or types and the files that hold them: every name
// must be declared in one of the files of its cell.
TEST_F(VmLayerTable, KernelsAreInTheFilesTheTableNames) {
  std::vector<std::string> columns;
  std::vector<std::string> problems;
  const std::vector<Row> rows = layer_table(columns, problems);
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    std::vector<std::string> files;
    std::vector<std::string> names;
    for (const std::string& word : quoted(row.kernel))
      (word.find('/') != std::string::npos ? files : names).push_back(word);
    if (!names.empty() && files.empty()) problems.push_back(row.instructions + ": its kernels' files are not named");
    for (const std::string& file : files)
      if (read_file(std::string(ZYL_SOURCE_DIR) + "/" + file).empty())
        problems.push_back(row.instructions + ": no file " + file);
    for (const std::string& name : names) {
      const std::string own = name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1);
      const std::regex declared("(\\b(struct|class|enum|enum class)\\s+" + own + "\\b)|(\\b" + own + "\\s*[(\\[])");
      bool found = false;
      for (const std::string& file : files)
        found = found || std::regex_search(read_file(std::string(ZYL_SOURCE_DIR) + "/" + file), declared);
      if (!found) problems.push_back(row.instructions + ": " + name + " is in none of its files");
    }
  }
  for (const std::string& problem : problems) ADD_FAILURE() << "docs/vm.md: " << problem;
}

// The files of each layer's code, as the page names them.
const std::map<std::string, std::vector<std::string>>& layer_files() {
  static const std::vector<std::string> steps = {"vm/interpreter_loop.cpp", "vm/combined_runs.h",  "vm/frame_steps.h",
                                                 "vm/text_element_steps.h", "vm/text_steps.h",     "vm/value_steps.h",
                                                 "vm/global_steps.h"};
  static const std::map<std::string, std::vector<std::string>> all = {
      {"Fast path", steps},
      {"Combined run", steps},
      {"Leaf call", {"vm/leaf_calls.h", "vm/leaf_calls.cpp"}},
      {"Loop plan", {"vm/loop_reading.cpp", "vm/loop_resolution.cpp", "vm/loop_turns.cpp", "vm/loop_plan_steps.h"}},
  };
  return all;
}

// Whether `code` uses `name` other than where it declares it: a call (`name(` or
// `name<...>(` after an operator, a bracket, a member access, `return` or a qualified
// name's `::`), an index into it (`name[`), or a type named where no `struct`, `class` or
// `enum` declares it. With `only_calls`, a call or an index alone counts, not the name
// passed as an argument (`STEP(name, ...)`) or a type.
bool uses(const std::string& code, const std::string& name, bool only_calls = false) {
  static const std::set<std::string> leading = {"return", "else", "do", "case", "throw", "co_return"};
  const std::regex word("\\b" + name + "\\b");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), word); it != std::sregex_iterator(); ++it) {
    const size_t at = static_cast<size_t>(it->position());
    size_t after = at + name.size();
    if (after < code.size() && code[after] == '<') {  // template arguments
      int depth = 0;
      for (; after < code.size(); ++after) {
        if (code[after] == '<') ++depth;
        if (code[after] == '>' && --depth == 0) break;
        if (code[after] == ';' || code[after] == '{') break;
      }
      ++after;
    }
    while (after < code.size() && code[after] == ' ') ++after;
    bool called = after < code.size() && (code[after] == '(' || code[after] == '[');
    // Passed as a function or a template argument: `f(name)`, `g<name>`, `&name`.
    if (!called && !only_calls && after < code.size() &&
        (code[after] == ')' || code[after] == ',' || code[after] == '>')) {
      size_t back = at;
      while (back > 0 && code[back - 1] == ' ') --back;
      if (back > 0 && (code[back - 1] == '(' || code[back - 1] == ',' || code[back - 1] == '<' || code[back - 1] == '&'))
        return true;
    }
    // What stands before the name, past a qualification (kernels::, zyl::, Type::).
    size_t before = at;
    while (before >= 2 && code[before - 1] == ':' && code[before - 2] == ':') {
      before -= 2;
      while (before > 0 && (std::isalnum(static_cast<unsigned char>(code[before - 1])) || code[before - 1] == '_'))
        --before;
    }
    while (before > 0 && (code[before - 1] == ' ' || code[before - 1] == '\n')) --before;
    if (before == 0) continue;
    const char previous = code[before - 1];
    std::string previous_word;
    for (size_t k = before; k > 0 && (std::isalnum(static_cast<unsigned char>(code[k - 1])) || code[k - 1] == '_'); --k)
      previous_word.insert(previous_word.begin(), code[k - 1]);
    if (!called) {
      // A type: used wherever no declaration names it.
      if (!only_calls && std::isupper(static_cast<unsigned char>(name[0])) && previous_word != "struct" &&
          previous_word != "class" && previous_word != "enum" && previous != '/' && previous != '`')
        return true;
      continue;
    }
    if (!previous_word.empty()) {
      if (leading.count(previous_word) != 0) return true;
      continue;  // a return type: a declaration
    }
    if (previous == '>' || previous == '&' || previous == '*') {
      // A return type (`std::optional<T> name(`, `const T& name(`) or an operator.
      const char earlier = before >= 2 ? code[before - 2] : ' ';
      if (std::isalnum(static_cast<unsigned char>(earlier)) || earlier == '_' || earlier == '>') continue;
      return true;
    }
    if (previous == '/' || previous == '`') continue;  // in a comment's text
    return true;
  }
  return false;
}

// The code of `file` without its comments.
std::string code_of(const std::string& file) {
  const std::string text = read_file(std::string(ZYL_SOURCE_DIR) + "/" + file);
  std::string code;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text.compare(k, 2, "//") == 0) {
      k = text.find('\n', k);
      if (k == std::string::npos) break;
    } else if (text.compare(k, 2, "/*") == 0) {
      k = text.find("*/", k);
      if (k == std::string::npos) break;
      ++k;
      continue;
    }
    code += text[k];
  }
  return code;
}

// The kernels of each row are the layers' own: some layer the row marks "yes" calls one
// of them in its own code, and every kernel the row names is called somewhere in the
// machine's or the library's code (by a layer, a handler or another kernel), not only
// declared.
TEST_F(VmLayerTable, TheLayersCallTheKernelsTheirRowsName) {
  std::vector<std::string> columns;
  std::vector<std::string> problems;
  const std::vector<Row> rows = layer_table(columns, problems);
  ASSERT_FALSE(rows.empty());
  // What counts as a call, and what as a declaration.
  for (const char* call : {"  return kern(x);", "  y = zyl::kern(x);", "  if (!kern<T>(a)) b;", "  f(&kern, 1);",
                           "  r.kern(1);", "  {\n  kern(x);"})
    EXPECT_TRUE(uses(call, "kern")) << call;
  for (const char* declaration : {"inline bool kern(int x) {", "[[gnu::always_inline]] inline int64_t kern(int x);",
                                  "const vstack& kern(int x);", "std::optional<T> kern(T x);", "  kernel(x);"})
    EXPECT_FALSE(uses(declaration, "kern")) << declaration;
  std::map<std::string, std::string> code;  // file -> its code
  for (const auto& [layer, files] : layer_files()) {
    for (const std::string& file : files) {
      code[file] = code_of(file);
      if (code[file].empty()) problems.push_back(layer + ": no file " + file);
      if (vm_page().find("`" + file + "`") == std::string::npos)
        problems.push_back(layer + ": " + file + " is not named on the page");
    }
  }
  std::vector<std::string> all_files;
  for (const char* directory : {"vm", "library"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZYL_SOURCE_DIR) + "/" + directory)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp") continue;
      const std::string file = std::string(directory) + "/" + entry.path().filename().string();
      all_files.push_back(file);
      if (code.count(file) == 0) code[file] = code_of(file);
    }
  }
  for (const Row& row : rows) {
    std::vector<std::string> names;
    for (const std::string& word : quoted(row.kernel))
      if (word.find('/') == std::string::npos)
        names.push_back(word.substr(word.rfind(':') == std::string::npos ? 0 : word.rfind(':') + 1));
    if (names.empty()) continue;
    bool a_layer_calls = false;
    for (const std::string& layer : row.layers)
      for (const std::string& file : layer_files().at(layer))
        for (const std::string& name : names) a_layer_calls = a_layer_calls || uses(code[file], name);
    if (!a_layer_calls) problems.push_back(row.instructions + ": none of its layers calls one of its kernels");
    for (const std::string& name : names) {
      bool called = false;
      for (const std::string& file : all_files) called = called || uses(code[file], name);
      if (!called) problems.push_back(row.instructions + ": " + name + " is declared but never called");
    }
  }
  for (const std::string& problem : problems) ADD_FAILURE() << "docs/vm.md: " << problem;
}

// Where `code` defines a function `name` (its name, an argument list and a body): the
// span of the body, braces included, of the first such definition; npos when none.
std::pair<size_t, size_t> body_of(const std::string& code, const std::string& name) {
  const std::regex word("\\b" + name + "\\s*\\(");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), word); it != std::sregex_iterator(); ++it) {
    const size_t at = static_cast<size_t>(it->position());
    if (at > 0 && (code[at - 1] == '.' || (at > 1 && code.compare(at - 2, 2, "->") == 0))) continue;
    size_t k = at + static_cast<size_t>(it->length()) - 1;  // the '('
    int depth = 0;
    for (; k < code.size(); ++k) {
      if (code[k] == '(') ++depth;
      if (code[k] == ')' && --depth == 0) break;
    }
    if (k >= code.size()) break;
    static const std::regex trailer("^\\)(\\s|const\\b|noexcept\\b|override\\b)*\\{");
    std::smatch found;
    const std::string rest = code.substr(k, 64);
    if (!std::regex_search(rest, found, trailer)) continue;
    const size_t open = k + static_cast<size_t>(found.length()) - 1;
    depth = 0;
    for (size_t close = open; close < code.size(); ++close) {
      if (code[close] == '{') ++depth;
      if (code[close] == '}' && --depth == 0) return {open, close + 1};
    }
  }
  return {std::string::npos, std::string::npos};
}

bool defines(const std::string& code, const std::string& name) {
  return body_of(code, name).first != std::string::npos;
}

// `code` less the bodies of the functions `names` (each function's definitions all).
std::string without_bodies(std::string code, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (auto span = body_of(code, name); span.first != std::string::npos; span = body_of(code, name))
      code.erase(span.first, span.second - span.first);
  }
  return code;
}

// The files of the machine and the library, each with its code (code_of).
const std::map<std::string, std::string>& machine_code() {
  static const std::map<std::string, std::string> all = [] {
    std::map<std::string, std::string> files;
    for (const char* directory : {"vm", "library"}) {
      for (const auto& entry : std::filesystem::directory_iterator(std::string(ZYL_SOURCE_DIR) + "/" + directory)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        const std::string file = std::string(directory) + "/" + entry.path().filename().string();
        files[file] = code_of(file);
      }
    }
    return files;
  }();
  return all;
}

// The code of a caller: a file ("vm/ops_calls.cpp") or one function of a file
// ("vm/frame_steps.h return_to_caller"); empty when there is none.
std::string caller_code(const std::string& caller) {
  const size_t space = caller.find(' ');
  const std::string file = caller.substr(0, space);
  const auto found = machine_code().find(file);
  if (found == machine_code().end()) return "";
  if (space == std::string::npos) return found->second;
  const auto [open, close] = body_of(found->second, caller.substr(space + 1));
  return open == std::string::npos ? "" : found->second.substr(open, close - open);
}

// A field of one cell written from the same or another field of a cell, as a
// re-implementation of a load, a store or a return would write it (`t->ival = a->ival`,
// `slot.type = value.type`).
const std::regex& raw_field_copy() {
  static const std::regex copy(
      "\\b(ival|lval|dval|type)\\s*=\\s*(?:[\\w.\\[\\]*]|->)*(\\.|->)\\s*(ival|lval|dval|type)\\s*[;),]");
  return copy;
}

// Meanings that the handlers and the faster layers once each wrote for themselves, now
// one function each, defined in one file (its own): every caller named, a file other than
// its own or one function of a file, calls it in its code (comments and declarations do
// not count), and no other file of the machine defines a function of its name (the
// library's throwing forms, zyl::add_days, are the handlers'). Outside the kernels that
// copy them, the layers' files copy no field of one cell into another, order no numbers
// and move no days themselves.
TEST_F(VmLayerTable, SharedMeaningsAreCalledWhereTheyWereWritten) {
  // What counts as a raw copy of a field.
  for (const char* copy : {"  t->ival = a->ival;", "  slot.type = value.type;", "GO(copy, t->dval = r->right->dval)"})
    EXPECT_TRUE(std::regex_search(std::string(copy), raw_field_copy())) << copy;
  for (const char* other : {"  t->ival = int_of(*a);", "  slot.ival = 0;", "  slot.type = TYPE_INT;"})
    EXPECT_FALSE(std::regex_search(std::string(other), raw_field_copy())) << other;
  struct Shared {
    const char* kernel;
    const char* own_file;
    std::vector<const char*> callers;
  };
  const std::vector<Shared> shared = {
      // LDVARL and LDVARG: the handlers, the loop registers, the text load, the global step.
      {"load_variable",
       "vm/numeric_cells.h",
       {"vm/ops_variables.cpp", "vm/combined_runs.h", "vm/text_steps.h", "vm/global_steps.h"}},
      // A store of a value of the variable's own type, its number field and its text move.
      {"store_own_type", "vm/numeric_cells.h", {"vm/ops_variables.cpp", "vm/global_steps.h"}},
      {"store_own_number", "vm/numeric_cells.h", {"vm/combined_runs.h", "vm/text_element_steps.h"}},
      {"store_number_field", "vm/numeric_cells.h", {"vm/loop_turns.cpp"}},
      {"move_text_into", "vm/numeric_cells.h", {"vm/text_element_steps.h", "vm/loop_turns.cpp"}},
      // A computed number stored into a local of its type, or pushed.
      {"store_number_value", "vm/numeric_cells.h", {"vm/arithmetic_forms.h compute_into", "vm/combined_runs.h"}},
      {"push_number_value", "vm/numeric_cells.h", {"vm/arithmetic_forms.h compute_into", "vm/combined_runs.h"}},
      // A number copied whose tag is known: LDNUM's push, a returned number, the values a
      // loop keeps, a loop plan's copies, a leaf's parameter loads.
      {"copy_number_fields",
       "vm/numeric_cells.h",
       {"vm/numeric_cells.h copy_number", "vm/interpreter_loop.cpp go_on_from_checkpoint", "vm/loop_turns.cpp",
        "vm/leaf_calls.h"}},
      {"copy_number",
       "vm/numeric_cells.h",
       {"vm/numeric_cells.h push_pool_number", "vm/frame_steps.h put_returned_number"}},
      {"push_pool_number", "vm/numeric_cells.h", {"vm/ops_convert.cpp", "vm/combined_runs.h"}},
      // RETURN: its handler (and its warning) and the return steps.
      {"top_after_return", "vm/frame_steps.h", {"vm/ops_calls.cpp", "vm/frame_steps.h return_to_caller"}},
      {"return_balanced", "vm/frame_steps.h", {"vm/ops_calls.cpp", "vm/frame_steps.h return_to_caller"}},
      {"balanced_top", "vm/frame_steps.h", {"vm/ops_calls.cpp returnFunction", "vm/frame_steps.h return_balanced"}},
      {"put_returned_value", "vm/frame_steps.h", {"vm/ops_calls.cpp", "vm/frame_steps.h return_to_caller"}},
      {"put_returned_number", "vm/frame_steps.h", {"vm/leaf_calls.h", "vm/frame_steps.h put_returned_value"}},
      // A value shown as text.
      {"value_text", "vm/stack_access.cpp", {"vm/ops_text.cpp", "vm/ops_text_sort.cpp"}},
      // DECL's general form and DECLP.
      {"declare_local", "vm/ops_variables.cpp", {"vm/ops_variables.cpp op_DECL", "vm/ops_arrays.cpp"}},
      // ADDD, and date minus date, in the fast path and the loop plans.
      {"add_days", "vm/instruction_kernels.h", {"vm/value_steps.h", "vm/loop_turns.cpp"}},
      {"days_between", "vm/instruction_kernels.h", {"vm/value_steps.h", "vm/loop_turns.cpp"}},
      // An int as a long or a double: I2L, I2F and a number leaf's constants.
      {"number_of_int", "vm/numeric_cells.h", {"vm/numeric_cells.cpp", "vm/leaf_calls.h"}},
      // The order of two numbers.
      {"number_order", "vm/numeric_cells.h", {"vm/combined_runs.h", "vm/loop_turns.cpp", "vm/leaf_calls.h"}},
  };
  const std::map<std::string, std::string>& code = machine_code();
  for (const Shared& each : shared) {
    const auto own = code.find(each.own_file);
    ASSERT_NE(own, code.end()) << "no file " << each.own_file;
    EXPECT_TRUE(defines(own->second, each.kernel)) << each.own_file << " does not define " << each.kernel;
    for (const char* caller : each.callers) {
      const std::string body = caller_code(caller);
      EXPECT_FALSE(body.empty()) << "no file or function " << caller;
      EXPECT_NE(std::string(caller), std::string(each.own_file)) << each.kernel << ": a caller in its own file "
                                                                  << "is one of its functions";
      EXPECT_TRUE(uses(body, each.kernel, true)) << caller << " does not call " << each.kernel;
    }
    for (const auto& [file, text] : code) {
      if (file != each.own_file && file.rfind("vm/", 0) == 0) {
        EXPECT_FALSE(defines(text, each.kernel)) << file << " defines " << each.kernel << " again";
      }
    }
  }
  // The layers' files, less the kernels there that copy fields and the notes a stopped
  // turn puts back.
  std::set<std::string> layer_code_files;
  for (const auto& [layer, files] : layer_files()) layer_code_files.insert(files.begin(), files.end());
  for (const std::string& file : layer_code_files) {
    const std::string text = without_bodies(code.at(file), {"take_argument_of_class", "undo_turn"});
    std::smatch copy;
    EXPECT_FALSE(std::regex_search(text, copy, raw_field_copy())) << file << " copies a field itself: " << copy[0];
    // An order is number_order's (or the texts' kernels'); ADDD's move is add_days'.
    static const std::regex order("\\bOrder::k\\w+|static_cast<Order>");
    EXPECT_FALSE(std::regex_search(text, copy, order)) << file << " orders values itself: " << copy[0];
    EXPECT_FALSE(uses(text, "move_by_days", true)) << file << " moves days itself, not by add_days";
  }
  // The forms they replaced.
  const std::vector<std::pair<const char*, const char*>> gone = {
      {"vm/ops_variables.cpp", "\\bmove_text\\s*\\("},
      {"vm/leaf_calls.h", "\\bconstant_as\\b"},
      {"vm/numeric_cells.h", "\\border_of\\s*\\("},
      {"vm/loop_turns.cpp", "right_class == 0 \\? r->right->ival : r->right->lval"},
      {"vm/ops_text.cpp", "format_date"},
      {"vm/ops_arrays.cpp", "Local variable index not equal"},
      {"vm/ops_calls.cpp", "sp_at_entry"},
  };
  for (const auto& [file, pattern] : gone)
    EXPECT_FALSE(std::regex_search(code.at(file), std::regex(pattern))) << file << " still has " << pattern;
}

// The page's ctest commands: each suite named in a -R pattern is one of this program's
// (whose tests run twice, the second time as handlers_only.*).
TEST_F(VmLayerTable, CheckCommandsNameThisProgramsSuites) {
  std::set<std::string> suites;
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int k = 0; k < unit.total_test_suite_count(); ++k) suites.insert(unit.GetTestSuite(k)->name());
  static const std::regex command("ctest [^\\n]*-R '([^']+)'");
  int commands = 0;
  const std::string& page = vm_page();
  for (auto it = std::sregex_iterator(page.begin(), page.end(), command); it != std::sregex_iterator(); ++it) {
    ++commands;
    std::istringstream alternatives((*it)[1]);
    std::string alternative;
    while (std::getline(alternatives, alternative, '|')) {
      if (std::regex_match(alternative, std::regex("[A-Za-z]+"))) {
        EXPECT_EQ(suites.count(alternative), 1u) << "docs/vm.md: " << (*it)[0] << ": no suite " << alternative;
      }
    }
  }
  EXPECT_GT(commands, 0) << "docs/vm.md names no ctest command";
}

// The page's example: `volumes` calls its leaf without a frame, and the third turn of
// `fill`'s loop plan stops at the store past the array's end (its answer, the same both
// ways, is checked where the page's console lines run).
TEST_F(VmLayerTable, PageExampleRunsTheLayersItNames) {
  const std::string& page = vm_page();
  const std::string start = "```zyl file=layers.zyl\n";
  const size_t begin = page.find(start);
  ASSERT_NE(begin, std::string::npos) << "docs/vm.md has no layers.zyl";
  const size_t end = page.find("```", begin + start.size());
  ASSERT_NE(end, std::string::npos);
  const std::string source = page.substr(begin + start.size(), end - begin - start.size());
  ASSERT_GE(compile_function(source, "volumes").package_index, 0);
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("volumes", {int_cell(1000)})), "long:1002000");
  expect_layer_ran(vm_counters.leaf_calls, "a leaf call");
  vm_counters = VmCounters{};
  EXPECT_EQ(show(run("fill", {int_cell(10)})), "text:6 1,3 Index out of range");
  expect_layer_ran(vm_counters.plans_stopped, "a stopped turn");
  EXPECT_EQ(vm_counters.plans_run, 0u);
}

}  // namespace
