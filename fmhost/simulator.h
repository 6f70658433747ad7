// The host simulator: plays FileMaker for the plug-in.
//
// It loads the plug-in (PluginLibrary), sends it the entry messages (init, idle,
// shutdown, preferences, get-string) through one call structure that lives as long as
// the simulator, keeps the functions the plug-in registers and calls them by name, and
// serves the plug-in's requests: calculations (Evaluator), SQL on an SQLite file
// (SqlFile) and script starts. Every request is recorded for tests, and any host call
// can be made to fail with fmx::plan_fault.
//
// One simulator at a time: it attaches itself as the process's host (fmx/host_link.h)
// and detaches in its destructor. Single-threaded, like the host it plays.
#pragma once

#include "fmhost/evaluator.h"
#include "fmhost/sql_file.h"
#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "fmx/extern_call.h"
#include "platform/desktop/headless_desktop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fmhost {

// A loaded plug-in file; unloaded when destroyed.
class PluginLibrary {
 public:
  // Throws std::runtime_error naming the file and the loader's message.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  fmx::ExternCallProc entry() const { return entry_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  fmx::ExternCallProc entry_ = nullptr;
};

// A function the plug-in registered.
struct RegisteredFunction {
  std::int16_t id = 0;
  std::string name;
  std::string prototype;
  std::int16_t min_args = 0;
  std::int16_t max_args = 0;
  std::uint32_t flags = 0;
  fmx::ExtPluginType function = nullptr;
};

// One registration or unregistration request and the host's answer.
struct RegistrationEvent {
  bool registering = true;
  std::int16_t id = 0;
  std::string name; // empty for unregistration
  fmx::errcode answer = 0;
  friend bool operator==(const RegistrationEvent&, const RegistrationEvent&) = default;
};

// One script start requested by the plug-in.
struct ScriptStart {
  std::string file_name;
  std::string script_name;
  std::uint8_t control = 0;
  std::string parameter;
};

// The outcome of calling a function by name.
enum class CallStatus { kCalled, kUnknownFunction, kWrongArgumentCount };
struct CallOutcome {
  CallStatus status = CallStatus::kCalled;
  fmx::errcode code = 0;
  fmx::Data result;
};

class Simulator final : public fmx::Host {
 public:
  // The interface version the simulator announces unless told otherwise.
  static constexpr std::uint16_t kDefaultInterfaceVersion = 62;
  // The host's answer to a registration of an id that is taken, or an unregistration of
  // an id that is not registered.
  static constexpr fmx::errcode kRegistrationRefused = 3;
  // The host's answer to SQL for a file it does not know.
  static constexpr fmx::errcode kFileMissing = 100;

  // entry: the plug-in's FMExternCallProc; bundle: the plug-in file's path.
  Simulator(fmx::ExternCallProc entry, std::string bundle);
  explicit Simulator(const PluginLibrary& plugin) : Simulator(plugin.entry(), plugin.path()) {}
  ~Simulator() override;
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // ---- messages ----
  std::int64_t init(std::uint16_t interface_version = kDefaultInterfaceVersion);
  void idle(fmx::IdleKind kind = fmx::IdleKind::kIdle);
  void shutdown();
  void preferences();
  // Drops files on the front drop zone of the desktop (zyl::desktop::drop_files). The
  // desktop's dialogs, windows and dialog answers: platform/desktop/headless_desktop.h.
  zyl::desktop::DropOutcome drop_files(const std::vector<std::string>& paths);
  // Sends get-string for `id` with a buffer of `buffer_size` units filled with `fill`
  // and returns the buffer as the plug-in left it.
  std::vector<char16_t> get_string(std::uint8_t id, std::uint32_t buffer_size = 256, char16_t fill = 0);
  // Sends any message; answers the result word.
  std::int64_t send(fmx::Message message, std::uint64_t parameter1 = 0);

  // ---- registered functions ----
  // Case-insensitive, as the host matches calculation names.
  const RegisteredFunction* find(std::string_view name) const;
  CallOutcome call(std::string_view name, const fmx::DataVect& args);
  const std::map<std::int16_t, RegisteredFunction>& functions() const { return functions_; }
  const std::vector<RegistrationEvent>& registration_log() const { return registration_log_; }
  // The next registration of `id` is refused with `code`.
  void refuse_registration(std::int16_t id, fmx::errcode code) { refusals_[id] = code; }

  // ---- services ----
  Evaluator& evaluator() { return evaluator_; }
  const std::vector<std::string>& evaluations() const { return evaluations_; }
  // Replaces the file's SQL database (":memory:" by default).
  void open_sql_file(const std::string& path);
  SqlFile& sql_file() { return *sql_file_; }
  const std::vector<std::string>& sql_statements() const { return sql_statements_; }
  const std::vector<ScriptStart>& scripts_started() const { return scripts_started_; }
  // What start-script answers, and a callback run for each start.
  void set_script_answer(fmx::errcode code) { script_answer_ = code; }
  void on_script_start(std::function<void(const ScriptStart&)> callback) { script_callback_ = std::move(callback); }

  const fmx::ExprEnv& environment() const { return environment_; }
  fmx::ExternCallStruct& call_struct() { return call_; }

  // ---- fmx::Host ----
  fmx::errcode evaluate(const fmx::ExprEnv& env, const fmx::Text& expression, fmx::Data& result,
                        fmx::ErrorRecord& error) override;
  fmx::errcode execute_file_sql(const fmx::ExprEnv& env, const fmx::Text& statement, const fmx::Text& file_name,
                                const fmx::DataVect& parameters, fmx::RowVect& result,
                                fmx::ErrorRecord& error) override;
  fmx::errcode register_function(const fmx::FunctionRegistration& registration, fmx::ErrorRecord& error) override;
  fmx::errcode unregister_function(const fmx::QuadChar& plugin_id, std::int16_t function_id,
                                   fmx::ErrorRecord& error) override;
  fmx::errcode start_script(const fmx::Text& file_name, const fmx::Text& script_name, std::uint8_t control,
                            const fmx::Data& parameter, fmx::ErrorRecord& error) override;

 private:
  fmx::ExternCallProc entry_;
  std::string bundle_;
  fmx::ExternCallStruct call_;
  fmx::ExprEnv environment_;
  Evaluator evaluator_;
  std::unique_ptr<SqlFile> sql_file_;
  std::map<std::int16_t, RegisteredFunction> functions_;
  std::map<std::int16_t, fmx::errcode> refusals_;
  std::vector<RegistrationEvent> registration_log_;
  std::vector<std::string> evaluations_;
  std::vector<std::string> sql_statements_;
  std::vector<ScriptStart> scripts_started_;
  fmx::errcode script_answer_ = 0;
  std::function<void(const ScriptStart&)> script_callback_;
};

// The text in a get-string buffer, up to its first zero unit.
std::u16string buffer_text(const std::vector<char16_t>& buffer);

} // namespace fmhost
