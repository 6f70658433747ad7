// Test assembler (see assembler.h).
#include "tests/vm/assembler.h"

#include <cctype>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/instruction_set.h"
#include "vm/package_globals.h"

namespace {

// Translates mnemonic text into a package record and installs it in `pack`. Each line is split
// into words and emitted at once; an operand naming a label or function gets a placeholder and a
// Fixup, which resolve() patches after the last line, so names may be used before they are
// defined. Links to other packages stay unresolved in the record until install_assembled places it
// and resolve_links looks through all installed packages.
int opcode_by_name(const std::string& name) {
  for (int op = 1; op <= kLastOpcode; ++op)
    if (kOpcodeTable[static_cast<size_t>(op)].name == name) return op;
  return -1;
}

// Splits a line into words; a quoted word keeps its blanks and its escapes are decoded.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) { ++i; continue; }
    // Tested only where a word starts, so a ';' inside a quoted text belongs to the text.
    if (line[i] == ';') break;
    std::string word;
    if (line[i] == '"') {
      // The prefix makes "TEXT" and str:TEXT the same operand, and keeps the word for an empty
      // text from being empty.
      word = "str:";
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          ++i;
          // Only \n has a meaning of its own; after a backslash any other character, such as \" or
          // \\, stands for itself.
          word += line[i] == 'n' ? '\n' : line[i];
        } else {
          word += line[i];
        }
      }
      ++i;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

// A code word waiting for an address. The line is kept because line_number_ has moved on to the
// end of the source when resolve() reports an unknown label.
struct Fixup {
  size_t word_index;
  std::string symbol;
  int line;
};

// Assembles one source: run() moves the record out, so an object serves for a single call.
class Assembler {
 public:
  explicit Assembler(const std::string& name) { record_.name = name; }

  package run(const std::string& source) {
    // With this word in place first, the lowest address a label or function can get is 1.
    record_.binary.push_back(codeWord(mnemoinic::THROW, 0));
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
      ++line_number_;
      statement(split_words(line));
    }
    resolve();
    return std::move(record_);
  }

 private:
  [[noreturn]] void fail(const std::string& message) const {
    throw std::runtime_error("assembler line " + std::to_string(line_number_) + ": " + message);
  }

  // Equal texts share one pool entry, so adding a text again returns its first index.
  int pool_index(std::vector<std::string>& pool, const std::string& text) {
    for (size_t i = 0; i < pool.size(); ++i)
      if (pool[i] == text) return static_cast<int>(i);
    pool.push_back(text);
    return static_cast<int>(pool.size() - 1);
  }

  void statement(const std::vector<std::string>& words) {
    if (words.empty()) return;
    const std::string& head = words[0];
    if (head.back() == ':' && words.size() == 1) {
      // A label emits nothing and stands for the position of the next word. Labels are kept per
      // source, not per function, and a repeated name takes the later position.
      labels_[head.substr(0, head.size() - 1)] = static_cast<int>(record_.binary.size());
      return;
    }
    if (head == "func") return function(words);
    if (head == ".word") return record_.binary.push_back(static_cast<int16_t>(std::stoi(words.at(1))));
    if (head == ".global") return global(words);
    if (head == ".link") return link(words);
    instruction(words);
  }

  // Opens a function with a three-word ENTER. For example, "func Add 2" as the first line gets
  // entry_pc 1 and fills words 1 to 3 with ENTER, the pool index of "Add" and 2, so its first
  // instruction lands at 4.
  void function(const std::vector<std::string>& words) {
    if (words.size() != 3) fail("func NAME PARAMS");
    label entry;
    entry.name = toLower(words[1]);
    entry.display_name = words[1];
    entry.entry_pc = static_cast<int32_t>(record_.binary.size());
    entry.param_count = static_cast<int16_t>(std::stoi(words[2]));
    record_.labels.push_back(entry);
    functions_[entry.name] = entry.entry_pc;
    emit(codeWord(mnemoinic::ENTER, 2));
    emit(static_cast<int16_t>(pool_index(record_.string_literals, words[1])));
    emit(entry.param_count);
  }

  void global(const std::vector<std::string>& words) {
    if (words.size() != 3) fail(".global NAME TYPE");
    variable v;
    v.name = words[1];
    v.type = static_cast<var_types>(std::stoi(words[2]));
    v.index = static_cast<int16_t>(record_.globals.size());
    record_.globals.push_back(v);
  }

  void link(const std::vector<std::string>& words) {
    if (words.size() != 3) fail(".link NAME PACKAGE");
    linktable entry;
    entry.function_name = toLower(words[1]);
    entry.package_name = words[2];
    entry.package_index = kUnresolvedLink;
    entry.label_index = kUnresolvedLink;
    // operand() looks links up at once, without a fixup, so a .link line must come before the
    // instructions that use it.
    links_[entry.function_name] = static_cast<int>(record_.extrefs.size());
    record_.extrefs.push_back(entry);
  }

  void instruction(const std::vector<std::string>& words) {
    const int opcode = opcode_by_name(words[0]);
    if (opcode < 0) fail("unknown mnemonic " + words[0]);
    const int count = static_cast<int>(words.size()) - 1;
    if (count > kMaxOperandWords) fail("too many operands");
    // The count is that of the operands written on the line; it is not compared with what the
    // opcode expects.
    emit(codeWord(opcode, count));
    for (int i = 1; i <= count; ++i) emit(operand(words[static_cast<size_t>(i)]));
  }

  int16_t operand(const std::string& word) {
    if (word.rfind("str:", 0) == 0) return static_cast<int16_t>(pool_index(record_.string_literals, word.substr(4)));
    if (word.rfind("num:", 0) == 0) return static_cast<int16_t>(pool_index(record_.number_literals, word.substr(4)));
    if (word.rfind("link:", 0) == 0) {
      auto found = links_.find(toLower(word.substr(5)));
      if (found == links_.end()) fail("unknown link " + word);
      return static_cast<int16_t>(found->second);
    }
    const bool numeric = std::isdigit(static_cast<unsigned char>(word[0])) ||
                         (word[0] == '-' && word.size() > 1);
    // The value is narrowed to 16 bits: 65535 is stored as -1.
    if (numeric) return static_cast<int16_t>(std::stoi(word));
    // The operand is evaluated before emit() appends it, so the current size is the index this
    // word will have.
    fixups_.push_back({record_.binary.size(), word, line_number_});
    return 0;
  }

  void resolve() {
    for (const Fixup& fixup : fixups_) {
      int value = 0;
      // Function names are matched through toLower, as function() stored them; labels must match
      // exactly.
      if (fixup.symbol[0] == '@') {
        auto found = functions_.find(toLower(fixup.symbol.substr(1)));
        if (found == functions_.end()) throw std::runtime_error("unknown function " + fixup.symbol);
        value = found->second;
      } else {
        auto found = labels_.find(fixup.symbol);
        if (found == labels_.end())
          throw std::runtime_error("assembler line " + std::to_string(fixup.line) + ": unknown label " + fixup.symbol);
        value = found->second;
      }
      // Addresses are absolute positions in the binary, not distances from the instruction.
      record_.binary[fixup.word_index] = static_cast<int16_t>(value);
    }
  }

  void emit(int16_t word) { record_.binary.push_back(word); }

  package record_;
  int line_number_ = 0;
  std::map<std::string, int> labels_;
  std::map<std::string, int> functions_;
  std::map<std::string, int> links_;
  std::vector<Fixup> fixups_;
};

// Points every link entry of every installed package at the installed function.
void resolve_links() {
  // Every package is linked anew, since replacing one can move or remove the labels that others
  // point at. Resetting each entry first leaves it unresolved when its target is gone.
  for (package& record : pack) {
    for (linktable& entry : record.extrefs) {
      entry.package_index = kUnresolvedLink;
      entry.label_index = kUnresolvedLink;
      for (size_t p = 0; p < pack.size(); ++p) {
        if (pack[p].name != entry.package_name) continue;
        for (size_t l = 0; l < pack[p].labels.size(); ++l) {
          if (pack[p].labels[l].name != entry.function_name) continue;
          entry.package_index = static_cast<int32_t>(p);
          entry.label_index = static_cast<int32_t>(l);
        }
      }
    }
  }
}

}  // namespace

package assemble(const std::string& name, const std::string& source) {
  return Assembler(name).run(source);
}

int install_assembled(package record) {
  // Done while the record is still a local, before it is moved into `pack`.
  init_package_global_values(record);
  int index = -1;
  for (size_t i = 0; i < pack.size(); ++i)
    if (pack[i].name == record.name) index = static_cast<int>(i);
  if (index < 0) {
    pack.push_back(std::move(record));
    index = static_cast<int>(pack.size() - 1);
  } else {
    // A replaced package keeps its index, so indexes returned earlier for other packages stay
    // valid.
    pack[static_cast<size_t>(index)] = std::move(record);
  }
  // Must follow the placement, so that links to and from the new record are found.
  resolve_links();
  rebuildFunctionMap();
  return index;
}

int install_source(const std::string& name, const std::string& source) {
  return install_assembled(assemble(name, source));
}

// The reverse of the decoding in split_words. A newline has to be escaped because run() reads the
// source line by line and would cut the operand in two.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
