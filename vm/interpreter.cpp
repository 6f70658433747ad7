// A run of the interpreter around its loop: the runtime's set-up, starting a function,
// the current package and its names, and the one place where errors of a run are
// caught, described and routed. The loop itself is vm/interpreter_loop.cpp.
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/consolle.h"
#include "packages/package_state.h"
#include "vm/dispatch.h"
#include "vm/dispatch_entries.h"
#include "vm/handlers_data.h"
#include "vm/host_state.h"
#include "vm/loop_plans.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

namespace {

// Both describe_error and handleStdException search for this marker before adding it, so a message
// that passes through both carries it once.
const char kErrorPrefix[] = "ERROR - Exception: ";

vstack text_cell(std::string text) {
  vstack cell;
  cell.type = TYPE_STRING;
  cell.text = std::move(text);
  return cell;
}

}  // namespace

ZYL_Runtime::ZYL_Runtime() : text_locale(currentLocale) {}
ZYL_Runtime::~ZYL_Runtime() = default;

// Each index is that of the last used slot, so -1 means empty and the first push lands in slot 0.
// The vectors behind them are not shrunk here; only the user arrays are dropped.
void ZYL_Runtime::initRuntime() {
  sp = -1;
  fp = -1;
  locals_top = -1;
  try_depth = -1;
  user_arrays.clear();
}

void ZYL_Runtime::throw_stack_underflow(int n, int pc) {
  throw std::invalid_argument("Stack underflow: " + std::to_string(n) + " pc: " + std::to_string(pc));
}

void ZYL_Runtime::throw_array_check(int64_t index, int pc) {
  throw std::invalid_argument("Array check error: " + std::to_string(index) + " pc: " +
                              std::to_string(pc));
}

// Everything derived from the package is replaced together, because the loop indexes the code, its
// dispatch entries and its literals by the same package. The pointers are cleared before the null
// return, so no package also means no leftover views.
void ZYL_Runtime::set_current_package(::package* p) {
  package = p;
  code_ = p != nullptr ? p->binary.data() : nullptr;
  code_size_ = p != nullptr ? static_cast<int32_t>(p->binary.size()) : 0;
  entries_ = nullptr;
  loop.numbers = nullptr;
  loop.literals = nullptr;
  if (p == nullptr) return;
  // The loop looks up entries by pc, so the table must hold exactly one entry per code word. A
  // package whose own table has another size gets one decoded here and kept in entry_cache_, made
  // again when the code size differs.
  if (p->dispatch_entries.size() == p->binary.size()) {
    entries_ = p->dispatch_entries.data();
  } else {
    std::vector<uint16_t>& entries = entry_cache_[p];
    if (entries.size() != p->binary.size()) entries = decode_dispatch_entries(code_, code_size_);
    entries_ = entries.data();
  }
  std::vector<vstack>& numbers = number_cells[p];
  // Cells already parsed in an earlier use of the package keep their values; resizing only adds or
  // drops cells at the end.
  numbers.resize(p->number_literals.size());
  loop.numbers = &numbers;
  LiteralTexts& literals = literal_texts[p];
  literals.fit(p->string_literals);
  loop.literals = &literals;
}

const std::vector<std::string>* ZYL_Runtime::getCurrentPackageStringLiterals() const {
  return package != nullptr ? &package->string_literals : nullptr;
}

std::string ZYL_Runtime::getCurrentFunctionName() const {
  if (package == nullptr || fp < 0 || fp >= static_cast<int32_t>(frames.size())) return {};
  const int32_t index = frames[static_cast<size_t>(fp)].name_index;
  const auto& pool = package->string_literals;
  if (index < 0 || index >= static_cast<int32_t>(pool.size())) return {};
  return pool[static_cast<size_t>(index)];
}

// The index counts from the current frame's first local: with a base of 10, index 2 is locals[12].
// With no frame the base is 0. The sum is checked in 64 bits so that it cannot wrap before the
// check.
vstack& ZYL_Runtime::getVariableAtIndex(int i) {
  const int32_t base = fp >= 0 ? frames[static_cast<size_t>(fp)].locals_base : 0;
  __arrcheck(locals, static_cast<int64_t>(base) + i, pc);
  return locals[static_cast<size_t>(base + i)];
}

vstack ZYL_Runtime::execute_Function(FunctionInfo& fi, const fmx::ExprEnv& env) {
  loop.env = &env;
  return run(fi);
}

vstack ZYL_Runtime::execute_Function(FunctionInfo& fi) {
  // Cleared so that a run without an environment cannot reach the pointer kept from an earlier
  // run.
  loop.env = nullptr;
  return run(fi);
}

// Start steps, then turns of the loop until RETURN leaves the outermost frame or an
// error is not taken by a TRY.
vstack ZYL_Runtime::run(FunctionInfo& fi) {
  loop.start = std::chrono::steady_clock::now();
  set_current_package(nullptr);
  if (fi.package_index < 0 || fi.package_index >= static_cast<int32_t>(pack.size()))
    return text_cell("Function  not found");
  ::package& owner = pack[static_cast<size_t>(fi.package_index)];
  if (fi.label_index < 0 || fi.label_index >= static_cast<int32_t>(owner.labels.size()))
    return text_cell("Function  not found");
  set_current_package(&owner);
  pc = owner.labels[static_cast<size_t>(fi.label_index)].entry_pc;
  // Every cell already on the stack counts as an argument of the started function: with sp at 2,
  // that is 3.
  loop.pending_arg_count = sp + 1;
  loop.pending_return_pc = 0;
  loop.pending_caller = nullptr;
  loop.jumped = false;
  loop.ended = false;
  loop.locals_base = 0;

  // The try sits outside run_loop, so an error ends that call. If HandleUserExceptions takes it,
  // the next turn loads its registers afresh from the runtime; otherwise the error text becomes
  // the run's result.
  while (!loop.ended) {
    try {
      run_loop();
    } catch (const std::exception& error) {
      std::string message = describe_error(error);
      if (!HandleUserExceptions(message)) return handleStdException(std::move(message));
    }
  }
  if (sp < 0) return text_cell("No result");
  const vstack& result = stack[static_cast<size_t>(sp)];
  // A reference is resolved to its value before it leaves the run. The loop is over by then, so a
  // failure here goes straight to the error text and no TRY sees it.
  if (result.type != TYPE_XMLREF && result.type != TYPE_JSONREF) return result;
  try {
    return valueOfReference(*this, result);
  } catch (const std::exception& error) {
    return handleStdException(describe_error(error));
  }
}

// Moves past one code word and its operands: from pc 20 with two operands to 23. Landing at or
// beyond the end of the code raises, with pc already moved.
void ZYL_Runtime::skip_next_instruction(int operand_count) {
  pc += 1 + operand_count;
  if (pc >= code_size_) throw_array_check(pc, pc);
}

// The message of an error caught in the loop, by kind (first match wins).
std::string ZYL_Runtime::describe_error(const std::exception& error) const {
  // These texts pass unchanged, without a pc suffix; handleStdException adds the prefix if no TRY
  // takes the error.
  if (dynamic_cast<const std::invalid_argument*>(&error) != nullptr) return error.what();
  const std::string at_pc = "(pc:" + std::to_string(pc) + ")";
  // std::system_error is itself a std::runtime_error, so it must be tested before the general form
  // below or its category and code would be lost.
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const std::error_code& code = system->code();
    return "ERROR: " + std::string(code.category().name()) + ":" + std::to_string(code.value()) +
           "\n" + code.message() + "\n" + system->what() + at_pc;
  }
  const std::string text = error.what();
  const bool has_prefix = text.find(kErrorPrefix) != std::string::npos;
  // For example, "disk full" at pc 42 becomes "ERROR - Exception: disk full(pc:42)" and a line
  // break.
  return (has_prefix ? std::string() : std::string(kErrorPrefix)) + text + at_pc + "\n";
}

// The error comes back as an ordinary string cell, so callers can tell it from a real result only
// by its text.
vstack ZYL_Runtime::handleStdException(std::string message) {
  const bool has_prefix = message.find(kErrorPrefix) != std::string::npos;
  std::string text = (has_prefix ? std::string() : std::string(kErrorPrefix)) + message;
  consolle << text << "\n";
  if (isServer) consolle << text << "\n" << std::flush;
  return text_cell(std::move(text));
}
