// Finding the combined instruction runs of a package's code.
#include "vm/dispatch_entries.h"

#include "core/instruction_set.h"
#include "vm/leaf_calls.h"
#include "vm/loop_plans.h"
#include "vm/numeric_cells.h"
#include "vm/text_reads.h"

namespace {

using M = mnemoinic;

constexpr bool between(int opcode, M low, M high) {
  return opcode >= static_cast<int>(low) && opcode <= static_cast<int>(high);
}

// The instructions the shapes of the combined runs are made of: the ADD, SUB and MUL
// forms, the comparisons and skips, the text readers and the single instructions named
// here. Cursor takes no other instruction.
constexpr M kRunInstructions[] = {M::LDVARL, M::LDINT,  M::LDNUM, M::JMP,   M::STOREL, M::MOD,
                                  M::POP,    M::DATED,  M::PUSH,  M::ADDC,  M::SUBC,   M::CALL,
                                  M::ENTER,  M::DECL,   M::LDPARX, M::LDARRVAL, M::RETURN, M::LDSTR,
                                  M::I2L,    M::I2F};
constexpr bool is_run_instruction(int opcode) {
  if (between(opcode, M::ADD_II, M::ADD_FF) || between(opcode, M::SUB_II, M::MUL_FF) ||
      between(opcode, M::SKP_GE, M::SKP_LEQ) || between(opcode, M::SKP_Zero, M::SKP_One) ||
      between(opcode, M::CMP_GE, M::CMP_LEQ) || text_reader_numbers(opcode) >= 0)
    return true;
  for (const M each : kRunInstructions)
    if (opcode == static_cast<int>(each)) return true;
  return false;
}

struct Cursor {
  const int16_t* code;
  int32_t size;
  int32_t at;

  // The instruction at the cursor, when it is a run's instruction (is_run_instruction)
  // with exactly `operands` operand words that lie inside the code; the cursor moves
  // past it.
  bool take(int opcode_low, int opcode_high, int operands) {
    if (at < 0 || at >= size) return false;
    const int16_t word = code[at];
    const int opcode = opcodeOf(word);
    if (operandCountOf(word) != operands || opcode < opcode_low || opcode > opcode_high ||
        !is_run_instruction(opcode))
      return false;
    if (at + operands >= size) return false;
    at += 1 + operands;
    return true;
  }
  bool take(M op, int operands) { return take(static_cast<int>(op), static_cast<int>(op), operands); }

  bool take_load() {
    return take(M::LDVARL, 1) || take(M::LDINT, 1) || take(M::LDNUM, 1);
  }
  // An int constant converted for a long or double operand: LDINT c, I2L|I2F.
  bool take_converted_int() { return take(M::LDINT, 1) && (take(M::I2L, 0) || take(M::I2F, 0)); }
  bool take_arithmetic() {
    return take(static_cast<int>(M::ADD_II), static_cast<int>(M::ADD_FF), 0) ||
           take(static_cast<int>(M::SUB_II), static_cast<int>(M::MUL_FF), 0);
  }
  bool take_skip_compare() { return take(static_cast<int>(M::SKP_GE), static_cast<int>(M::SKP_LEQ), 0); }
  bool take_compare() { return take(static_cast<int>(M::CMP_GE), static_cast<int>(M::CMP_LEQ), 0); }
  bool take_truth_skip() { return take(static_cast<int>(M::SKP_Zero), static_cast<int>(M::SKP_One), 0); }
};

// A local CALL whose callee takes each argument as a number or text parameter right
// after its ENTER (kEntryPlainCall).
bool is_plain_call(const int16_t* code, int32_t size, int32_t pc) {
  Cursor call{code, size, pc};
  if (!call.take(M::CALL, 2)) return false;
  const int32_t entry = code[pc + 1];
  const int32_t arg_count = code[pc + 2];
  if (entry <= 0 || arg_count < 0) return false;
  Cursor callee{code, size, entry};
  if (!callee.take(M::ENTER, 2)) return false;
  for (int32_t i = 0; i < arg_count; ++i) {
    const int32_t at = callee.at;
    if (!callee.take(M::DECL, 2) || code[at + 1] != i) return false;
    const auto type = static_cast<var_types>(code[at + 2]);
    if (!(is_numeric_kind(type) || type == TYPE_STRING) || !callee.take(M::LDPARX, 1) || code[at + 4] != i)
      return false;
  }
  return true;
}

// LDVARL, as many loads of a local or an int constant as the text reader after them
// takes numbers, and the reader (kEntryTextRead).
bool is_text_read(const int16_t* code, int32_t size, int32_t pc) {
  Cursor c{code, size, pc};
  if (!c.take(M::LDVARL, 1)) return false;
  int loads = 0;
  while (loads < 2 && (c.take(M::LDVARL, 1) || c.take(M::LDINT, 1))) ++loads;
  if (c.at < 0 || c.at >= size) return false;
  const int reader = opcodeOf(code[c.at]);
  const int operands = reader == static_cast<int>(M::LENGTH) ? operandCountOf(code[c.at]) : 0;
  return text_reader_numbers(reader) == loads && c.take(reader, reader, operands);
}

// The entries of a number leaf's call by its kind (int, long, double): the call, and
// the loads of its last arguments with the call.
constexpr uint16_t kNumberLeafEntries[3][2] = {{kEntryIntLeafCall, kEntryIntLeafCallOfLoads},
                                               {kEntryLongLeafCall, kEntryLongLeafCallOfLoads},
                                               {kEntryDoubleLeafCall, kEntryDoubleLeafCallOfLoads}};

// `closes_loop`: a test's jump back goes to pc (the closing test of a `repeat` loop);
// `loops`: whether a loop's head gets kEntryLoop.
uint16_t entry_at(const int16_t* code, int32_t size, int32_t pc, bool closes_loop, bool loops = true) {
  const auto at = [&] { return Cursor{code, size, pc}; };
  if (loops && (has_loop_shape(code, size, pc) || (closes_loop && has_repeat_shape(code, size, pc))))
    return kEntryLoop;
  if (Cursor c = at(); c.take_load() && c.take_load() && c.take_skip_compare() && c.take(M::JMP, 1))
    return kEntryCondSkip;
  if (Cursor c = at(); c.take_load() && c.take_load() && c.take_load() && c.take_arithmetic() &&
                       c.take_skip_compare() && c.take(M::JMP, 1))
    return kEntryCondSkipExpr;
  if (Cursor c = at(); c.take_load() && c.take_load() && c.take_compare() && c.take_truth_skip() &&
                       c.take(M::JMP, 1))
    return kEntryCondTest;
  if (Cursor c = at(); c.take_load() && c.take_converted_int() && c.take_skip_compare() && c.take(M::JMP, 1))
    return kEntryCondSkipConverted;
  if (Cursor c = at(); c.take_load() && c.take_converted_int() && c.take_compare() && c.take_truth_skip() &&
                       c.take(M::JMP, 1))
    return kEntryCondTestConverted;
  if (Cursor c = at(); c.take_load() && c.take_load() && c.take_load() && c.take_arithmetic() &&
                       c.take_arithmetic() && c.take(M::STOREL, 1))
    return kEntryAccumulate;
  if (Cursor c = at(); c.take_load() && c.take_load() && c.take_compare()) return kEntryCompareLoads;
  if (Cursor c = at(); c.take_load() && c.take_load() && c.take_arithmetic()) {
    if (c.take(M::STOREL, 1)) return kEntryExprStore;
    return kEntryExpr;
  }
  if (Cursor c = at(); c.take_load() && c.take_arithmetic() && c.take(M::STOREL, 1))
    return kEntryUpdate;
  if (Cursor c = at(); c.take_arithmetic() && c.take(M::STOREL, 1)) return kEntryArithmeticStore;
  if (Cursor c = at(); c.take(M::LDVARL, 1) && c.take(M::LDINT, 1) && c.take(M::MOD, 0))
    return kEntryModLocalInt;
  if (Cursor c = at(); c.take(M::POP, 1) && code[pc + 1] == 1 && c.take(M::DATED, 0) && c.take(M::PUSH, 1) &&
                       code[pc + 4] == 1 && c.take(M::DATED, 0) && c.take(M::SUB_LL, 0))
    return kEntryDateDifference;
  if (Cursor c = at(); c.take(M::LDVARL, 1) && (c.take(M::ADDC, 1) || c.take(M::SUBC, 1)) &&
                       c.take(M::STOREL, 1) && code[pc + 5] == code[pc + 1])
    return kEntryStepLocal;
  if (Cursor c = at(); c.take(M::LDVARL, 1) && c.take(M::LDARRVAL, 1)) return kEntryLoadElementLocal;
  if (Cursor c = at(); c.take(M::LDVARL, 1) && c.take(M::STOREL, 1)) return kEntryCopyLocal;
  if (is_plain_call(code, size, pc)) {
    if (leaf_calls::is_leaf_call(code, size, pc)) return kEntryLeafCall;
    if (const int kind = leaf_calls::number_leaf_kind(code, size, pc); kind >= 0) return kNumberLeafEntries[kind][0];
    if (leaf_calls::is_text_leaf_call(code, size, pc)) return kEntryTextLeafCall;
    const int16_t arg_count = code[pc + 2];
    if (arg_count < 1 || arg_count > 3) return kEntryPlainCall;
    return static_cast<uint16_t>(kEntryPlainCall1 + arg_count - 1);
  }
  if (int32_t loads = 0, call = leaf_calls::call_after_loads(code, size, pc, loads);
      call >= 0 && is_plain_call(code, size, call) && code[call + 2] >= loads) {
    if (leaf_calls::is_leaf_call(code, size, call)) return kEntryLeafCallOfLoads;
    if (const int kind = leaf_calls::number_leaf_kind(code, size, call); kind >= 0) return kNumberLeafEntries[kind][1];
  }
  if (Cursor c = at(); c.take(M::LDVARL, 1) && c.take(M::RETURN, 1) && code[pc + 3] == 1) return kEntryReturnLocal;
  if (is_text_read(code, size, pc)) return kEntryTextRead;
  if (Cursor c = at(); c.take(M::LDVARL, 1) && c.take(M::LDSTR, 1) && c.take_compare()) return kEntryTextCompare;
  if (Cursor c = at(); c.take_compare() && c.take_truth_skip() && c.take(M::JMP, 1)) return kEntryCompareJump;
  const int opcode = opcodeOf(code[pc]);
  if (opcode < 0 || opcode >= kDispatchTableSize) return kEntryGeneral;
  return static_cast<uint16_t>(opcode);
}

}  // namespace

std::vector<uint16_t> decode_dispatch_entries(const int16_t* code, int32_t size) {
  std::vector<uint16_t> entries(static_cast<size_t>(size > 0 ? size : 0));
  // The targets of jumps back that a test takes or passes over.
  std::vector<uint8_t> closes_loop(entries.size(), 0);
  for (int32_t pc = 0, previous = -1; pc < size; previous = pc, pc += 1 + operandCountOf(code[pc])) {
    if (previous < 0 || pc + 1 >= size || code[pc] != codeWord(M::JMP, 1)) continue;
    const int test = opcodeOf(code[previous]);
    const int32_t target = code[pc + 1];
    if ((test == static_cast<int>(M::SKP_One) || test == static_cast<int>(M::SKP_Zero) ||
         (test >= static_cast<int>(M::SKP_GE) && test <= static_cast<int>(M::SKP_LEQ))) &&
        target >= 0 && target < pc)
      closes_loop[static_cast<size_t>(target)] = 1;
  }
  for (int32_t pc = 0; pc < size; ++pc)
    entries[static_cast<size_t>(pc)] = entry_at(code, size, pc, closes_loop[static_cast<size_t>(pc)] != 0);
  return entries;
}

uint16_t loop_head_entry(const int16_t* code, int32_t size, int32_t pc) {
  return entry_at(code, size, pc, false, false);
}

bool combined_run_reads(int opcode) {
  return is_run_instruction(opcode) || opcode == opcodeOf(combined_runs::kJumpWord) ||
         opcode == opcodeOf(kDeclareWord) || opcode == opcodeOf(kClearLocalWord);
}
