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
         kind == LoopStep::kBranch;
}

// The steps of a plan, made concrete on entry to the loop.
enum MicroCode : uint8_t {
  kMicroInt = 0,        // + operation: int result from two int fields
  kMicroLong = 3,       // + operation: long result from int or long fields
  kMicroDouble = 6,     // + operation: double result from int, long or double fields
  kMicroGeneral = 9,    // any other combination: the form's own reading
  kMicroAddConstant,    // a copy of the value plus a constant in its own type
  kMicroStoreInt,       // a local's int field (then long, then double)
  kMicroStoreLong,
  kMicroStoreDouble,
  kMicroDayDifference,  // the difference of two dates' day numbers
  kMicroCompare,        // the truth of a comparison (opcode: 0 int, 1 long or 2 any fields)
  kMicroLogic,          // AND, OR or XOR (opcode) of two truths
  kMicroCopy,           // a value copied into a temporary
  kMicroLongs,          // + operation: long result from two long fields
  kMicroCheckpoint = kMicroLongs + 3,  // an inner loop's head: what the turn wrote
                                       // before is kept, and a stop goes on from here
  kMicroDivide,         // a double from two numbers read as the DIV form reads them
                        // (constant: left kind * 4 + right kind)
  kMicroToInt,          // a number converted as F2I or L2I converts it (F2I: constant 1)
  kMicroToLong,         // as F2L or I2L (F2L: constant 1)
  kMicroToDouble,       // as I2F or L2F
  kMicroStoreAsInt,     // a number stored into an int local, converted as STOREL converts
  kMicroStoreAsLong,    // into a long local (as I2L converts, constant 0)
  kMicroStoreAsDouble,  // into a double local (as I2F converts)
  kMicroSize,           // the count of a typed array's elements
  kMicroHeadEnd,        // after the head's steps: the head's test
  kMicroTurnEnd,        // after the body's steps: the turn ends
  kMicroModIntBy,       // an int modulo a constant (the constant) that is neither 0 nor -1
  kMicroModLongBy,      // a long modulo such a constant
  // The steps that can stop a turn, then the jumps.
  kMicroModInt,         // an int modulo a number read as an int, when the
                                   // instruction would not raise
  kMicroModLong,        // a long modulo a number read as an int, likewise
  kMicroAddDays,        // a date moved by an int (right_class 0) or long count of days
  kMicroLoadElement,    // a typed array's element into a temporary's int field (then
  kMicroLoadLong,       // long, then double field)
  kMicroLoadDouble,
  kMicroStoreElement,   // a number into a typed array's element (or appended)
  kMicroBranchInt,      // a comparison of two int fields, then a jump or not
  kMicroBranchLong,     // of int or long fields
  kMicroBranch,         // of any numbers, by their values
  kMicroBranchLongs,    // of two long fields
  kMicroBranchTruth,    // a number's truth, then a jump or not
  kMicroJump,
  kMicroJumpCopy,       // a value copied into a temporary, then a jump
  kMicroLeave,          // out of the loop
};

inline bool can_stop(uint8_t code) { return code >= kMicroModInt && code <= kMicroStoreElement; }
inline bool is_element_load(uint8_t code) { return code >= kMicroLoadElement && code <= kMicroLoadDouble; }
inline bool is_plain_store(uint8_t code) { return code >= kMicroStoreInt && code <= kMicroStoreDouble; }
inline bool is_local_store(uint8_t code) {
  return is_plain_store(code) || (code >= kMicroStoreAsInt && code <= kMicroStoreAsDouble);
}
inline bool is_jump(uint8_t code) { return code >= kMicroBranchInt; }

// The steps made concrete for the frame (plan.resolved, plan.kept, plan.compared); false
// when a value is not a plain number of a type the steps keep.
bool resolve(LoopPlan& plan, vstack* locals, int32_t local_count, std::vector<vstack>* numbers,
             std::vector<arrdefs>& arrays);

// What a resolution depends on beyond the frame (its cells, and the number of the run's
// arrays, which plan.resolved_for holds): the type of every local the steps name and,
// for an array local, which array it names, whether that array is typed and its element
// type. Slots outside the frame are left out: with the same frame they stay outside.
void note_signature(LoopPlan& plan, const vstack* locals, int32_t local_count, const std::vector<arrdefs>& arrays);

// True when the frame, the same as at the last resolution, still gives the signature
// noted then.
bool same_signature(const LoopPlan& plan, const vstack* locals, const std::vector<arrdefs>& arrays);

}  // namespace loop_plans
