// The interpreter loop's steps on texts (vm/combined_runs.h): text literals pushed, text
// locals read and compared where they are (vm/text_reads.h), and the head and tail of
// in-place appends (vm/dispatch_entries.h). Each runs the plain case and returns true,
// or changes nothing and returns false, and the instruction's handler runs it.
// Internal to vm/interpreter_loop.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/instruction_set.h"
#include "packages/package_state.h"
#include "vm/combined_runs.h"
#include "vm/dispatch_entries.h"
#include "vm/instruction_handlers.h"
#include "vm/runtime.h"
#include "vm/text_reads.h"

namespace text_steps {

inline constexpr int16_t kLoadLocalWord = codeWord(mnemoinic::LDVARL, 1);
inline constexpr int16_t kLoadIntWord = codeWord(mnemoinic::LDINT, 1);

// The reader `word` (LENGTH, LEFT, ...) on `text` with its numbers; the result into
// `slot`, a cell without holders. Out of the loop, which keeps only the reads around it.
[[gnu::noinline]] inline void read_text_into(int16_t word, const std::string& text, const int32_t* numbers,
                                             vstack& slot) {
  const int reader = opcodeOf(word);
  if (reader == static_cast<int>(mnemoinic::LENGTH)) {
    slot.type = TYPE_INT;
    slot.ival = text_length(text, operandCountOf(word) != 0);
  } else {
    slot.text = cut_text_by(reader, text, numbers[0], numbers[1]);
    slot.type = TYPE_STRING;
  }
}

// CMP_cc (`opcode`) of two texts, its truth into `slot`, a cell without holders.
[[gnu::noinline]] inline void compare_text_into(ZYL_Runtime& rt, int opcode, const std::string& left,
                                                const std::string& right, vstack& slot) {
  const Order order = order_of_texts(rt.compare_texts(left, right));
  slot.type = TYPE_BOOL;
  slot.ival = (arithmetic_forms::kAcceptedOrders[opcode - static_cast<int>(mnemoinic::CMP_GE)] >> static_cast<int>(order)) & 1;
}

// Where the last MID of a long text local began, so that the next MID of the same text
// further on walks from there instead of from the text's start (a text read piece after
// piece is walked once). It is the same text while the local's buffer and size are the
// same and no step that may change a variable's text ran since
// (LoopRegisters::text_writes).
struct PlaceCache {
  static constexpr size_t kShortest = 64;  // shorter texts are walked from the start
  const char* data = nullptr;
  size_t size = 0;
  uint64_t writes = 0;
  zyl::CharPlace place;
};

// MID of a text local at `numbers`, walking from the cache's place when it is one in
// this text; the result into `slot`, a cell without holders.
[[gnu::noinline]] inline void mid_from_place(PlaceCache& cache, uint64_t writes, const std::string& text,
                                             const int32_t* numbers, vstack& slot) {
  if (cache.data != text.data() || cache.size != text.size() || cache.writes != writes) {
    cache.data = text.data();
    cache.size = text.size();
    cache.writes = writes;
    cache.place = zyl::CharPlace{};
  }
  slot.text = zyl::utf8_substr_from(text, numbers[0], numbers[1], cache.place);
  slot.type = TYPE_STRING;
}

// The registers into the runtime, where a handler or an error report reads them.
[[gnu::always_inline]] inline void save_registers(ZYL_Runtime& rt, const combined_runs::LoopRegisters& r) {
  rt.pc = r.pc;
  rt.sp = r.sp;
}

// LDSTR k: a text literal pushed.
[[gnu::always_inline]] inline bool literal_step(const ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  if (r.operands() != 1 || rt.package == nullptr) return false;
  const std::vector<std::string>& pool = rt.package->string_literals;
  const int16_t index = r.code[r.pc + 1];
  if (index < 0 || index >= static_cast<int32_t>(pool.size())) return false;
  vstack* slot = r.free_slot();
  if (slot == nullptr) return false;
  slot->type = TYPE_STRING;
  slot->text.assign(pool[static_cast<size_t>(index)]);
  ++r.sp;
  r.pc += 2;
  return true;
}

// LDVARL n of a text local: a copy of its text pushed (into the slot's own buffer when
// it has room).
[[gnu::always_inline]] inline bool load_text_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  const vstack* local = r.local(r.code[r.pc + 1]);
  vstack* slot = r.free_slot();
  if (local == nullptr || slot == nullptr || local->type != TYPE_STRING) return false;
  save_registers(rt, r);  // an allocation failure reports this instruction
  slot->type = TYPE_STRING;
  slot->text.assign(local->text);
  ++r.sp;
  r.pc += 2;
  return true;
}

// A text local read by LENGTH, LEFT, RIGHT, MID, SUBSTR or SUBSTR2 with ints loaded for
// its numbers (the shape was checked when the entries were made): the reader reads the
// local where it is, and only its result is pushed.
[[gnu::always_inline]] inline bool read_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r, PlaceCache& places) {
  const vstack* text = r.local(r.code[r.pc + 1]);
  vstack* slot = r.free_slot();
  if (text == nullptr || slot == nullptr || text->type != TYPE_STRING) return false;
  int32_t numbers[2] = {0, 0};
  int32_t at = r.pc + 2;
  for (int i = 0; i < 2 && (r.code[at] == kLoadLocalWord || r.code[at] == kLoadIntWord); ++i, at += 2) {
    if (r.code[at] == kLoadIntWord) {
      numbers[i] = r.code[at + 1];
    } else {
      const vstack* number = r.local(r.code[at + 1]);
      if (number == nullptr || !is_int32_kind(number->type)) return false;
      numbers[i] = number->ival;
    }
  }
  save_registers(rt, r);  // an allocation failure reports this instruction
  if (opcodeOf(r.code[at]) == static_cast<int>(mnemoinic::MID) && text->text.size() >= PlaceCache::kShortest)
    mid_from_place(places, r.text_writes, text->text, numbers, *slot);
  else
    read_text_into(r.code[at], text->text, numbers, *slot);
  ++r.sp;
  r.pc = at + 1 + operandCountOf(r.code[at]);
  return true;
}

// A text local compared with a text literal (LDVARL n, LDSTR k, CMP_cc): the local and
// the literal are compared where they are, and only the truth is pushed.
[[gnu::always_inline]] inline bool compare_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  const vstack* text = r.local(r.code[r.pc + 1]);
  vstack* slot = r.free_slot();
  const int16_t index = r.code[r.pc + 3];
  if (text == nullptr || slot == nullptr || text->type != TYPE_STRING || rt.package == nullptr || index < 0 ||
      index >= static_cast<int32_t>(rt.package->string_literals.size()))
    return false;
  save_registers(rt, r);  // a collation failure reports this instruction
  compare_text_into(rt, opcodeOf(r.code[r.pc + 4]), text->text,
                    rt.package->string_literals[static_cast<size_t>(index)], *slot);
  ++r.sp;
  r.pc += 5;
  return true;
}

// The placeholder an append run's head pushes: it names the variable, as
// append_placeholder_name does.
[[gnu::always_inline]] inline void push_append_placeholder(combined_runs::LoopRegisters& r, vstack& slot) {
  slot.type = kAppendPlaceholder;
  slot.ival = append_placeholder_name(opcodeOf(r.code[r.pc]) == static_cast<int>(mnemoinic::LDVARG),
                                      r.code[r.pc + 1]);
  ++r.sp;
  r.pc += 2;
}

// LENGTH of a text on top of the stack: its characters (bytes with an operand) in its
// place.
[[gnu::always_inline]] inline bool length_step(combined_runs::LoopRegisters& r) {
  if (r.sp < 0 || r.sp >= r.cell_count || r.cells[r.sp].type != TYPE_STRING) return false;
  vstack& top = r.cells[r.sp];
  top.ival = text_length(top.text, r.operands() > 0);
  top.type = TYPE_INT;
  r.pc += 1 + r.operands();
  return true;
}

// The head of an append run on a text local: a placeholder naming the run's tail is
// pushed instead of a copy of the text.
[[gnu::always_inline]] inline bool append_local_step(combined_runs::LoopRegisters& r) {
  const vstack* text = r.local(r.code[r.pc + 1]);
  vstack* slot = r.free_slot();
  if (text == nullptr || slot == nullptr || text->type != TYPE_STRING) return false;
  push_append_placeholder(r, *slot);
  return true;
}

// The same for a global declared as text.
[[gnu::always_inline]] inline bool append_global_step(const ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  const ::package* package = rt.package;
  const int16_t g = r.code[r.pc + 1];
  vstack* slot = r.free_slot();
  if (package == nullptr || slot == nullptr || g < 0 || g >= static_cast<int32_t>(package->globals.size()) ||
      g >= static_cast<int32_t>(package->global_values->size()) ||
      package->globals[static_cast<size_t>(g)].type != TYPE_STRING)
    return false;
  push_append_placeholder(r, *slot);
  return true;
}

// The CONC of an append run: the value under the top's placeholder goes onto the
// variable's text in place (a size error leaves the variable as it was), and the CONC
// and the store are done, with the runtime's registers past them (the loop's are to be
// read again). Without the placeholder, or for a variable that no longer takes it in
// place, the CONC runs as always.
[[gnu::always_inline]] inline bool append_tail_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  save_registers(rt, r);
  ++r.text_writes;
  if (!InstructionHandlers::append_at_tail(rt)) return false;
  rt.pc += 3;  // CONC, STOREL n or STOREG g
  return true;
}

}  // namespace text_steps
