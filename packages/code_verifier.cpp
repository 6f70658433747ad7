// The check of a package's code before it is installed (see code_verifier.h).
#include "packages/code_verifier.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/instruction_set.h"
#include "core/zyl_numbers.h"
#include "packages/package_state.h"

namespace {

using M = mnemoinic;

// Raised inside the check; find_code_damage turns it into its answer.
struct CodeDamage {
  std::string what;
};

// One decoded instruction.
struct Instruction {
  std::size_t position = 0;
  int opcode = 0;
  int count = 0;  // operand words
  const std::int16_t* operands = nullptr;
  std::size_t end() const { return position + 1 + static_cast<std::size_t>(count); }
};

bool is(const Instruction& instruction, M op) { return instruction.opcode == static_cast<int>(op); }

// The conversions the compiler puts between POP 1 and PUSH 1 (the value below the top
// converted where it lies), as the instruction table marks them.
bool converts_in_place(const Instruction& instruction) { return opcodeInfo(instruction.opcode).converts_in_place; }

std::string opcode_name(int opcode) {
  std::string name = getMnemonic(opcode);
  return name.empty() ? "opcode " + std::to_string(opcode) : name;
}

class CodeVerifier {
 public:
  explicit CodeVerifier(const package& record)
      : record_(record),
        code_(record.binary),
        starts_(code_.size(), 0),
        function_at_(code_.size(), -1),
        in_conversion_(code_.size(), 0),
        takes_parameter_(code_.size(), 0),
        catch_change_(code_.size() + 1, 0) {}

  void run() {
    check_number_pool();
    decode_all();
    mark_entries();
    // The functions in code order; the words before the first one (the compiler's THROW
    // at position 0) form a region of their own that belongs to no function.
    std::size_t begin = 0;
    int function = -1;
    for (std::size_t position = 0; position < code_.size(); ++position) {
      if (function_at_[position] < 0) continue;
      if (position > begin) check_region(begin, position, function);
      begin = position;
      function = function_at_[position];
    }
    if (begin < code_.size()) check_region(begin, code_.size(), function);
  }

 private:
  // Names the function being checked, else the one whose code holds `position`.
  [[noreturn]] void damaged(std::size_t position, const std::string& what) const {
    const label* owner = function_ >= 0 ? &record_.labels[static_cast<std::size_t>(function_)] : nullptr;
    if (owner == nullptr)
      for (const label& function : record_.labels)
        if (static_cast<std::size_t>(function.entry_pc) <= position &&
            (owner == nullptr || function.entry_pc > owner->entry_pc))
          owner = &function;
    const std::string where = owner != nullptr ? "function " + owner->name + ", " : std::string();
    throw CodeDamage{where + "code position " + std::to_string(position) + ": " + what};
  }

  Instruction at(std::size_t position) const {
    const std::int16_t word = code_[position];
    return {position, opcodeOf(word), operandCountOf(word), code_.data() + position + 1};
  }

  // Every entry of the number pool reads as a finite number, as the compiler writes them.
  void check_number_pool() const {
    const std::vector<std::string>& numbers = record_.number_literals;
    for (std::size_t i = 0; i < numbers.size(); ++i)
      if (!is_number_text(numbers[i]))
        throw CodeDamage{"number " + std::to_string(i) + " of the pool, \"" + numbers[i].substr(0, 40) +
                         "\", is no number"};
  }

  // Every word is a code word of the table or an operand word behind one.
  void decode_all() {
    std::size_t position = 0;
    while (position < code_.size()) {
      const Instruction instruction = at(position);
      if (!opcodeInfo(instruction.opcode).defined)
        damaged(position, "unknown opcode " + std::to_string(instruction.opcode));
      if (!operandCountAllowed(instruction.opcode, instruction.count))
        damaged(position, opcode_name(instruction.opcode) + " with " + std::to_string(instruction.count) +
                              " operands");
      if (instruction.end() > code_.size()) damaged(position, "the instruction runs past the end of the code");
      starts_[position] = 1;
      position = instruction.end();
    }
  }

  // Every function starts with its own ENTER, on an instruction, and no two share one.
  void mark_entries() {
    for (std::size_t i = 0; i < record_.labels.size(); ++i) {
      const label& function = record_.labels[i];
      const auto entry = static_cast<std::size_t>(function.entry_pc);
      function_ = static_cast<int>(i);
      if (entry == 0 || !starts_[entry] || !is(at(entry), M::ENTER))
        damaged(entry, "the function does not start with ENTER");
      if (function_at_[entry] >= 0)
        damaged(entry, "function " + record_.labels[static_cast<std::size_t>(function_at_[entry])].name +
                           " starts here as well");
      function_at_[entry] = static_cast<int>(i);
    }
    function_ = -1;
  }

  // The words [begin, end) of one function (or of the words before the first function
  // when `function` is -1): the locals its declarations make, then each instruction.
  void check_region(std::size_t begin, std::size_t end, int function) {
    function_ = function;
    begin_ = begin;
    end_ = end;
    param_count_ = function >= 0 ? record_.labels[static_cast<std::size_t>(function)].param_count : 0;
    local_count_ = 0;
    std::size_t before = end;  // the two instructions before this one (end: none yet)
    std::size_t before_that = end;
    for (std::size_t position = begin; position < end; position = at(position).end()) {
      const Instruction instruction = at(position);
      if (is(instruction, M::DECL) || is(instruction, M::DECLP)) {
        const int index = instruction.operands[0];
        if (index < 0) damaged(position, "declaration of local " + std::to_string(index));
        check_declared_type(instruction);
        local_count_ = std::max(local_count_, index + 1);
      }
      if (is(instruction, M::TRY)) mark_catch_block(instruction.operands[0], instruction.operands[1]);
      if (is(instruction, M::PUSH)) mark_conversion(instruction, before, before_that);
      if (is(instruction, M::LDPARX)) takes_parameter_[position] = 1;
      before_that = before;
      before = position;
    }
    std::size_t last = begin;
    std::size_t counted = begin;  // catch_change_ is summed into open_catch_blocks_ below this
    open_catch_blocks_ = 0;
    previous_ = end;
    for (std::size_t position = begin; position < end; position = at(position).end()) {
      for (; counted <= position; ++counted) {
        open_catch_blocks_ += catch_change_[counted];
        catch_change_[counted] = 0;
      }
      last = position;
      check_instruction(at(position));
      previous_ = position;
    }
    for (; counted < end; ++counted) catch_change_[counted] = 0;
    // A function never runs on into the code after it: the compiler ends each with RETURN.
    if (function >= 0 && !is(at(last), M::RETURN) && !is(at(last), M::JMP) && !is(at(last), M::JMPR))
      damaged(last, "the function ends without RETURN");
  }

  // PUSH 1 gives back the value a POP 1 right before it (or before a conversion right
  // before it) took off the top: the compiler's way to convert the value below the top.
  // Nothing jumps into such a group past its POP.
  void mark_conversion(const Instruction& push, std::size_t before, std::size_t before_that) {
    const bool after_pop = before < push.position && is_pop_of_one(at(before));
    const bool after_conversion = before < push.position && before_that < before &&
                                  converts_in_place(at(before)) && is_pop_of_one(at(before_that));
    if (!after_pop && !after_conversion)
      damaged(push.position, "PUSH without the POP 1 whose value it gives back");
    in_conversion_[push.position] = 1;
    if (after_conversion) in_conversion_[before] = 1;
  }
  static bool is_pop_of_one(const Instruction& instruction) {
    return is(instruction, M::POP) && instruction.operands[0] == 1;
  }

  // DECL n, t of a type other than an array; DECL or DECLP n, 9, e of an array (DECLP
  // declares array parameters only) whose elements are of a type other than an array.
  void check_declared_type(const Instruction& declaration) const {
    const int type = declaration.operands[1];
    const bool array = declaration.count == 3;
    const bool sound = array ? type == TYPE_ARRAY && is_element_type(declaration.operands[2])
                             : !is(declaration, M::DECLP) && type != TYPE_ARRAY && is_value_type(type);
    if (sound) return;
    std::string what = opcode_name(declaration.opcode) + " of type " + std::to_string(type);
    if (array) what += " of " + std::to_string(declaration.operands[2]);
    damaged(declaration.position, what + ", which is no type of a variable");
  }
  static bool is_value_type(int type) { return type > TYPE_UNDEFINED && type <= kLastVarType; }
  static bool is_element_type(int type) { return type >= TYPE_UNDEFINED && type <= kLastVarType && type != TYPE_ARRAY; }

  // The instructions after a TRY's CATCH up to its ENDTRY, when both lie in the region
  // (check_try refuses the TRY otherwise): counted as inside a CATCH block.
  void mark_catch_block(std::int64_t catch_pc, std::int64_t end_pc) {
    if (catch_pc < static_cast<std::int64_t>(begin_) || end_pc >= static_cast<std::int64_t>(end_) || end_pc <= catch_pc)
      return;
    ++catch_change_[static_cast<std::size_t>(catch_pc) + 1];
    --catch_change_[static_cast<std::size_t>(end_pc)];
  }

  // TRYAGAIN runs inside the CATCH block of a TRY of its own function.
  void check_try_again(const Instruction& again) const {
    if (open_catch_blocks_ <= 0)
      damaged(again.position, "TRYAGAIN outside the CATCH block of a TRY of its function");
  }

  // A jump target: an instruction of the same function after its ENTER.
  void check_target(const Instruction& from, std::int64_t target) const {
    if (target <= static_cast<std::int64_t>(begin_) || target >= static_cast<std::int64_t>(end_))
      damaged(from.position, opcode_name(from.opcode) + " to " + std::to_string(target) + ", outside the function");
    if (!starts_[static_cast<std::size_t>(target)])
      damaged(from.position, opcode_name(from.opcode) + " to " + std::to_string(target) + ", inside an instruction");
    if (in_conversion_[static_cast<std::size_t>(target)])
      damaged(from.position, opcode_name(from.opcode) + " to " + std::to_string(target) + ", past a POP before its PUSH");
    if (takes_parameter_[static_cast<std::size_t>(target)])
      damaged(from.position, opcode_name(from.opcode) + " to " + std::to_string(target) + ", past the DECL of a parameter");
  }

  void check_index(const Instruction& instruction, const char* table, std::int64_t index, std::size_t size) const {
    if (index >= 0 && static_cast<std::uint64_t>(index) < size) return;
    damaged(instruction.position, opcode_name(instruction.opcode) + " of " + table + " " + std::to_string(index) +
                                      ", which does not exist");
  }

  void check_local(const Instruction& instruction, int index) const {
    check_index(instruction, "local", index, static_cast<std::size_t>(local_count_));
  }

  // A local by its index, a global by the complement of its index.
  void check_variable(const Instruction& instruction, int operand) const {
    if (operand < 0)
      check_index(instruction, "global", ~operand, record_.globals.size());
    else
      check_local(instruction, operand);
  }

  // LDPARX i takes parameter i into the local that the DECL or DECLP i right before it
  // declared, as the compiler writes each parameter, and nothing jumps or skips past
  // that declaration onto it: so the local exists whichever way the code ran before.
  void check_parameter(const Instruction& taking) const {
    const int index = taking.operands[0];
    check_index(taking, "parameter", index, static_cast<std::size_t>(std::max(param_count_, 0)));
    const bool declared = previous_ < taking.position &&
                          (is(at(previous_), M::DECL) || is(at(previous_), M::DECLP)) &&
                          at(previous_).operands[0] == index;
    if (!declared)
      damaged(taking.position, "LDPARX of parameter " + std::to_string(index) + " without its DECL right before it");
  }

  void check_call(const Instruction& call) const {
    const int arguments = call.count == 2 ? call.operands[1] : call.operands[2];
    int parameters = 0;
    std::string callee;
    if (call.count == 2) {
      const int entry = call.operands[0];
      if (entry <= 0 || static_cast<std::size_t>(entry) >= code_.size() || function_at_[static_cast<std::size_t>(entry)] < 0)
        damaged(call.position, "CALL of " + std::to_string(entry) + ", which is no function entry");
      const label& function = record_.labels[static_cast<std::size_t>(function_at_[static_cast<std::size_t>(entry)])];
      parameters = function.param_count;
      callee = function.name;
    } else {
      if (call.operands[0] != 0) damaged(call.position, "CALL through a link with entry " + std::to_string(call.operands[0]));
      check_index(call, "link", call.operands[1], record_.extrefs.size());
      const linktable& link = record_.extrefs[static_cast<std::size_t>(call.operands[1])];
      parameters = link.param_count;
      callee = link.function_name;
    }
    if (arguments != parameters)
      damaged(call.position, "CALL of " + callee + " with " + std::to_string(arguments) + " arguments, it takes " +
                                 std::to_string(parameters));
  }

  void check_enter(const Instruction& enter) const {
    if (function_ < 0 || enter.position != begin_) damaged(enter.position, "ENTER inside a function");
    const label& function = record_.labels[static_cast<std::size_t>(function_)];
    check_index(enter, "string", enter.operands[0], record_.string_literals.size());
    if (record_.string_literals[static_cast<std::size_t>(enter.operands[0])] != function.name)
      damaged(enter.position, "ENTER names another function");
    if (enter.operands[1] != function.param_count)
      damaged(enter.position, "ENTER with " + std::to_string(enter.operands[1]) + " parameters, the function has " +
                                  std::to_string(function.param_count));
  }

  // A skip passes over the next instruction: both it and the one after must be in the function.
  void check_skip(const Instruction& skip) const {
    const std::size_t next = skip.end();
    if (next >= end_ || at(next).end() >= end_) damaged(skip.position, "skip past the end of the function");
    if (in_conversion_[next] || in_conversion_[at(next).end()])
      damaged(skip.position, "skip past a POP before its PUSH");
    if (takes_parameter_[at(next).end()]) damaged(skip.position, "skip past the DECL of a parameter");
  }

  void check_try(const Instruction& entered) const {
    const int catch_pc = entered.operands[0];
    const int end_pc = entered.operands[1];
    check_target(entered, catch_pc);
    check_target(entered, end_pc);
    if (static_cast<std::size_t>(catch_pc) <= entered.position || end_pc <= catch_pc ||
        !is(at(static_cast<std::size_t>(catch_pc)), M::CATCH) || !is(at(static_cast<std::size_t>(end_pc)), M::ENDTRY))
      damaged(entered.position, "TRY without its CATCH at " + std::to_string(catch_pc) + " and ENDTRY at " +
                                    std::to_string(end_pc));
  }

  void check_instruction(const Instruction& instruction) const {
    const std::int16_t* operand = instruction.operands;
    const auto& strings = record_.string_literals;
    const auto& numbers = record_.number_literals;
    const auto& globals = record_.globals;
    switch (static_cast<M>(instruction.opcode)) {
      case M::JMP: return check_target(instruction, operand[0]);
      case M::JMPR: return check_target(instruction, static_cast<std::int64_t>(instruction.position) + operand[0]);
      case M::SKP_GE:
      case M::SKP_LE:
      case M::SKP_EQ:
      case M::SKP_NEQ:
      case M::SKP_GEQ:
      case M::SKP_LEQ:
      case M::SKP_Zero:
      case M::SKP_One: return check_skip(instruction);
      case M::TRY: return check_try(instruction);
      case M::TRYAGAIN: return check_try_again(instruction);
      case M::CALL: return check_call(instruction);
      case M::ENTER: return check_enter(instruction);
      case M::RETURN:
        if (instruction.count == 1 && operand[0] != 0 && operand[0] != 1)
          damaged(instruction.position, "RETURN of " + std::to_string(operand[0]) + " values");
        return;
      case M::LDPARX: return check_parameter(instruction);
      case M::PUSH:
        if (operand[0] != 1) damaged(instruction.position, "PUSH of " + std::to_string(operand[0]) + " values");
        return;
      case M::POP:
        if (operand[0] < 0) damaged(instruction.position, "POP of " + std::to_string(operand[0]) + " values");
        return;
      case M::LDVARL:
      case M::STOREL:
      case M::STOZL:
      case M::LDARRVAL:
      case M::STARRVAL:
      case M::SIZEOFL:
      case M::CONTAINER_GETDATA:
      case M::CONTAINER_GETFILENAME: return check_local(instruction, operand[0]);
      case M::CONTAINER_LOADFILE: return check_local(instruction, operand[1]);
      case M::CLEARVARIABLE:
      case M::SETXMLATTR:
      case M::LISTKEYS:
      case M::FINDELEMENT:
      case M::GETXMLATTR:
      case M::HASXMLATTR:
        if (instruction.count >= 1) check_variable(instruction, operand[0]);
        return;
      case M::LDVARG:
      case M::STOREG:
      case M::STOZG:
      case M::LDARRVAG:
      case M::STARRVAG:
      case M::SIZEOFG: return check_index(instruction, "global", operand[0], globals.size());
      case M::LDSTR:
      case M::SORTARRAYS:
        if (instruction.count >= 1) check_index(instruction, "string", operand[0], strings.size());
        return;
      case M::LDNUM:
      case M::LDDATETIME: return check_index(instruction, "number", operand[0], numbers.size());
      default: return;
    }
  }

  const package& record_;
  const std::vector<std::int16_t>& code_;
  std::vector<std::uint8_t> starts_;  // 1 where an instruction starts
  std::vector<int> function_at_;      // the function whose entry is here, else -1
  std::vector<std::uint8_t> in_conversion_;  // 1 at a PUSH 1 and the conversion before it
  std::vector<std::uint8_t> takes_parameter_;  // 1 at an LDPARX
  // The region being checked.
  int function_ = -1;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  int param_count_ = 0;
  int local_count_ = 0;
  std::size_t previous_ = 0;  // the instruction before the one being checked (end_: none)
  // The CATCH blocks of the region's TRYs: +1 where one begins (after its CATCH), -1 at
  // its ENDTRY; summed in code order, the number of blocks an instruction lies in.
  std::vector<int> catch_change_;
  int open_catch_blocks_ = 0;
};

}  // namespace

std::string find_code_damage(const package& record) {
  try {
    CodeVerifier(record).run();
  } catch (const CodeDamage& damage) {
    return damage.what;
  }
  return {};
}
