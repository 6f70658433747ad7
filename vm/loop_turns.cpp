// Running the turns of a resolved plan, with the undo of a turn that stops.
#include "vm/loop_plans.h"

#include "core/instruction_set.h"
#include "library/collation.h"
#include "library/date_time.h"
#include "vm/arithmetic_forms.h"
#include "vm/array_elements.h"
#include "vm/instruction_kernels.h"
#include "vm/literal_texts.h"
#include "vm/loop_plan_steps.h"
#include "vm/text_reads.h"

namespace {

using namespace arithmetic_forms;
using namespace loop_plans;

constexpr uint32_t kMostDeclined = 255;  // entries a plan that could not run passes over at most

inline int64_t long_field(const vstack& cell, uint8_t field) { return field == 0 ? cell.ival : cell.lval; }
inline double double_field(const vstack& cell, uint8_t field) {
  if (field == 0) return cell.ival;
  if (field == 1) return static_cast<double>(cell.lval);
  return cell.dval;
}

// The order of a comparison's two values read from int fields (way 0), int or long
// fields (1), any fields (2) or long fields (3): numeric_order's, for fields whose class
// was found on entry.
[[gnu::always_inline]] inline Order order_of_values(const LoopPlan::Resolved& r, int way) {
  if (way == 0) return number_order<int32_t, false>(r.left->ival, r.right->ival);
  if (way == 3) return number_order(r.left->lval, r.right->lval);
  if (way == 1) return number_order(long_field(*r.left, r.left_class), long_field(*r.right, r.right_class));
  return numeric_order(*r.left, *r.right);
}

// The element of a typed array an element load reads (its temporary has the element's
// type already); null when the index is outside the array.
[[gnu::always_inline]] inline const NumberSlot* element_read(const LoopPlan::Resolved& r) {
  const NumberSlots& numbers = r.array->numbers;
  size_t position = 0;
  return element_position(r.left->ival, numbers.size(), position) ? &numbers[position] : nullptr;
}

// An element store as the element fast paths of the interpreter loop do it (the array is
// typed and the value needs no conversion but number_for_element's: checked on entry),
// noting it in `undo` when there is one; false (nothing done) where the instruction
// raises.
[[gnu::always_inline]] inline bool run_element_store(const LoopPlan::Resolved& r, LoopPlan::UndoLog* undo) {
  arrdefs& array = *r.array;
  NumberSlots& numbers = array.numbers;
  const auto size = static_cast<int64_t>(numbers.size());
  int64_t position = size;
  if (r.right != nullptr && !store_position(r.right->ival, numbers.size(), position)) return false;
  if (!store_fits(array, position)) return false;
  NumberSlot number{};
  number_for_element(array.elem_type, *r.left, number);
  if (undo != nullptr) {
    if (position == size)
      undo->note({&array, nullptr, -1, NumberSlot{}, 0, 0, 0.0});
    else
      undo->note({&array, nullptr, position, numbers[static_cast<size_t>(position)], 0, 0, 0.0});
  }
  store_typed_number(numbers, position, number);
  return true;
}

// A text stored into element r.right (or appended, without r.right) of the array of
// texts r.array as store_text_element stores it, the element noted in `undo` when there
// is one; false (nothing done) where the instruction raises, or where the element holds
// a key, sub-cells or a document, which a note could not put back.
[[gnu::always_inline]] inline bool run_text_element_store(const LoopPlan::Resolved& r, LoopPlan::UndoLog* undo) {
  arrdefs& array = *r.array;
  std::vector<arr_cell>& cells = array.general;
  const auto size = static_cast<int64_t>(cells.size());
  int64_t position = size;
  if (r.right != nullptr && !store_position(r.right->ival, cells.size(), position)) return false;
  if (!store_fits(array, position)) return false;
  if (position < size) {
    arr_cell& element = cells[static_cast<size_t>(position)];
    if (element.has_extra() || element.value.xml_holder || element.value.json_holder) return false;
    if (undo != nullptr) undo->note_text(&array, &element.value, position);
  } else if (undo != nullptr) {
    undo->note_text(&array, nullptr, -1);
  }
  SharedText text = r.left->text;  // r.left is a local or a temporary, never an element
  store_text_element(array, position, text);
  return true;
}

// A text stored into the text local `target` as STOREL stores it (move_text_into), of a
// copy that shares the value's buffer, the local noted in `undo` when there is one.
[[gnu::always_inline]] inline void run_text_store(const vstack& value, vstack& target, LoopPlan::UndoLog* undo) {
  SharedText text = value.text;  // read before the local is noted (the value may be it)
  if (undo != nullptr) undo->note_text(nullptr, &target, 0);
  move_text_into(target, std::move(text));
}

// CONC of two texts into `target`, a temporary: it shares `left`'s buffer, to which
// join_text appends in place where the text is the whole buffer (SharedText::append);
// false where the join would pass the longest text (the instruction raises).
[[gnu::always_inline]] inline bool join_into(const vstack& left, const vstack& right, vstack& target) {
  target.text = left.text;
  return join_text(target.text, right.text);
}

// The order of r's two texts as utf8CompareOptimized gives it: by bytes where they decide
// it (compare_by_bytes), else collated by `locale` once it is loaded; false where the
// locale is not loaded yet or the collation fails (the instruction collates, or raises).
[[gnu::always_inline]] inline bool order_of_texts_read(const LoopPlan::Resolved& r, zyl::TextLocale& locale,
                                                       Order& order) {
  int comparison = 0;
  const std::string_view left = r.left->text.view();
  const std::string_view right = r.right->text.view();
  if (!zyl::compare_by_bytes(left, right, comparison) && !locale.collate_loaded(left, right, comparison))
    return false;
  order = order_of_texts(comparison);
  return true;
}

// The truth of r's comparison of two texts into `target`'s int field; false (nothing
// done) where order_of_texts_read cannot order them.
[[gnu::always_inline]] inline bool compare_texts_into(const LoopPlan::Resolved& r, zyl::TextLocale& locale,
                                                      vstack& target) {
  Order order{};
  if (!order_of_texts_read(r, locale, order)) return false;
  target.ival = accepts(r.orders, order) ? 1 : 0;
  return true;
}

// AND, OR or XOR (r.opcode) of the truths of `left` and r's right value.
[[gnu::always_inline]] inline int32_t logic_of(const LoopPlan::Resolved& r, const vstack& left) {
  return logic_of_truths(r.opcode, numeric_truth(left), numeric_truth(*r.right)) ? 1 : 0;
}

// Puts back what a turn wrote, newest first.
void undo_turn(LoopPlan::UndoLog& undo) {
  for (size_t k = undo.text_count; k-- > 0;) {
    LoopPlan::TextUndo& entry = undo.texts[k];
    if (entry.array != nullptr && entry.position < 0) {
      entry.array->general.pop_back();
      continue;
    }
    vstack& cell =
        entry.array == nullptr ? *entry.local : entry.array->general[static_cast<size_t>(entry.position)].value;
    cell.text = std::move(entry.text);
    cell.type = entry.type;
    cell.ival = entry.ival;
    cell.lval = entry.lval;
    cell.dval = entry.dval;
  }
  for (auto entry = undo.entries.rend() - static_cast<std::ptrdiff_t>(undo.count); entry != undo.entries.rend();
       ++entry) {
    if (entry->array == nullptr) {
      entry->local->ival = entry->ival;
      entry->local->lval = entry->lval;
      entry->local->dval = entry->dval;
    } else if (entry->position < 0) {
      entry->array->numbers.pop_back();
    } else {
      entry->array->numbers[static_cast<size_t>(entry->position)] = entry->slot;
    }
  }
  undo.clear();
}

// How a head decides whether the loop goes on: two int fields compared, two numbers
// compared, or the truth of one value.
enum HeadTest { kTestInts, kTestNumbers, kTestTruth };

// The forms of the turns (run_form) from this one on run the steps on texts.
constexpr int kTextForms = 10;

// The code of every label of ZYL_LOOP_STEP_CODES but the turn's own (head_done,
// body_done, checkpoint), written inside Turns::run over its registers: r the step, a its
// left value, t its target. GO(label, code) runs `code` and goes on to the next step;
// STOP(label, done) goes on when `done` holds and else stops the turn (the step did
// nothing: its instruction would raise); LOAD(label, field) reads the element of r's
// array at the index a holds into t's number field `field` (field_from_slot), and stops
// the turn when the index is outside the array; JUMP(label, next, code) runs `code`, if any,
// and goes on at the step `next`; LEAVE(label) ends the loop; TEXT(label, code) runs
// `code`, which goes on itself, in the form of the turns that work on texts (the forms
// for numbers only never meet the step and leave its code out). Keep the rows in these
// plain forms: the optimiser's choices for the whole runner follow small changes of form
// (a helper that returns the next step, or reads an element, cost up to 3% on the loop
// benchmarks), so count a change's instructions with callgrind on them.
#define ZYL_TURN_STEPS(GO, STOP, LOAD, JUMP, LEAVE, TEXT)                                                              \
  GO(divide, t->dval = quotient({0, r->constant >> 2, r->constant & 3}, *a, *r->right))                              \
  GO(to_int, t->ival = r->constant != 0 ? double_truncated_to_int(*a) : long_cut_to_int(*a))                         \
  GO(to_long, t->lval = r->constant != 0 ? double_truncated_to_long(*a) : long_of(*a))                               \
  GO(to_double, t->dval = double_of(*a))                                                                             \
  GO(size, t->ival = static_cast<int32_t>(r->array->numbers.size()))                                                 \
  GO(store_as_int, t->ival = int_of(*a))                                                                             \
  GO(int_add, t->ival = combine<int32_t>(kAdd, a->ival, r->right->ival))                                             \
  GO(int_sub, t->ival = combine<int32_t>(kSubtract, a->ival, r->right->ival))                                        \
  GO(int_mul, t->ival = combine<int32_t>(kMultiply, a->ival, r->right->ival))                                        \
  GO(long_add,                                                                                                       \
     t->lval = combine<int64_t>(kAdd, long_field(*a, r->left_class), long_field(*r->right, r->right_class)))         \
  GO(long_sub,                                                                                                       \
     t->lval = combine<int64_t>(kSubtract, long_field(*a, r->left_class), long_field(*r->right, r->right_class)))    \
  GO(long_mul,                                                                                                       \
     t->lval = combine<int64_t>(kMultiply, long_field(*a, r->left_class), long_field(*r->right, r->right_class)))    \
  GO(double_add,                                                                                                     \
     t->dval = combine<double>(kAdd, double_field(*a, r->left_class), double_field(*r->right, r->right_class)))      \
  GO(double_sub,                                                                                                     \
     t->dval = combine<double>(kSubtract, double_field(*a, r->left_class), double_field(*r->right, r->right_class))) \
  GO(double_mul,                                                                                                     \
     t->dval = combine<double>(kMultiply, double_field(*a, r->left_class), double_field(*r->right, r->right_class))) \
  GO(general, compute_into(arithmetic_form(r->opcode), *a, *r->right, *t, true))                                     \
  GO(add_constant, copy_number_fields(*t, *a); add_constant_to(*t, r->constant))                                     \
  GO(store_int, store_number_field<kIntField>(*t, *a))                                                               \
  GO(store_long, store_number_field<kLongField>(*t, *a))                                                             \
  GO(store_double, store_number_field<kDoubleField>(*t, *a))                                                         \
  GO(day_difference, t->lval = kernels::days_between(a->lval, r->right->lval))                                       \
  GO(compare, t->ival = accepts(r->orders, order_of_values(*r, r->opcode)) ? 1 : 0)                                  \
  GO(logic, t->ival = logic_of(*r, *a))                                                                              \
  GO(mod_int_by, t->ival = kernels::remainder(a->ival, r->constant))                                                 \
  GO(mod_long_by, t->lval = kernels::remainder(a->lval, r->constant))                                                \
  STOP(mod_int, kernels::modulo(a->ival, int_of(*r->right), t->ival) == kernels::ModuloFault::kNone)                 \
  STOP(mod_long, kernels::modulo(a->lval, int_of(*r->right), t->lval) == kernels::ModuloFault::kNone)                \
  /* Outside the calendar's range the handler raises. */                                                             \
  STOP(add_days, kernels::add_days(*a, *r->right, t->lval))                                                          \
  LOAD(load_int, kIntField)                                                                                          \
  LOAD(load_long, kLongField)                                                                                        \
  LOAD(load_double, kDoubleField)                                                                                    \
  TEXT(load_text, if (!load_text_element(*r->array, a->ival, *t)) goto stopped; ZYL_NEXT_STEP)                     \
  TEXT(compare_text, if (!compare_texts_into(*r, locale, *t)) goto stopped; ZYL_NEXT_STEP)                           \
  TEXT(join, if (!join_into(*a, *r->right, *t)) goto stopped; ZYL_NEXT_STEP)                                       \
  TEXT(length, t->ival = text_length(a->text, r->constant != 0); ZYL_NEXT_STEP)                                      \
  TEXT(store_text, run_text_store(*a, *t, kNotes && r->note ? &plan.undo : nullptr); ZYL_NEXT_STEP)                  \
  TEXT(store_text_element, if (!run_text_element_store(*r, kNotes && r->note ? &plan.undo : nullptr)) goto stopped; \
       ZYL_NEXT_STEP)                                                                                                \
  STOP(store_element, run_element_store(*r, kNotes && r->note ? &plan.undo : nullptr))                               \
  JUMP(branch_int, accepts(r->orders, order_of_values(*r, 0)) ? head + r->constant : r + 1)                          \
  JUMP(branch_long, accepts(r->orders, order_of_values(*r, 1)) ? head + r->constant : r + 1)                         \
  JUMP(branch, accepts(r->orders, order_of_values(*r, 2)) ? head + r->constant : r + 1)                              \
  JUMP(branch_longs, accepts(r->orders, order_of_values(*r, 3)) ? head + r->constant : r + 1)                        \
  GO(longs_add, t->lval = combine<int64_t>(kAdd, a->lval, r->right->lval))                                           \
  GO(longs_sub, t->lval = combine<int64_t>(kSubtract, a->lval, r->right->lval))                                      \
  GO(longs_mul, t->lval = combine<int64_t>(kMultiply, a->lval, r->right->lval))                                      \
  JUMP(branch_truth, numeric_truth(*a) == (r->orders != 0) ? head + r->constant : r + 1)                             \
  TEXT(branch_text, if (!order_of_texts_read(*r, locale, order)) goto stopped;                                       \
       ZYL_STEP_AT(accepts(r->orders, order) ? head + r->constant : r + 1))                                          \
  JUMP(jump, head + r->constant)                                                                                     \
  JUMP(jump_copy, head + r->constant, copy_number_fields(*t, *a))                                                    \
  TEXT(jump_copy_text, t->text = a->text; ZYL_STEP_AT(head + r->constant))                                           \
  TEXT(copy_text, t->text = a->text; ZYL_NEXT_STEP)                                                                  \
  GO(copy, copy_number_fields(*t, *a))                                                                               \
  LEAVE(leave)

// The six shapes of a row, as labels of Turns::run.
#define ZYL_GO(label, ...) \
  label:                   \
  __VA_ARGS__;             \
  ZYL_NEXT_STEP;
#define ZYL_STOP(label, ...)        \
  label:                            \
  if (!(__VA_ARGS__)) goto stopped; \
  ZYL_NEXT_STEP;
#define ZYL_LOAD(label, field)                    \
  label: {                                        \
    const NumberSlot* element = element_read(*r); \
    if (element == nullptr) goto stopped;         \
    field_from_slot<field>(*t, *element);         \
    ZYL_NEXT_STEP;                                \
  }
#define ZYL_JUMP(label, next, ...) \
  label:                           \
  __VA_ARGS__;                     \
  ZYL_STEP_AT(next);
#define ZYL_TEXT(label, ...) \
  label:                     \
  if constexpr (kTexts) {    \
    __VA_ARGS__;             \
  }                          \
  goto stopped;
#define ZYL_LEAVE(label)         \
  label:                         \
  if (kNotes) plan.undo.clear(); \
  return PlanOutcome::kFinished;

// The turns of a resolved plan until its head's test ends the loop. kHead: the head has
// steps of its own; kTest: a HeadTest; kNotes: a step of the body can stop the turn
// after steps that wrote (see resolve).
struct Turns {
  LoopPlan& plan;
  const vstack& first;
  const vstack& second;
  int going_on;                        // the orders of first and second that go on (a truth
                                       // test: 1 when true goes on, else 0)
  const LoopPlan::Resolved* head;      // the head's steps
  const LoopPlan::Resolved* begin;     // the body's steps
  zyl::TextLocale& locale;             // the run's, for compares of texts

  template <int kTest>
  [[gnu::always_inline]] bool goes_on() const {
    if constexpr (kTest == kTestTruth) return numeric_truth(first) == (going_on != 0);
    if constexpr (kTest == kTestInts)
      return accepts(going_on, number_order<int32_t, false>(first.ival, second.ival));
    else
      return accepts(going_on, numeric_order(first, second));
  }

  // The turns, each step going straight to the next one's code (a table of labels by
  // MicroCode). A step whose instruction would raise stops the turn (that step did
  // nothing); the head writes only temporaries, so a head that stops leaves nothing to
  // undo. With kNotes, the steps marked `note` note what they write first; with kTexts
  // (and kNotes), the steps on texts run; the forms without take no label of theirs
  // into the table (a label more in a form for numbers changes how it is laid out).
  template <bool kHead, int kTest, bool kNotes, bool kTexts = false>
  PlanOutcome run() const {
    static const void* const kCodes[] = {
#define ZYL_STEP_LABEL(name, label) (kTexts || !works_on_texts(kMicro##name) ? &&label : &&stopped),
        ZYL_LOOP_STEP_CODES(ZYL_STEP_LABEL)
#undef ZYL_STEP_LABEL
    };
    static_assert(sizeof kCodes / sizeof kCodes[0] == kMicroCodeCount, "a label for every MicroCode");
    const LoopPlan::Resolved* r = head;
    const vstack* a = nullptr;           // the step's left value (null for a jump)
    vstack* t = nullptr;                 // the step's target
    int32_t resume = -1;                 // the checkpoint the turn passed last (-1: none)
    Order order{};                       // a branch on texts: the texts' order
#define ZYL_STEP_AT(step)                                                                               \
  do {                                                                                                 \
    r = (step);                                                                                        \
    if (kNotes && r->note && r->writes_local)                                                          \
      plan.undo.note({nullptr, r->target, 0, {}, r->target->ival, r->target->lval, r->target->dval}); \
    a = r->left;                                                                                       \
    t = r->target;                                                                                     \
    goto* kCodes[r->code];                                                                             \
  } while (false)
#define ZYL_NEXT_STEP ZYL_STEP_AT(r + 1)
  turn:
    resume = -1;
    if (kHead) ZYL_STEP_AT(head);  // the head's steps end in kMicroHeadEnd
  head_done:
    if (!goes_on<kTest>()) return PlanOutcome::kFinished;
    ZYL_STEP_AT(begin);  // the body's steps end in kMicroTurnEnd
  body_done:
    if (kNotes) plan.undo.clear();
    goto turn;
  stopped:
    undo_turn(plan.undo);
    plan.stopped_at = resume;
    return PlanOutcome::kStopped;
  checkpoint:
    if (kNotes) plan.undo.clear();
    resume = r->constant;
    ZYL_NEXT_STEP;
    ZYL_TURN_STEPS(ZYL_GO, ZYL_STOP, ZYL_LOAD, ZYL_JUMP, ZYL_LEAVE, ZYL_TEXT)
#undef ZYL_NEXT_STEP
#undef ZYL_STEP_AT
  }
};

#undef ZYL_TEXT
#undef ZYL_LEAVE
#undef ZYL_JUMP
#undef ZYL_LOAD
#undef ZYL_STOP
#undef ZYL_GO
#undef ZYL_TURN_STEPS

// How the turns of a resolved plan run, chosen once per resolution: the orders of the
// compared values for which the loop goes on, and the form of Turns::run.
void choose_run(LoopPlan& plan) {
  int going_on = plan.continue_when ? 1 : 0;
  if (!plan.truth) {
    const int test_base = plan.opcode <= op(M::SKP_LEQ) ? op(M::SKP_GE) : op(M::CMP_GE);
    const int accepted = kAcceptedOrders[plan.opcode - test_base];
    going_on = plan.continue_when ? accepted : ~accepted & 0x1F;
  }
  plan.going_on = going_on;
  bool notes = false;
  for (size_t k = static_cast<size_t>(plan.head_steps); k < plan.kept; ++k) notes = notes || plan.resolved[k].note;
  // The steps on texts run in forms of their own (with notes), so that the forms for
  // numbers are made without them.
  bool texts = false;
  for (size_t k = 0; k < plan.kept; ++k) texts = texts || works_on_texts(plan.resolved[k].code);
  notes = notes || texts;
  const int texts_form = texts ? kTextForms : 0;
  if (plan.truth) {
    plan.run_form = static_cast<uint8_t>(texts_form + (notes ? 0 : 1));
    return;
  }
  const bool ints = is_int32_kind(plan.compared[0]->type) && is_int32_kind(plan.compared[1]->type);
  plan.run_form =
      static_cast<uint8_t>(texts_form + 2 + (notes ? 4 : 0) + (plan.head_steps > 0 ? 2 : 0) + (ints ? 1 : 0));
}

// The turns of a resolved plan.
PlanOutcome run_resolved(LoopPlan& plan, zyl::TextLocale& locale) {
  const LoopPlan::Resolved* const head = plan.resolved.data();
  const Turns turns{plan, *plan.compared[0], *plan.compared[1], plan.going_on, head,
                    head + plan.head_steps + 1, locale};
  switch (plan.run_form) {
    case 0: return turns.run<true, kTestTruth, true>();
    case 1: return turns.run<true, kTestTruth, false>();
    case 2: return turns.run<false, kTestNumbers, false>();
    case 3: return turns.run<false, kTestInts, false>();
    case 4: return turns.run<true, kTestNumbers, false>();
    case 5: return turns.run<true, kTestInts, false>();
    case 6: return turns.run<false, kTestNumbers, true>();
    case 7: return turns.run<false, kTestInts, true>();
    case 8: return turns.run<true, kTestNumbers, true>();
    case 9: return turns.run<true, kTestInts, true>();
    case kTextForms + 0: return turns.run<true, kTestTruth, true, true>();
    case kTextForms + 6: return turns.run<false, kTestNumbers, true, true>();
    case kTextForms + 7: return turns.run<false, kTestInts, true, true>();
    case kTextForms + 8: return turns.run<true, kTestNumbers, true, true>();
    default: return turns.run<true, kTestInts, true, true>();
  }
}

// The plan's text literals loaded as LDSTR loads them (LiteralTexts::load); false when
// there are none to load or an index lies outside the pool.
bool load_literals(LoopPlan& plan, const PlanTexts& texts) {
  if (texts.literals == nullptr || texts.pool == nullptr) return false;
  for (size_t k = 0; k < plan.literals.size(); ++k) {
    const int16_t index = plan.literal_indexes[k];
    if (index < 0 || !texts.literals->load(*texts.pool, static_cast<size_t>(index), plan.literals[k])) return false;
  }
  return true;
}

// The texts the plan holds let go (loaded, joined and noted last, and its literals), so
// that no buffer stays shared with the plan once the loop is left.
void release_texts(LoopPlan& plan) {
  for (vstack& temporary : plan.temporaries)
    if (temporary.type == TYPE_STRING) temporary.text.clear();
  for (vstack& literal : plan.literals) literal.text.clear();
  plan.undo.release_texts();
}

// After an entry that could not run or stopped: the entries to pass over.
void wait_after(LoopPlan& plan) {
  plan.declined = plan.declined < kMostDeclined ? plan.declined * 2 + 1 : kMostDeclined;
  plan.waiting = plan.declined;
}

}  // namespace

PlanOutcome run_loop_plan(LoopPlan& plan, vstack* locals, int32_t local_count, std::vector<vstack>* numbers,
                          std::vector<arrdefs>& arrays, const PlanTexts& texts, const PlanGlobals& globals) {
  if (plan_passes_entry(plan)) return PlanOutcome::kNotRun;
  const bool holds_literals = !plan.literals.empty();
  if (holds_literals && !load_literals(plan, texts)) {
    release_texts(plan);
    wait_after(plan);
    return PlanOutcome::kNotRun;
  }
  // The frame of the last resolution, when nothing the resolution looked at has changed
  // since (a loop entered again, as an inner loop is on every turn of the outer one):
  // the same cells, the same types and the same arrays in the same state.
  const LoopPlan::Frame frame{locals, local_count, numbers, arrays.data(), arrays.size(), globals.cells, globals.count};
  const bool same = plan.resolved_for == frame && same_signature(plan, locals, arrays, globals);
  if (!same) {
    plan.resolved_for = LoopPlan::Frame{};
    if (!resolve(plan, locals, local_count, numbers, arrays, globals)) {
      if (holds_literals) release_texts(plan);
      wait_after(plan);
      return PlanOutcome::kNotRun;
    }
    plan.resolved_for = frame;
    note_signature(plan, locals, local_count, arrays, globals);
    choose_run(plan);
  }
  const PlanOutcome outcome = run_resolved(plan, texts.locale);
  if (plan.loads_texts || holds_literals || !plan.undo.texts.empty()) release_texts(plan);
  if (outcome == PlanOutcome::kFinished)
    plan.declined = 0;
  else
    wait_after(plan);
  return outcome;
}
