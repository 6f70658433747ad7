// What the three parts of loop plans share: vm/loop_reading.cpp reads a loop's code into
// a plan's steps, vm/loop_resolution.cpp makes the steps concrete for the frame a loop is
// entered in (the step codes below), and vm/loop_turns.cpp runs the resolved steps turn
// after turn. Internal to those files; vm/loop_plans.h is the face the rest of the VM sees.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/loop_plans.h"

namespace loop_plans {

constexpr int32_t kLeaveLoop = -1;  // the target of a jump out of the loop (`break`)

// The steps that read a right operand.
inline bool takes_two(LoopStep::Kind kind) {
  return kind == LoopStep::kArithmetic || kind == LoopStep::kDivide || kind == LoopStep::kModulo ||
         kind == LoopStep::kAddDays ||
         kind == LoopStep::kDayDifference || kind == LoopStep::kCompare || kind == LoopStep::kLogic ||
         kind == LoopStep::kBranch || kind == LoopStep::kJoin;
}

// The step codes of a resolved plan, one row each: X(name, label) gives kMicro<name>, and
// <label> is where Turns::run runs it (two codes may share a label). Adding a step is a
// row here and its label's code. The order counts: the resolution adds an operation (add,
// sub, mul), a value class (int, long, double) or a way of comparing to a group's first
// code, and the ranges below name the steps that can stop a turn and the jumps.
#define ZYL_LOOP_STEP_CODES(X)                                                                   \
  X(IntAdd, int_add)          /* + operation: int result from two int fields */                  \
  X(IntSub, int_sub)                                                                             \
  X(IntMul, int_mul)                                                                             \
  X(LongAdd, long_add)        /* + operation: long result from int or long fields */             \
  X(LongSub, long_sub)                                                                           \
  X(LongMul, long_mul)                                                                           \
  X(DoubleAdd, double_add)    /* + operation: double result from int, long or double fields */   \
  X(DoubleSub, double_sub)                                                                       \
  X(DoubleMul, double_mul)                                                                       \
  X(General, general)         /* any other combination: the form's own reading */               \
  X(AddConstant, add_constant) /* a copy of the value plus a constant in its own type */         \
  X(StoreInt, store_int)      /* a local's int field (then long, then double) */                 \
  X(StoreLong, store_long)                                                                       \
  X(StoreDouble, store_double)                                                                   \
  X(DayDifference, day_difference) /* the difference of two dates' day numbers */                \
  X(Compare, compare)         /* the truth of a comparison (opcode: 0 int, 1 long or 2 any        \
                                 fields) */                                                      \
  X(Logic, logic)             /* AND, OR or XOR (opcode) of two truths */                        \
  X(Copy, copy)               /* a value copied into a temporary */                              \
  X(LongsAdd, longs_add)      /* + operation: long result from two long fields */                \
  X(LongsSub, longs_sub)                                                                         \
  X(LongsMul, longs_mul)                                                                         \
  X(Checkpoint, checkpoint)   /* an inner loop's head: what the turn wrote before is kept,       \
                                 and a stop goes on from here */                                 \
  X(Divide, divide)           /* a double from two numbers read as the DIV form reads them       \
                                 (constant: left kind * 4 + right kind) */                       \
  X(ToInt, to_int)            /* a number converted as F2I or L2I converts it (F2I: constant 1) */ \
  X(ToLong, to_long)          /* as F2L or I2L (F2L: constant 1) */                              \
  X(ToDouble, to_double)      /* as I2F or L2F */                                                \
  X(StoreAsInt, store_as_int) /* a number stored into an int local, converted as STOREL          \
                                 converts */                                                     \
  X(StoreAsLong, to_long)     /* into a long local (as I2L converts, constant 0) */              \
  X(StoreAsDouble, to_double) /* into a double local (as I2F converts) */                        \
  X(Size, size)               /* the count of a typed array's elements */                        \
  X(StoreText, store_text)    /* a text into a text local, shared */                             \
  X(Length, length)           /* the characters (constant 1: bytes) of a text (text_length) */   \
  X(CopyText, copy_text)      /* a text shared into a temporary that jumps copy into too */       \
  X(HeadEnd, head_done)       /* after the head's steps: the head's test */                      \
  X(TurnEnd, body_done)       /* after the body's steps: the turn ends */                        \
  X(ModIntBy, mod_int_by)     /* an int modulo a constant (the constant) that never faults */    \
  X(ModLongBy, mod_long_by)   /* a long modulo such a constant */                                \
  /* The steps that can stop a turn, then the jumps. */                                          \
  X(ModInt, mod_int)          /* an int modulo a number read as an int, when the instruction     \
                                 would not raise */                                              \
  X(ModLong, mod_long)        /* a long modulo a number read as an int, likewise */              \
  X(AddDays, add_days)        /* a date moved by an int (right_class 0) or long count of days */ \
  X(LoadElement, load_int)    /* a typed array's element into a temporary's int field (then      \
                                 long, then double field) */                                     \
  X(LoadLong, load_long)                                                                         \
  X(LoadDouble, load_double)                                                                     \
  X(LoadText, load_text)      /* an element of an array of texts into a temporary, shared        \
                                 (load_text_element) */                                          \
  X(CompareText, compare_text) /* the truth of a comparison of two texts, where bytes decide it   \
                                 (compare_by_bytes; a collation stops the turn) */               \
  X(Join, join)               /* two texts joined into a temporary that shares the left one's    \
                                 buffer (join_text; past the longest text the turn stops) */     \
  X(StoreTextElement, store_text_element) /* a text into an array of texts (store_text_element) */ \
  X(StoreElement, store_element) /* a number into a typed array's element (or appended) */       \
  X(BranchInt, branch_int)    /* a comparison of two int fields, then a jump or not */           \
  X(BranchLong, branch_long)  /* of int or long fields */                                        \
  X(Branch, branch)           /* of any numbers, by their values */                              \
  X(BranchLongs, branch_longs) /* of two long fields */                                          \
  X(BranchTruth, branch_truth) /* a number's truth, then a jump or not */                        \
  X(BranchText, branch_text)  /* a comparison of two texts where bytes decide it, then a jump or  \
                                 not (a collation stops the turn) */                             \
  X(Jump, jump)                                                                                  \
  X(JumpCopy, jump_copy)      /* a value copied into a temporary, then a jump */                 \
  X(JumpCopyText, jump_copy_text) /* a text shared into a temporary, then a jump */              \
  X(Leave, leave)             /* out of the loop */

// The steps of a plan, made concrete on entry to the loop.
enum MicroCode : uint8_t {
#define ZYL_MICRO_CODE(name, label) kMicro##name,
  ZYL_LOOP_STEP_CODES(ZYL_MICRO_CODE)
#undef ZYL_MICRO_CODE
  kMicroCodeCount
};

static_assert(kMicroIntMul == kMicroIntAdd + 2 && kMicroLongMul == kMicroLongAdd + 2 &&
                  kMicroDoubleMul == kMicroDoubleAdd + 2 && kMicroLongsMul == kMicroLongsAdd + 2,
              "add, sub, mul in the order of ArithmeticForm::operation");
static_assert(kMicroStoreDouble == kMicroStoreInt + 2 && kMicroLoadDouble == kMicroLoadElement + 2,
              "int, long, double fields in the order of their value classes");
static_assert(kMicroBranchLongs == kMicroBranchInt + 3, "the ways of comparing: int, long, any, longs");

inline bool can_stop(uint8_t code) {
  return (code >= kMicroModInt && code <= kMicroStoreElement) || code == kMicroBranchText;
}
// The steps that read or write texts, which run in the forms of the turns for texts (none
// computes straight into a local: a store after one stays a step of its own).
constexpr bool works_on_texts(uint8_t code) {
  return code == kMicroStoreText || code == kMicroLength || code == kMicroCopyText ||
         (code >= kMicroLoadText && code <= kMicroStoreTextElement) || code == kMicroBranchText ||
         code == kMicroJumpCopyText;
}
// The steps that write a text where a stop would have to put it back.
inline bool writes_text(uint8_t code) { return code == kMicroStoreText || code == kMicroStoreTextElement; }
inline bool is_element_load(uint8_t code) { return code >= kMicroLoadElement && code <= kMicroLoadDouble; }
inline bool is_plain_store(uint8_t code) { return code >= kMicroStoreInt && code <= kMicroStoreDouble; }
inline bool is_local_store(uint8_t code) {
  return is_plain_store(code) || (code >= kMicroStoreAsInt && code <= kMicroStoreAsDouble);
}
inline bool is_jump(uint8_t code) { return code >= kMicroBranchInt; }

// The steps made concrete for the frame (plan.resolved, plan.kept, plan.compared); false
// when a value is not a plain number of a type the steps keep.
bool resolve(LoopPlan& plan, vstack* locals, int32_t local_count, std::vector<vstack>* numbers,
             std::vector<arrdefs>& arrays, const PlanGlobals& globals);

// What a resolution depends on beyond the frame (its cells, and the number of the run's
// arrays, which plan.resolved_for holds): the type of every local the steps name and,
// for an array local, which array it names, whether that array is typed and its element
// type; and the type of every global they name. Slots outside the frame or the
// package's globals are left out: with the same frame and globals they stay outside.
void note_signature(LoopPlan& plan, const vstack* locals, int32_t local_count, const std::vector<arrdefs>& arrays,
                    const PlanGlobals& globals);

// True when the frame and the globals, the same as at the last resolution, still give
// the signature noted then.
bool same_signature(const LoopPlan& plan, const vstack* locals, const std::vector<arrdefs>& arrays,
                    const PlanGlobals& globals);

}  // namespace loop_plans
