// Code emission, literal pools and symbol lookup (see emitter.h).
#include "compiler/emitter.h"

#include <cassert>
#include <cstdint>
#include <ostream>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"

using namespace compiler;

namespace {

// Appends instructions to the shared word vector `binary` and keeps the literal pools, function
// records and globals in step with their name indexes. Emitting an instruction leaves pc at the
// next free word. A forward jump hands back the index of its placeholder word, which a later patch
// overwrites once the target is known. Values are checked against the 16-bit range before they are
// narrowed; a misfit is reported.
constexpr int kMaxWord = 32767;
constexpr int kMinWord = -32768;

bool fitsWord(int value) { return value >= kMinWord && value <= kMaxWord; }

// Keeps the low 16 bits, so an out-of-range value wraps: 40000 becomes -25536.
std::int16_t lowWord(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

template <class Records>
int findByName(const Records& records, const std::string& name) {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].name == name)
      return static_cast<int>(i);
  return -1;
}

// Pool lookup with first-match semantics through the side index.
int findOrAdd(std::vector<std::string>& pool, std::unordered_map<std::string, int>& index,
              const std::string& text, const char* what) {
  if (auto found = index.find(text); found != index.end())
    return found->second;
  pool.push_back(text);
  const int position = static_cast<int>(pool.size()) - 1;
  index.emplace(text, position);
  // Positions count from 0, so 32768 entries fit (0 to 32767) and the next one is reported.
  if (position > kMaxWord)
    reportSizeLimit(what);
  return position;
}

// Writes `value` into the code word at `index` (reporting a value beyond 16 bits); false,
// and nothing written, for an index outside the code.
bool writeAddress(int index, int value) {
  if (index < 0 || static_cast<std::size_t>(index) >= binary.size()) {
    // Debug builds stop here; with NDEBUG the false return makes the callers skip their trace line
    // too.
    assert(false && "patch outside the code");
    return false;
  }
  if (!fitsWord(value))
    reportSizeLimit("address " + std::to_string(value) + " does not fit in 16 bits");
  binary[static_cast<std::size_t>(index)] = lowWord(value);
  return true;
}

} // namespace

int addMnemonics(int opcode, int operand_count, int a, int b, int c) {
  assert(operandCountAllowed(opcode, operand_count) && "operand count outside the instruction table");
  binary.push_back(codeWord(opcode, operand_count));
  // Must run after the code word is pushed and before the operands are, because the listing takes
  // binary.size() - 1 as the instruction's address.
  displayMnemonics(opcode);
  const int operands[] = {a, b, c};
  for (int i = 0; i < operand_count && i < kMaxOperandWords; ++i) {
    if (!fitsWord(operands[i]))
      reportSizeLimit("operand " + std::to_string(operands[i]) + " of " + getMnemonic(opcode) +
                      " does not fit in 16 bits");
    binary.push_back(lowWord(operands[i]));
    if (deblev != 0)
      listingChannel() << operands[i] << " ";
  }
  // From here pc - 1 is the index of the last operand word just written; emitForwardJump and
  // parse_function rely on this to find the word they patch.
  pc = static_cast<int>(binary.size());
  if (pc - 1 > kMaxWord)
    reportSizeLimit("more than 32768 code words");
  return pc;
}

int addMnemonics(mnemoinic op, int operand_count, int a, int b, int c) {
  return addMnemonics(opcodeNumber(op), operand_count, a, b, c);
}

void displayMnemonics(int opcode) {
  if (deblev == 0)
    return;
  listingChannel() << "\n(SP:" << sp << ") " << (binary.size() - 1) << ":         "
                   << getMnemonic(opcode) << " ";
}

void addComment(const std::string& text) {
  if (deblev != 0)
    listingChannel() << "         // " << text;
}

void CommentAndPatch(int index, int value) {
  if (!writeAddress(index, value))
    return;
  if (deblev > 0)
    listingChannelUnlessTM() << "\nPATCHED " << index << " to " << value;
}

int emitForwardJump(mnemoinic op, const std::string& comment) {
  addMnemonics(op, 1, kJumpPlaceholder);
  if (!comment.empty())
    addComment(comment);
  // A jump whose code word is at 10 has its operand at 11 and leaves pc at 12, so 11 is returned.
  return pc - 1;
}

// The target is the next instruction to be emitted, so call this just before emitting the code the
// jump should land on.
void patchToHere(int operand_index) { CommentAndPatch(operand_index, pc); }

void patchAddress(int index, int value) {
  if (!writeAddress(index, value))
    return;
  if (deblev != 0)
    listingChannel() << "\nPATCH: " << index << " = " << value << "\n";
}

int findOrAddStrings(const std::string& text) {
  return findOrAdd(string_literals2, stringPoolIndex, text, "more than 32768 string literals");
}

int findOrAddNumbers(const std::string& text) {
  return findOrAdd(number_literals, numberPoolIndex, text, "more than 32768 number literals");
}

// A repeated text gets a new position: with the text already at 0 and five entries in the pool,
// this returns 5 while findOrAddStrings still answers 0.
int appendString(const std::string& text) {
  string_literals2.push_back(text);
  const int position = static_cast<int>(string_literals2.size()) - 1;
  stringPoolIndex.emplace(text, position); // keeps an earlier entry of the same text
  if (position > kMaxWord)
    reportSizeLimit("more than 32768 string literals");
  return position;
}

void addLabel(label function) {
  // Indexed before the push, while labels.size() is still the position the record will take and
  // its name has not been moved away. For a duplicate name emplace changes nothing, so lookups
  // keep finding the first record.
  labelIndex.emplace(function.name, static_cast<int>(labels.size()));
  labels.push_back(std::move(function));
}

void addGlobal(variable global) {
  globalIndex.emplace(global.name, static_cast<int>(globals.size()));
  globals.push_back(std::move(global));
  if (globals.size() > 32767)
    reportSizeLimit("more than 32767 global variables");
}

// Scans from index 0, so of two locals with one name the lower index wins; globals and labels go
// through their indexes instead.
int findLocalIdentifier(const std::string& name) { return findByName(locals, name); }

int findGlobalIdentifier(const std::string& name) {
  const auto found = globalIndex.find(name);
  return found == globalIndex.end() ? -1 : found->second;
}

int findInLabels(const std::string& name) {
  const auto found = labelIndex.find(name);
  return found == labelIndex.end() ? -1 : found->second;
}
