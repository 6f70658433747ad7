// The interpreter loop's steps for the globals of the running package: LDVARG and
// STOREG of a global that is a number or a text and holds its declared type. A load
// pushes what the handler pushes (the declared type, the global's number, or its text
// sharing the buffer); a store of a value of the global's own type copies the number or
// moves the text off the stack, as the handler does. Anything else (an index outside the
// package's globals, a document, a reference, a container, a value to convert, no free
// slot above the stack) changes nothing and goes to the handler. The globals are seen
// through the loop's view of the running package (vm/package_globals.h), made again
// whenever a handler ran. Internal to vm/interpreter_loop.cpp.
#pragma once

#include <cstdint>

#include "vm/combined_runs.h"
#include "vm/numeric_cells.h"
#include "vm/package_globals.h"
#include "vm/runtime_state.h"

namespace global_steps {

// The kinds a step loads and stores: numbers and texts.
inline constexpr uint32_t kPlainKinds = kNumberAndTextKinds;

// Global `g` when it is a number or a text whose cell holds its declared type; null
// otherwise.
[[gnu::always_inline]] inline vstack* plain_global(const GlobalsView& globals, int32_t g) {
  vstack* global = declared_global(globals, g);
  return global != nullptr && tag_in(global->type, kPlainKinds) ? global : nullptr;
}

// LDVARG g.
[[gnu::always_inline]] inline bool load_global(const GlobalsView& globals, combined_runs::LoopRegisters& r) {
  const vstack* global = plain_global(globals, r.code[r.pc + 1]);
  vstack* slot = r.free_slot();
  if (global == nullptr || slot == nullptr) return false;
  load_variable(*global, *slot);
  ++r.sp;
  r.pc += 2;
  ++vm_counters.globals_moved;
  return true;
}

// STOREG g (and its count of values, which a value of the global's own type leaves
// unread).
[[gnu::always_inline]] inline bool store_global(const GlobalsView& globals, combined_runs::LoopRegisters& r) {
  if (!within(r.sp, r.cell_count)) return false;
  vstack* global = plain_global(globals, r.code[r.pc + 1]);
  vstack& value = r.cells[r.sp];
  if (global == nullptr || !store_own_type(*global, value)) return false;
  --r.sp;
  r.pc += 1 + operandCountOf(r.code[r.pc]);
  ++vm_counters.globals_moved;
  return true;
}

}  // namespace global_steps
