// The host simulator.
#include "fmhost/simulator.h"

#include "fmx/host_link.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace fmhost {
namespace {

// Carries traffic both ways between a plug-in and the simulated host. Outgoing messages fill one
// reused call structure and go through the plug-in's entry; requests come back through the two
// static entries below or the fmx::Host overrides, which work on the function table, the evaluator
// and the SQL file. A function can be called by name once a registration has put it in the table.
// A PluginLibrary that supplies the entry must outlive the Simulator, which keeps pointers into
// the loaded file.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Null when no host is attached, and also when the attached host is not a Simulator; both entries
// below test for it.
Simulator* attached_simulator() { return dynamic_cast<Simulator*>(fmx::attached_host()); }

// The call structure's entries: static functions that reach the attached simulator.
fmx::errcode start_script_entry(const fmx::Text* file_name, const fmx::Text* script_name, std::uint8_t control,
                                const fmx::Data* parameter, fmx::ErrorRecord* error) {
  Simulator* simulator = attached_simulator();
  // The pointers are dereferenced further down, so each is tested first; error may itself be the
  // missing one.
  if (!simulator || !file_name || !script_name || !parameter || !error) {
    if (error)
      error->kind = fmx::HostErrorKind::kOther;
    return -1;
  }
  return simulator->start_script(*file_name, *script_name, control, *parameter, *error);
}

const fmx::ExprEnv* environment_entry() {
  Simulator* simulator = attached_simulator();
  return simulator ? &simulator->environment() : nullptr;
}

} // namespace

namespace {

// Under the sanitizers the plug-in stays mapped after its last dlclose: the leak check
// at exit walks every thread's dynamic TLS, and the blocks of an unmapped library would
// make it fault.
#ifdef ZYL_SANITIZED
constexpr int kPluginOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
// RTLD_NOW resolves functions at load, so a missing one fails in dlopen and not in the middle of a
// call.
constexpr int kPluginOpenFlags = RTLD_NOW | RTLD_LOCAL;
#endif

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
  handle_ = dlopen(path.c_str(), kPluginOpenFlags);
  if (!handle_)
    throw std::runtime_error("cannot load plug-in " + path + ": " + dlerror());
  entry_ = reinterpret_cast<fmx::ExternCallProc>(dlsym(handle_, fmx::kExternCallProcName));
  if (!entry_) {
    // The destructor does not run when the constructor throws, so the handle has to be closed
    // here.
    dlclose(handle_);
    throw std::runtime_error("plug-in " + path + " does not export " + fmx::kExternCallProcName);
  }
}

PluginLibrary::~PluginLibrary() { dlclose(handle_); }

Simulator::Simulator(fmx::ExternCallProc entry, std::string bundle)
    : entry_(entry), bundle_(std::move(bundle)), environment_(this), evaluator_(FileInfo{}),
      sql_file_(std::make_unique<SqlFile>()) {
  // Points into the member, not the moved-from parameter, and stays valid because bundle_ is never
  // changed afterwards.
  call_.bundle = bundle_.c_str();
  call_.start_script = start_script_entry;
  call_.environment = environment_entry;
  fmx::attach_host(this);
}

Simulator::~Simulator() {
  // Another simulator may have attached itself since; its attachment is left alone.
  if (fmx::attached_host() == this)
    fmx::attach_host(nullptr);
}

std::int64_t Simulator::send(fmx::Message message, std::uint64_t parameter1) {
  call_.message = static_cast<std::uint8_t>(message);
  call_.parameter1 = parameter1;
  // get_string leaves its buffer size in the shared structure, so it is cleared for the messages
  // sent here.
  call_.answer_size = 0;
  call_.result = 0;
  entry_(&call_);
  return call_.result;
}

std::int64_t Simulator::init(std::uint16_t interface_version) {
  call_.interface_version = interface_version;
  return send(fmx::Message::kInit);
}

void Simulator::idle(fmx::IdleKind kind) {
  send(fmx::Message::kIdle, static_cast<std::uint64_t>(kind));
  zyl::desktop::run_main_queue(); // work the plug-in moved to the main thread
}

zyl::desktop::DropOutcome Simulator::drop_files(const std::vector<std::string>& paths) {
  return zyl::desktop::drop_files(paths);
}
void Simulator::shutdown() { send(fmx::Message::kShutdown); }
void Simulator::preferences() { send(fmx::Message::kPreferences); }

std::vector<char16_t> Simulator::get_string(std::uint8_t id, std::uint32_t buffer_size, char16_t fill) {
  std::vector<char16_t> buffer(buffer_size, fill);
  call_.message = static_cast<std::uint8_t>(fmx::Message::kGetString);
  call_.parameter1 = id;
  call_.answer_size = buffer_size;
  // Here the result field carries the buffer's address into the plug-in, so send, which zeroes it,
  // cannot be used. The size counts char16_t units: 256 means 512 bytes.
  call_.result = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(buffer.data()));
  entry_(&call_);
  // The address must not stay in the structure, since the buffer now passes to the caller.
  call_.result = 0;
  return buffer;
}

// Scans in id order, so of two names that differ only in case the lower id wins. The pointer holds
// until that id is unregistered.
const RegisteredFunction* Simulator::find(std::string_view name) const {
  for (const auto& [id, function] : functions_)
    if (same_name(function.name, name))
      return &function;
  return nullptr;
}

CallOutcome Simulator::call(std::string_view name, const fmx::DataVect& args) {
  CallOutcome outcome;
  const RegisteredFunction* function = find(name);
  if (!function) {
    outcome.status = CallStatus::kUnknownFunction;
    return outcome;
  }
  const auto count = static_cast<std::int32_t>(args.size());
  // A negative max_args means no upper limit: with min 1 and max -1, one or five arguments pass
  // and zero are refused.
  if (count < function->min_args || (function->max_args >= 0 && count > function->max_args)) {
    outcome.status = CallStatus::kWrongArgumentCount;
    return outcome;
  }
  outcome.code = function->function(function->id, environment_, args, outcome.result);
  return outcome;
}

// The new database is opened before the old one is released, so the old one stays in use if
// opening throws.
void Simulator::open_sql_file(const std::string& path) { sql_file_ = std::make_unique<SqlFile>(path); }

fmx::errcode Simulator::evaluate(const fmx::ExprEnv&, const fmx::Text& expression, fmx::Data& result,
                                 fmx::ErrorRecord&) {
  std::string text = expression.utf8();
  result = evaluator_.evaluate(text);
  evaluations_.push_back(std::move(text));
  return 0;
}

fmx::errcode Simulator::execute_file_sql(const fmx::ExprEnv&, const fmx::Text& statement, const fmx::Text& file_name,
                                         const fmx::DataVect&, fmx::RowVect& result, fmx::ErrorRecord&) {
  std::string text = statement.utf8();
  // Logged before the file check, so statements refused with kFileMissing are in the log too.
  sql_statements_.push_back(text);
  const std::string file = file_name.utf8();
  if (!file.empty() && !same_name(file, evaluator_.file().file_name)) {
    result.clear();
    return kFileMissing;
  }
  return sql_file_->execute(text, result);
}

fmx::errcode Simulator::register_function(const fmx::FunctionRegistration& registration, fmx::ErrorRecord&) {
  RegistrationEvent event{true, registration.function_id, registration.name.utf8(), 0};
  // A planned refusal comes before the other checks and is used up by one attempt: after
  // refuse_registration(7, 5) the first registration of 7 answers 5, and the next can succeed.
  if (const auto refusal = refusals_.find(registration.function_id); refusal != refusals_.end()) {
    event.answer = refusal->second;
    refusals_.erase(refusal);
  } else if (functions_.count(registration.function_id) || !registration.function) {
    event.answer = kRegistrationRefused;
  } else {
    functions_[registration.function_id] =
        RegisteredFunction{registration.function_id, event.name,         registration.prototype.utf8(),
                           registration.min_args,    registration.max_args, registration.flags,
                           registration.function};
  }
  registration_log_.push_back(event);
  return event.answer;
}

fmx::errcode Simulator::unregister_function(const fmx::QuadChar& plugin_id, std::int16_t function_id,
                                            fmx::ErrorRecord&) {
  (void)plugin_id; // one plug-in at a time: ids are the plug-in's own
  RegistrationEvent event{false, function_id, {}, 0};
  if (functions_.erase(function_id) == 0)
    event.answer = kRegistrationRefused;
  registration_log_.push_back(event);
  return event.answer;
}

fmx::errcode Simulator::start_script(const fmx::Text& file_name, const fmx::Text& script_name, std::uint8_t control,
                                     const fmx::Data& parameter, fmx::ErrorRecord&) {
  ScriptStart start{file_name.utf8(), script_name.utf8(), control, parameter.get_as_text().utf8()};
  // Recorded before the callback, which can thus find it in scripts_started(). The callback gets
  // the local copy, which stays valid if a nested start makes the vector grow.
  scripts_started_.push_back(start);
  if (script_callback_)
    script_callback_(start);
  return script_answer_;
}

std::u16string buffer_text(const std::vector<char16_t>& buffer) {
  const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
  return std::u16string(buffer.begin(), end);
}

} // namespace fmhost
