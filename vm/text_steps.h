// The interpreter loop's steps on texts (vm/combined_runs.h): text literals pushed, text
// locals pushed (sharing their buffer) and read and compared where they are
// (vm/text_reads.h). Each runs the plain case and returns true, or changes nothing and
// returns false, and the instruction's handler runs it.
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
#include "vm/runtime_state.h"
#include "vm/text_reads.h"

namespace text_steps {

inline constexpr int16_t kLoadLocalWord = codeWord(mnemoinic::LDVARL, 1);
inline constexpr int16_t kLoadIntWord = codeWord(mnemoinic::LDINT, 1);

// The reader `word` (LENGTH, LEFT, ...) on `text` with its numbers; the result into
// `slot`, a cell without holders. Out of the loop, which keeps only the reads around it.
[[gnu::noinline]] inline void read_text_into(int16_t word, const SharedText& text, const int32_t* numbers,
                                             vstack& slot) {
  const int reader = opcodeOf(word);
  if (reader == static_cast<int>(mnemoinic::LENGTH)) {
    slot.type = TYPE_INT;
    slot.ival = text_length(text, operandCountOf(word) != 0);
  } else {
    slot.text.assign(cut_text_by(reader, text, numbers[0], numbers[1]));
    slot.type = TYPE_STRING;
  }
}

// CMP_cc (`opcode`) of two texts, its truth into `slot`, a cell without holders.
[[gnu::noinline]] inline void compare_text_into(ZYL_Runtime& rt, int opcode, const std::string& left,
                                                const std::string& right, vstack& slot) {
  const Order order = order_of_texts(rt.compare_texts(left, right));
  slot.type = TYPE_BOOL;
  slot.ival = accepts(arithmetic_forms::kAcceptedOrders[opcode - static_cast<int>(mnemoinic::CMP_GE)], order) ? 1 : 0;
}

// The registers into the runtime, where a handler or an error report reads them.
[[gnu::always_inline]] inline void save_registers(ZYL_Runtime& rt, const combined_runs::LoopRegisters& r) {
  rt.pc = r.pc;
  rt.sp = r.sp;
}

// LDSTR k: a text literal pushed, sharing the literal's buffer (vm/literal_texts.h).
[[gnu::always_inline]] inline bool literal_step(const ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  LiteralTexts* const literals = rt.loop.literals;  // set with the current package
  vstack* slot = r.free_slot();
  // A negative index is above every pool's size.
  if (r.operands() != 1 || literals == nullptr || slot == nullptr ||
      !literals->load(static_cast<size_t>(r.code[r.pc + 1]), *slot))
    return false;
  ++r.sp;
  r.pc += 2;
  return true;
}

// LDVARL n of a text local: its text pushed, sharing the local's buffer.
[[gnu::always_inline]] inline bool load_text_step(combined_runs::LoopRegisters& r) {
  const vstack* local = r.local(r.code[r.pc + 1]);
  vstack* slot = r.free_slot();
  if (local == nullptr || slot == nullptr || local->type != TYPE_STRING) return false;
  load_variable(*local, *slot);
  ++r.sp;
  r.pc += 2;
  return true;
}

// A text local read by LENGTH, LEFT, RIGHT, MID, SUBSTR or SUBSTR2 with ints loaded for
// its numbers (the shape was checked when the entries were made): the reader reads the
// local where it is, and only its result is pushed.
[[gnu::always_inline]] inline bool read_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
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

// CONC of two texts on top of the stack: the top joined to the text below it
// (join_text), which stays in its place.
[[gnu::always_inline]] inline bool join_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  if (r.sp < 1 || r.sp >= r.cell_count) return false;
  vstack& left = r.cells[r.sp - 1];
  const vstack& right = r.cells[r.sp];
  if (left.type != TYPE_STRING || right.type != TYPE_STRING) return false;
  save_registers(rt, r);  // an allocation failure reports this instruction
  if (!join_text(left.text, right.text)) return false;
  ++vm_counters.texts_joined;
  --r.sp;
  r.pc += 1 + r.operands();
  return true;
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

}  // namespace text_steps
