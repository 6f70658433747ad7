// Simple loops over numbers and texts run as a whole.
//
// A loop whose head tests values computed by straight code (loads, ADD/SUB/MUL/DIV,
// conversions between numbers, ADDC/SUBC, MOD, day arithmetic on dates, comparisons,
// AND/OR/XOR, element loads and sizes of local arrays, text literals, joins of texts
// and their lengths, loads of the package's globals) with a jump out, and whose body is
// code of the same instructions, stores into locals and globals, element stores and
// appends of local arrays (LDARRVAL, STARRVAL), jumps forward, plain or after a test
// (the `if`, `else`, inline if and `break` of the language), and inner loops of the
// same kind, ending with the jump back to the head
// (the shape the compiler gives `for` and `while` loops, whatever their bounds,
// conditions, index expressions and nesting; a `repeat … until` loop is a body of the
// same kind whose closing test jumps back), is turned once into a plan: the head's
// steps, its test and the body's steps over the loop's locals, constants, text literals
// and temporaries. When the loop is entered and every value it touches is a plain
// number, date or time of a type the steps can keep (a local stores a number as STOREL
// converts it; an element store needs no conversion), or a text (a text local, a
// literal, an element of an array of texts, a join of two texts or the text an inline
// if chooses) that is stored into a text local or an array of texts, compared with
// another text, joined or counted, the interpreter loop runs the plan until the test
// fails or a `break` leaves; the types cannot change inside such a loop, so checking
// them once on entry suffices. Texts are shared, not copied: a join shares its left
// text's buffer and appends to it in place where SharedText::append does, so that
// `s = s + x` stored back into s grows s's buffer. They are compared where they are; a
// compare that bytes do not decide (a non-ASCII letter) is collated by the run's locale
// once the instructions have loaded it, and stops the turn before. Otherwise the loop
// runs instruction by instruction as always. A step whose instruction would raise an
// error (an element index outside its array, MOD by zero, a date leaving the calendar's
// range, a join past the longest text) stops the plan in the middle of a turn: what the
// turn wrote so far is undone and the turn runs instruction by instruction, so the
// instruction meets the value and answers as it always does. A body may hold inner
// loops of the same kind: their jumps back go to their heads, where a turn that stops
// later is taken up again by instructions (what it wrote since it last passed there is
// undone), so nothing a turn notes grows with the inner loops' turns. A plan that could
// not run waits a growing number of entries before it is tried again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vm/package_globals.h"
#include "vm/user_arrays.h"
#include "vm/vstack.h"

namespace zyl {
class TextLocale;
}
class LiteralTexts;

// Where a step reads a value.
struct LoopValue {
  enum Source : uint8_t { kLocal, kConstant, kPoolNumber, kTemporary, kLiteral, kGlobal };
  Source source = kLocal;
  int16_t index = 0;  // frame slot, constant index, number-pool index, temporary, text
                      // literal (an index into LoopPlan::literals) or global of the package
};

struct LoopStep {
  enum Kind : uint8_t {
    kArithmetic,     // ADD/SUB/MUL
    kAddConstant,    // ADDC, SUBC
    kStore,          // STOREL
    kLoadElement,    // LDARRVAL
    kStoreElement,   // STARRVAL
    kModulo,         // MOD: left modulo right
    kAddDays,        // ADDD: the date left moved by right days
    kDayDifference,  // POP 1, DATED, PUSH 1, DATED, SUB_LL: left's day number minus right's
    kCompare,        // CMP_cc: the truth of left compared with right
    kLogic,          // AND, OR, XOR of the truths of left and right
    kBranch,         // a comparison of left and right, then a jump forward or not
    kTruthBranch,    // the truth of left, then a jump forward or not
    kJump,           // a jump forward; with a temporary, left is copied there first
    kCopy,           // left copied into a temporary that jumps copy into too
    kCheckpoint,     // the head of an inner loop: constant is the checkpoint's index
    kDivide,         // DIV: left divided by right, a double
    kConvert,        // F2I, F2L, I2F, L2F, I2L, L2I: left converted
    kSize,           // SIZEOFL: the count of the elements of the array in local `local`
    kJoin,           // CONC: the text right joined to the end of the text left
    kLength,         // LENGTH: the characters of the text left (its bytes when constant is 1)
  };
  Kind kind = kArithmetic;
  int opcode = 0;            // kArithmetic: the ADD/SUB/MUL form; kBranch, kCompare: SKP_cc
                             // or CMP_cc; kLogic: AND, OR or XOR; kDivide: the DIV form;
                             // kConvert: the conversion
  int32_t constant = 0;      // kAddConstant: the amount (negative for SUBC); kStoreElement:
                             // the store kind (kKindElement or kKindAppend); kBranch, kJump:
                             // the step jumped to (the count of steps: the turn's end; -1
                             // for a kJump: out of the loop)
  bool jump_when = false;    // kBranch, kTruthBranch: the truth that jumps
  LoopValue left;            // the steps of two operands: the left one; kLoadElement: the
                             // index; the others: the value
  LoopValue right;           // the steps of two operands: the right one; kStoreElement: the
                             // index
  int16_t temporary = -1;    // the steps computing a value: the result
  int16_t local = -1;        // kStore: the frame slot written; kLoadElement,
                             // kStoreElement: the frame slot of the array
  bool global = false;       // kStore: `local` is a global of the package (STOREG)
};

struct LoopPlan {
  bool usable = false;       // false: the loop runs instruction by instruction
  LoopValue first;           // the head's comparison: first <cc> second
  LoopValue second;
  int16_t head_steps = 0;    // the first steps compute the head's values
  int opcode = 0;            // SKP_cc, CMP_cc or SKP_One|SKP_Zero of the head
  bool truth = false;        // the head tests the truth of `first` (SKP_One|SKP_Zero)
  bool continue_when = true; // the loop goes on when the comparison's truth equals this
  bool repeats = false;      // a `repeat … until` loop: no head of its own (its test
                             // always goes on); the body's closing test ends the turn
                             // or leaves
  int32_t body_pc = 0;       // first instruction of the body
  int32_t exit_pc = 0;       // where the loop's jump out goes
  std::vector<LoopStep> steps;
  std::vector<vstack> constants;   // LDINT values
  std::vector<vstack> literals;    // LDSTR texts, loaded on each entry and let go when
                                   // the loop is left
  std::vector<int16_t> literal_indexes;  // their indexes in the package's pool of texts
  std::vector<vstack> temporaries; // results of the body's arithmetic and element loads
  bool loads_texts = false;        // a resolved step loads or joins texts into
                                   // temporaries, which let them go when the loop is left
  int16_t temporary_count = 0;
  std::vector<int16_t> words;      // the loop's code, head to jump back, as planned
  uint32_t declined = 0;           // entries to pass over after one that could not run
  uint32_t waiting = 0;            // entries still to pass over
  std::vector<int16_t> local_slots;  // the frame slots the head and the steps name
  std::vector<int16_t> global_slots; // the package's globals they name
  std::vector<int16_t> pool_numbers; // the number pool entries they read (LDNUM)
  // The heads of the inner loops, which the body's jumps back go to: a turn that stops
  // after one goes on by instructions from there, with the values the outer loop keeps
  // on the stack there (loads only, the step of a `for` loop) pushed again.
  struct Checkpoint {
    int32_t pc = 0;
    std::vector<LoopValue> stack;
    std::vector<const vstack*> cells;  // the stack's values in the frame resolved for
  };
  std::vector<Checkpoint> checkpoints;
  int32_t stopped_at = -1;  // after kStopped: the checkpoint to go on from (-1: the head)

  // True when `code` at `head` still holds the words this plan was made from.
  bool made_from(const int16_t* code, int32_t size, int32_t head) const;
  // The steps made concrete for the frame being run when the loop is entered: the
  // cells they read and write and, from the types found there, how they compute.
  struct Resolved {
    uint8_t code = 0;        // see vm/loop_plan_steps.h (integer, long, double or general
                             // arithmetic, adding a constant, storing a number field, an
                             // element load or store, modulo, day arithmetic, a jump)
    bool writes_local = false;  // the target is a local of the frame (its old fields are
                                // what `note` keeps; an element store notes the element)
    bool note = false;       // what the step writes is noted, to undo when a later step
                             // of the turn stops
    uint8_t orders = 0;      // a branch or comparison: the orders of left and right that
                             // jump or give true; a truth branch: 1 when true jumps
    uint8_t left_class = 0;  // 0 int field, 1 long field, 2 double field
    uint8_t right_class = 0;
    int32_t constant = 0;    // a jump's or branch's target: an index into `resolved`
    int opcode = 0;
    const vstack* left = nullptr;
    const vstack* right = nullptr;
    vstack* target = nullptr;
    arrdefs* array = nullptr;  // element steps: the array (typed on entry)
  };
  std::vector<Resolved> resolved;
  size_t kept = 0;                     // resolved steps, after merging stores into arithmetic,
                                       // with the steps that end the head and the body
  const vstack* compared[2] = {nullptr, nullptr};  // the head's values in the frame
  // The frame and signature (see loop_resolution.cpp) the steps were last resolved for.
  struct Frame {
    const vstack* locals = nullptr;
    int32_t local_count = 0;
    const std::vector<vstack>* numbers = nullptr;
    const arrdefs* arrays = nullptr;
    size_t array_count = 0;
    const vstack* globals = nullptr;
    int32_t global_count = 0;
    bool operator==(const Frame&) const = default;
  };
  Frame resolved_for;
  struct SignatureEntry {
    int16_t slot;          // a local the steps name, inside the frame
    var_types type;        // its type
    int32_t array;         // its ival: for an array, the array it names
    uint32_t array_state;  // that array's typed flag (bit 16) and element type
    bool global = false;   // `slot` is a global of the package
  };
  std::vector<SignatureEntry> signature;
  int going_on = 0;         // the orders (or truths) of the head's test for which the loop goes on
  uint8_t run_form = 0;     // which form of the turns runs the resolved steps (loop_turns.cpp)
  // What a turn wrote, to undo when the turn stops in the middle.
  struct Undo {
    arrdefs* array;    // an element written; null: a local
    vstack* local;
    int64_t position;  // the element; -1 when it was appended
    NumberSlot slot;   // the element's old value
    int32_t ival;      // the local's old number fields
    int64_t lval;
    double dval;
  };
  // What a step writing a text changed: a text local (array null) or an element of an
  // array of texts (position -1: it was appended), with the text it held (taken, not
  // copied) and its other fields. An element is found again by its position: a later
  // append may move the array's cells.
  struct TextUndo {
    arrdefs* array = nullptr;
    vstack* local = nullptr;
    int64_t position = 0;
    SharedText text;
    var_types type = TYPE_UNDEFINED;
    int32_t ival = 0;
    int64_t lval = 0;
    double dval = 0.0;
  };
  // The notes since the turn began or last passed a checkpoint: each step runs once in
  // between, so the room made for the steps on entry is enough (more is made if not).
  // Numbers and texts are noted apart: a note of either kind names a cell no note of the
  // other kind names, so each kind is undone newest first on its own. A text note keeps
  // its text until the note is made again or the loop is left (release_texts).
  struct UndoLog {
    std::vector<Undo> entries;
    size_t count = 0;
    std::vector<TextUndo> texts;
    size_t text_count = 0;
    [[gnu::always_inline]] void note(const Undo& entry) {
      if (count < entries.size())
        entries[count] = entry;
      else
        entries.push_back(entry);
      ++count;
    }
    // `cell` about to be written: a text local (array null), or element `position` of
    // `array`, which holds no document; null for an element about to be appended.
    [[gnu::always_inline]] void note_text(arrdefs* array, vstack* cell, int64_t position) {
      if (text_count == texts.size()) texts.emplace_back();
      TextUndo& entry = texts[text_count++];
      entry.array = array;
      entry.local = array == nullptr ? cell : nullptr;
      entry.position = position;
      if (cell == nullptr) return;
      entry.text = std::move(cell->text);
      entry.type = cell->type;
      entry.ival = cell->ival;
      entry.lval = cell->lval;
      entry.dval = cell->dval;
    }
    [[gnu::always_inline]] void clear() {
      count = 0;
      text_count = 0;
    }
    void release_texts() {
      for (TextUndo& entry : texts) entry.text.clear();
    }
  };
  UndoLog undo;
};

// The plan of the loop whose head is at `head`; `usable` is false when the code there
// is not such a loop. The code must have passed decode_dispatch_entries' shape check
// (kEntryLoop), which this repeats with the value stack followed.
LoopPlan make_loop_plan(const int16_t* code, int32_t size, int32_t head);

// Runs the planned loop in the frame whose locals are `locals` (local_count slots) with
// the package's parsed number pool, the run's arrays, the run's locale (which collates
// texts that bytes do not order) and the package's text literals (`pool`, shared through
// `literals` as LDSTR shares them; a plan that loads literals does not run without them);
// nothing is done when the plan is not usable or one of its values is not a plain number
// of a type its steps keep.
enum class PlanOutcome {
  kNotRun,    // nothing done: the loop runs instruction by instruction
  kFinished,  // the loop ran to its end: go on at exit_pc
  kStopped,   // a turn stopped: it goes on by instructions from the loop's head, or from
              // the inner loop's head plan.stopped_at names, with that checkpoint's values
              // pushed
};
struct PlanTexts {
  zyl::TextLocale& locale;
  LiteralTexts* literals = nullptr;
  const std::vector<std::string>* pool = nullptr;
};
// The running package's globals (vm/package_globals.h), which plans load (LDVARG) and
// store into (STOREG) as they do locals: a global takes part while its cell holds its
// declared type, which is then the type LDVARG pushes and STOREG converts to.
using PlanGlobals = GlobalsView;
PlanOutcome run_loop_plan(LoopPlan& plan, vstack* locals, int32_t local_count, std::vector<vstack>* numbers,
                          std::vector<arrdefs>& arrays, const PlanTexts& texts, const PlanGlobals& globals);

// True when the plan cannot run at this entry: it is not usable, or it waits after one
// that could not run (this entry is counted off). run_loop_plan asks it first; the
// interpreter loop asks it before the call.
[[gnu::always_inline]] inline bool plan_passes_entry(LoopPlan& plan) {
  if (!plan.usable) return true;
  if (plan.waiting == 0) return false;
  --plan.waiting;
  return true;
}

// True when a plan's head or body may hold `opcode` (the readers of vm/loop_reading.cpp
// take no other instruction into a plan).
bool loop_plan_reads(int opcode);

// True when the instructions from `head` have a loop's shape (the entry kEntryLoop).
bool has_loop_shape(const int16_t* code, int32_t size, int32_t head);

// True when the instructions from `head` are a `repeat … until` loop's body a plan can
// run: its closing test jumps back to `head` (the entry kEntryLoop too).
bool has_repeat_shape(const int16_t* code, int32_t size, int32_t head);

