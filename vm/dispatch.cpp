// Builds the dispatch table by expanding the instruction table once.
#include "vm/dispatch.h"

#include <array>
#include <stdexcept>
#include <string>

#include "core/instruction_set.h"
#include "vm/handler_families.h"
#include "vm/runtime.h"

namespace {

// Shared by rows flagged vm_passes_over and by numbers that have no row at all, so neither kind
// raises an error.
void pass_over(ZYL_Runtime&, int) {}

// Reads the opcode back from the code word at rt.pc, so pc must still be on the failing
// instruction when this runs.
[[noreturn]] void not_available(ZYL_Runtime& rt, int) {
  const int opcode = opcodeOf(rt.code()[rt.pc]);
  std::string name = getMnemonic(opcode);
  if (name.empty()) name = "opcode " + std::to_string(opcode);
  throw std::runtime_error("Instruction not available: " + name);
}

// The flags are kept apart from the entries because a fallback is also a non-null pointer.
struct DispatchTable {
  std::array<InstructionHandler, kDispatchTableSize> entries{};
  std::array<bool, kDispatchTableSize> implemented{};
};

// Each row becomes its handler when one of the handler families declares op_<name>.
template <class Handlers>
constexpr DispatchTable build_table() {
  DispatchTable table;
  // Filled before the rows expand, so gaps in the numbering never hold a null pointer.
  table.entries.fill(&pass_over);
// The requires test depends on the template parameter, so a missing op_ member selects the else
// branch instead of failing to compile.
#define ZYL_ROW(name, number, vm_passes_over)                  \
  if constexpr (requires { &Handlers::op_##name; }) {          \
    table.entries[number] = &Handlers::op_##name;              \
    table.implemented[number] = true;                          \
  } else {                                                     \
    table.entries[number] = vm_passes_over ? &pass_over : &not_available; \
  }
#define ZYL_OPCODE(name, number, min_operands, max_operands, vm_passes_over, converts_in_place) \
  ZYL_ROW(name, number, vm_passes_over)
#define ZYL_UNNAMED_OPCODE(constant, number, min_operands, max_operands, vm_passes_over, converts_in_place) \
  ZYL_ROW(constant, number, vm_passes_over)
#include "core/instructions.def"
#undef ZYL_OPCODE
#undef ZYL_UNNAMED_OPCODE
#undef ZYL_ROW
  return table;
}

// Evaluated at compile time, where a row number outside the array is a compile error.
constexpr DispatchTable kTable = build_table<AllHandlers>();
// Only its implemented flags are read; dispatch goes through kTable.
constexpr DispatchTable kCoreTable = build_table<InstructionHandlers>();

}  // namespace

const InstructionHandler* dispatch_table() { return kTable.entries.data(); }

bool has_handler(int opcode) {
  // The range test must come first: -1 cast to size_t would index far outside the array, and 264
  // is one past the end.
  return opcode > 0 && opcode < kDispatchTableSize && kTable.implemented[static_cast<size_t>(opcode)];
}

bool has_core_handler(int opcode) {
  return opcode > 0 && opcode < kDispatchTableSize && kCoreTable.implemented[static_cast<size_t>(opcode)];
}
