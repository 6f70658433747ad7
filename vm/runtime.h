// The virtual-machine object: one run of one installed package function.
//
// The plug-in's run functions create a ZYL_Runtime, call initRuntime, push the call's
// arguments, call execute_Function once and destroy the object. The runtime owns the
// run's operand stack, locals, call frames, user arrays and TRY records; its registers
// are plain members so that instruction handlers (vm/instruction_handlers.h) read and
// write them directly.
//
// Errors inside a run are exceptions: instructions throw std::invalid_argument or
// std::runtime_error with their messages, and the interpreter loop routes them to a
// script CATCH or turns them into the run's text result. Library code reads its
// arguments through the typed accessors below, which never allocate for numbers.
// What a run keeps for the host and the services (container values, the last HTTP
// response, options) is in vm/host_state.h. A runtime is used by one thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/collation.h"
#include "vm/literal_texts.h"
#include "vm/user_arrays.h"
#include "vm/vstack.h"

struct package;
struct FunctionInfo;
struct LoopPlan;
struct RunHostState;
namespace fmx {
class ExprEnv;
}  // namespace fmx

// One active call (frame index fp).
struct call_stack {
  int32_t return_pc = 0;    // where the caller continues; 0 for the outermost frame
  int32_t args_base = 0;    // operand-stack index of the first argument
  int32_t sp_at_entry = 0;  // stack pointer when ENTER ran (last argument on top)
  int32_t locals_base = 0;  // locals index of the frame's first local (parameter 0)
  int32_t locals_top = -1;  // the frame's last declared local; locals_base - 1 when none
  int32_t name_index = 0;   // string-pool index of the function's name
  int32_t param_count = 0;  // declared parameters
  int32_t arg_count = 0;    // arguments the caller pushed
  ::package* caller_package = nullptr;  // package current at the CALL; none when outermost
};

// One entered TRY (index try_depth).
struct trycatchtype {
  int32_t frame_index = 0;  // frame of the function that executed TRY
  int32_t retry_pc = 0;     // first instruction of the TRY body (TRY position + 3)
  int32_t catch_pc = 0;     // position of the CATCH instruction
  int32_t end_pc = 0;       // position of the ENDTRY instruction; kept, never read
  std::string last_error;   // message the CATCH received
  int32_t retry_count = 0;  // TRYAGAIN executions so far
  int32_t max_retries = 3;  // retry limit; TRYAGAIN with an operand replaces it
  bool in_catch = false;    // the CATCH part is running
  int32_t sp_at_try = -1;   // operand-stack depth when TRY ran; restored by a caught error
};

class ZYL_Runtime {
 public:
  // Registers.
  int32_t pc = 0;          // current instruction word in the current package's code
  int32_t sp = -1;         // operand-stack top; -1 when empty
  int32_t fp = -1;         // current frame; -1 before the first ENTER
  int32_t locals_top = -1; // highest local slot in use; -1 when none
  int32_t try_depth = -1;  // innermost TRY record; -1 when none

  std::vector<vstack> stack;          // operand stack; cells above sp are leftovers
  std::vector<vstack> locals;         // locals of all active frames
  std::vector<call_stack> frames;     // call frames; never shrinks during a run
  std::vector<arrdefs> user_arrays;   // the run's arrays
  std::vector<trycatchtype> trycatch; // TRY records; never shrinks during a run

  // State for the host and the services (vm/host_state.h); none until first used.
  std::unique_ptr<RunHostState> host;

  ::package* package = nullptr;  // the installed package whose code runs

  // The run's locale for collation and case (std::locale and its collator), made from
  // the process-wide locale name on first use; SETOPTION 2 replaces it.
  zyl::TextLocale text_locale;

  // State of one execute_Function call that instructions read or write.
  struct LoopState {
    bool jumped = false;            // the instruction placed pc itself
    bool ended = false;             // RETURN left the outermost frame
    int32_t pending_return_pc = 0;  // written by CALL, read by ENTER
    int32_t pending_arg_count = 0;
    ::package* pending_caller = nullptr;
    std::chrono::steady_clock::time_point start;  // read by USEC
    const fmx::ExprEnv* env = nullptr;            // host environment; null without host
    std::vector<vstack>* numbers = nullptr;       // parsed number pool of the current package
    LiteralTexts* literals = nullptr;             // shared text literals of the current package
    int32_t locals_base = 0;                      // locals_base of frame fp, kept by calls,
                                                  // returns and caught errors
  } loop;

  // Number-pool entries parsed once per run and package (LDNUM); an undefined cell is
  // one not parsed yet.
  std::unordered_map<const ::package*, std::vector<vstack>> number_cells;
  // Text-pool entries made shared texts once per run and package (LDSTR).
  std::unordered_map<const ::package*, LiteralTexts> literal_texts;

  ZYL_Runtime();
  ~ZYL_Runtime();
  ZYL_Runtime(const ZYL_Runtime&) = delete;
  ZYL_Runtime& operator=(const ZYL_Runtime&) = delete;

  // Resets the registers to -1 and drops all user arrays; pc is left alone.
  void initRuntime();

  // Runs one installed function to completion with the arguments already on the
  // stack and returns its result: the top cell, "No result", "Function  not found"
  // or the text of an uncaught error. The second form runs without a host, so the
  // instructions that need FileMaker fail.
  vstack execute_Function(FunctionInfo& fi, const fmx::ExprEnv& env);
  vstack execute_Function(FunctionInfo& fi);

  // std::invalid_argument "Stack underflow: <n> pc: <pc>" when fewer than n values
  // are on the stack.
  void __stackcheck(int n, int pc) const {
    if (sp + 1 < n) throw_stack_underflow(n, pc);
  }
  // std::invalid_argument "Array check error: <index> pc: <pc>" unless
  // 0 <= index < size of the vector.
  template <class Vector>
  static void __arrcheck(const Vector& vector, int64_t index, int pc) {
    if (index < 0 || index >= static_cast<int64_t>(vector.size()))
      throw_array_check(index, pc);
  }

  // Typed reads of the cell at absolute stack index i, converting by its tag.
  // An index outside the stack is logged and throws std::runtime_error
  // "<accessor>: User stack over or underflow:<i>".
  int32_t getintfromstack(int i);
  int64_t getlongfromstack(int i);
  double getfloatfromstack(int i);
  std::string getstringfromstack(int i);
  // The text of cell i into `target`: a string cell's text shared, any other cell's as
  // getstringfromstack gives it.
  void text_from_stack(int i, SharedText& target);
  // The seconds of a value of type t (date, time or timestamp): a text is parsed as one,
  // any other value read as getlongfromstack reads it.
  int64_t getdatetimefromstack(int i, var_types t);
  std::string getXMLFromStack(int i);

  // Copies the cell at stack index i into `target`, converted by target's type, when
  // that type is scalar: numbers, texts, dates, times and timestamps (a text read in
  // the file's date form), bools, containers and undefined. The one rule for stores
  // and parameters. False, with `target` unchanged, for arrays, XML, JSON and references.
  bool copy_scalar_from_stack(int i, vstack& target);

  // Operand word i (1..3) of the instruction at pc. The loop has checked the operands
  // the code word announces; a handler reading beyond them is checked here.
  int16_t operand(int i) const {
    if (pc + i >= code_size_) throw_array_check(pc + i, pc);
    return code_[pc + i];
  }

  // The top cell and the one below it; callers have run __stackcheck.
  vstack& top() { return stack[static_cast<size_t>(sp)]; }
  vstack& second() { return stack[static_cast<size_t>(sp) - 1]; }

  // Pushes one slot and returns it for the caller to fill (tag and the payload field).
  // The slot keeps the fields the caller does not write, like an assignment would;
  // any old XML or JSON holder is released.
  vstack& push_slot() {
    const auto next = static_cast<size_t>(sp) + 1;  // sp >= -1, so -1 wraps to 0
    if (sp >= -1 && next < stack.size()) {
      ++sp;
      vstack& slot = stack[next];
      if (slot.xml_holder || slot.json_holder) release_holders(slot);
      return slot;
    }
    return push_slot_growing();
  }
  void push(const vstack& cell);
  void push_int(int32_t value);
  void push_long(int64_t value);
  void push_double(double value);
  void push_bool(bool value);
  void push_text(std::string value);

  // Library convention: an instruction that read n arguments (deepest first) leaves
  // its result in the slot of the deepest one and removes the others.
  vstack& result_slot(int n);
  void set_result_int(int n, int32_t value);
  void set_result_long(int n, int64_t value);
  void set_result_double(int n, double value);
  void set_result_bool(int n, bool value);
  void set_result_text(int n, std::string value);
  void set_result(int n, vstack cell);

  // Moves pc past the current instruction without setting the jump flag, so that the
  // loop's advance also passes over the next instruction (the skip instructions).
  void skip_next_instruction(int operand_count);

  // Removes n values, not below empty.
  void pop(int n) { sp = (sp - n < -1) ? -1 : sp - n; }

  // Name of the running function (string pool of the current package at the frame's
  // name index); empty when unknown.
  std::string getCurrentFunctionName() const;
  // Local slot i of the current frame.
  vstack& getVariableAtIndex(int i);
  std::vector<arrdefs>& getUserArrays() { return user_arrays; }
  // The current package's string pool; null when no package is current.
  const std::vector<std::string>* getCurrentPackageStringLiterals() const;

  // Makes `p` the current package (null: none) and refreshes the cached code view.
  void set_current_package(::package* p);
  // The current package's code: a view refreshed whenever the package changes.
  const int16_t* code() const { return code_; }
  int32_t code_size() const { return code_size_; }

  // Three-way comparison of two texts: byte order while both are plain ASCII, the
  // collation of the run's locale otherwise. Returns -1, 0 or 1.
  int compare_texts(std::string_view left, std::string_view right) {
    return zyl::utf8CompareOptimized(left, right, text_locale);
  }

  // Routing of a loop error: true when a TRY took it (registers moved to its CATCH).
  bool HandleUserExceptions(std::string message);
  // The text cell that ends a run with an uncaught error; also written to the console.
  static vstack handleStdException(std::string message);

  // RETURN: drops the frame and its arguments, moves the returned value into the first
  // argument's slot, restores the caller's package; true when the outermost frame returns.
  bool returnFunction(bool& jumped, int operand_count);

  // MIN and MAX: the n top cells are replaced by one cell of type t (1, 2 or 5) holding
  // the smallest or largest value; a double result also looks into user arrays.
  void Min_(int n, int t);
  void Max_(int n, int t);

  // SETOPTION n: 0 and 1 set the host state's option0/option1, 2 the locale name; the
  // text is popped.
  void SetOptionFunction(int n);

 private:
  [[noreturn]] static void throw_stack_underflow(int n, int pc);
  [[noreturn]] static void throw_array_check(int64_t index, int pc);
  [[noreturn]] void throw_stack_access(const char* accessor, int i) const;
  void check_stack_index(const char* accessor, int i) const {
    if (i < 0 || i >= static_cast<int>(stack.size())) throw_stack_access(accessor, i);
  }

  // push_slot when the stack must grow (or sp is out of range); raises at the stack limit.
  vstack& push_slot_growing();
  [[noreturn]] static void throw_stack_limit();
  static void release_holders(vstack& cell) noexcept;

  vstack run(FunctionInfo& fi);
  void run_loop();
  // The plan of the simple loop whose head is at `head` in the current code (made on
  // first use, vm/loop_plans.h).
  LoopPlan& loop_plan_at(int32_t head);
  std::string describe_error(const std::exception& error) const;

  const int16_t* code_ = nullptr;  // the current package's code words
  int32_t code_size_ = 0;
  const uint16_t* entries_ = nullptr;  // the current package's dispatch entries, one per word
  // Dispatch entries of packages installed without them (made once per run and package).
  std::unordered_map<const ::package*, std::vector<uint16_t>> entry_cache_;
  // Plans of the simple loops entered in this run, by the address of their head.
  std::unordered_map<const int16_t*, std::unique_ptr<LoopPlan>> loop_plans_;
};

// Stores a copy of `cell` at index i of `cells`: i == size appends; a negative index
// or one past the end throws std::runtime_error.
void SafeStackSet(std::vector<vstack>& cells, int i, const vstack& cell);

// Percent-decoding of URL_DECODE: "%" and two hex digits become one byte; "+" stays.
std::string url_decode(const std::string& text);

// A value shown as text, the one form for the operand stack's text reads
// (getstringfromstack, getXMLFromStack), IMPLODE's cells and the text keys of
// sort_array: a text as it is; int, bool and undefined cells as the decimal of their
// 32-bit value, long cells of their 64-bit value; a double with six decimals; a date,
// time or timestamp as D2A, T2A and TS2A show it (in std_date_format). False, `text`
// untouched, for the other kinds, each of which its reader shows in its own way.
bool value_text(const vstack& cell, std::string& text);
