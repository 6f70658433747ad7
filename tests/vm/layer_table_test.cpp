// docs/vm.md tells which layers of the interpreter carry out each instruction without
// its handler, and which kernel holds the instruction's meaning. Each layer answers
// for itself, from the code that reads it (fast_path_takes, combined_run_reads,
// leaf_call_reads, loop_plan_reads): the table must say exactly what they say, and the
// kernels it names must be in the files it names. The commands the page gives for
// checking a change must select this program's suites.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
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
