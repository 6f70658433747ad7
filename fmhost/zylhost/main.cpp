// zylhost: runs plug-in functions in the host simulator from the command line or from a
// script file. See usage_text for the interface.
#include "fmhost/command_line.h"
#include "fmhost/simulator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <optional>
#include <streambuf>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns a command line into one session with the plug-in. main parses the options and hands them
// to run, which reads the script and package files and checks the arguments, then loads the
// plug-in, sends init, puts in the packages and makes the calls in order before shutdown. Failed
// calls and packages travel back as false and give exit status 1. Usage mistakes travel as
// exceptions to main, which turns them into status 2; other exceptions give 1.
constexpr int kExitOk = 0;
constexpr int kExitCallFailed = 1;
constexpr int kExitUsage = 2;
// The one init answer that run goes on with; any other ends the run before the first package or
// call.
constexpr std::int64_t kInitAccepted = 59;

// The raw string is closed and reopened around ZYL_INSTALLED_PLUGIN_RELATIVE_PATH, so that macro
// must be a string literal for the pieces to join at compile time. The text goes to standard
// output for --help and to standard error after an option mistake.
const char* const kUsage = R"(Usage:
  zylhost [OPTION...] [--compile FILE | --install FILE]... FUNCTION [ARG...]
  zylhost [OPTION...] [--compile FILE | --install FILE]... --script FILE
  zylhost [OPTION...] [--compile FILE | --install FILE]...
  zylhost --help

Loads the ZYL plug-in into the FileMaker host simulator, sends it init, compiles or
installs the packages given, runs plug-in functions and sends shutdown.

  FUNCTION [ARG...]  One call of the registered function FUNCTION (any letter case).
  --compile FILE     Compiles the ZYL source FILE in the plug-in (ZYL_CompileText),
                     which installs the package at once. Writes no package file.
  --install FILE     Installs the package file FILE (ZYL_InstallFile), for example a
                     .kvComp file that ZYLcompiler wrote.
                     --compile and --install may repeat; they run in the order given,
                     before any call, so a package can use one compiled or installed
                     before it. When one fails, zylhost says so on standard error with
                     the compiler's messages (each FATAL ERROR or WARNING line and
                     the line of its position) or the installer's reason, and nothing
                     else runs. The warnings of a source that compiles go to standard
                     error the same way.
  --script FILE      One call per line of FILE ("-" reads standard input): the fields
                     are separated by tabs, the function name first, then its
                     arguments. Within a field \t, \n, \r, \0 and \\ stand for a tab,
                     line feed, carriage return, zero byte and backslash. Empty lines
                     and lines starting with # are skipped. Texts are passed and
                     printed whole, zero bytes included (--json writes one as \u0000).
  --plugin PATH      The plug-in to load. Default: ../plugin/ZYL_Plugin.so relative
                     to the folder that holds this zylhost program (the plug-in
                     built beside it), or when that is missing the plug-in
                     installed with it (')" ZYL_INSTALLED_PLUGIN_RELATIVE_PATH R"(').
  --database FILE    The SQLite file that stands for the FileMaker file of
                     ExecuteFileSQL (default: an empty database in memory).
  --verbose          Also write the plug-in's progress lines (the installer's, for the
                     start-up package and every package installed) and, for each
                     --compile and --install, the plug-in's whole console (the
                     compiler's listing included) to standard error.
  --json             Print one JSON object per call:
                     {"function": ..., "code": <error code>, "type": "text"|"number"|
                      "date"|"time"|"timestamp"|"container"|"empty", "result": ...}

Lines whose function field starts with @ are done by the host itself:
  @drop PATH...      Drops the files on the drop zone; prints "dropped", "refused" or
                     "no drop zone" (only "dropped" counts as success).
  @answer WORD [TEXT]  Queues the answer of the next dialog: ok|first|1,
                     cancel|second|2 or dismiss|0, with the field's text or the chosen
                     path. A dialog with no answer queued is dismissed (button 0, as
                     dismiss|0): confirm gives false, request and the file panels "".
                     The file named by ZYL_DIALOG_ANSWERS holds answers in the same
                     form, one per line.
  @preferences       Sends the preferences message and prints the window's text.
  @idle              Sends an idle message.

Arguments are text unless prefixed:
  num:3.5  date:2024-03-01  time:10:30:00  ts:2024-03-01 10:30:00
  file:PATH (a container holding that file)  text:... (text that starts with a prefix)

Example: zylhost --compile examples/hello.zyl ZYL_run greet World

Output: the result of each call on its own line (or JSON lines with --json).
Exit status: 0 when every call returned error code 0, 1 otherwise (also when the
plug-in cannot be loaded or refuses init, or a function is unknown or called with a
wrong number of arguments, or a package does not compile or install), 2 for a usage
error.
)";

// A package to put into the plug-in before the calls.
struct Preload {
  enum class Kind { kCompile, kInstall } kind;
  std::string path;
};

// An empty string means the option was not given: plugin then gets its default in parse_options,
// database leaves the simulator's in-memory one in place, and script means the call, if there is
// one, comes from the command line.
struct Options {
  std::vector<Preload> preloads; // in the order given
  std::string plugin;
  std::string database;
  std::string script;
  bool json = false;
  bool verbose = false;
  bool help = false;
  std::vector<std::string> call; // function name and arguments
};

// Marks mistakes that end in exit status 2. It can also be thrown in the middle of a run, by an @
// line that is not understood.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The plug-in built beside this program when there is one, else the one installed with it.
std::string default_plugin_path() {
  std::error_code error;
  // The link leads to the running program, whatever folder it was started from. If it cannot be
  // read, error is set instead of a throw and the current folder is used.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = error ? std::filesystem::current_path() : self.parent_path();
  // Folds the ".." parts without looking at the disk: folder /a/bin with ../plugin/ZYL_Plugin.so
  // gives /a/plugin/ZYL_Plugin.so.
  const std::filesystem::path built = (folder / ZYL_DEFAULT_PLUGIN_RELATIVE_PATH).lexically_normal();
  const std::filesystem::path installed = (folder / ZYL_INSTALLED_PLUGIN_RELATIVE_PATH).lexically_normal();
  // When neither file exists the built path is chosen, so the load error names that one.
  return std::filesystem::exists(built, error) || !std::filesystem::exists(installed, error) ? built.string()
                                                                                               : installed.string();
}

// Moves i onto the value, and the loop's own ++i then steps past it. The next word is taken as it
// is, even when it starts with a dash: --plugin --json makes "--json" the plug-in path.
std::string option_value(const std::vector<std::string>& args, std::size_t& i) {
  if (i + 1 >= args.size())
    throw UsageError("option " + args[i] + " needs a value");
  return args[++i];
}

// Options end at the first word that is not one, and the rest is left unread for the function: in
// "--json greet --help" the --help is an argument of greet. A repeated --plugin, --database or
// --script keeps the last value, while --compile and --install add up.
Options parse_options(const std::vector<std::string>& args) {
  Options options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--plugin") {
      options.plugin = option_value(args, i);
    } else if (arg == "--database") {
      options.database = option_value(args, i);
    } else if (arg == "--compile") {
      options.preloads.push_back({Preload::Kind::kCompile, option_value(args, i)});
    } else if (arg == "--install") {
      options.preloads.push_back({Preload::Kind::kInstall, option_value(args, i)});
    } else if (arg == "--script") {
      options.script = option_value(args, i);
    } else if (arg == "--") {
      // Steps over the "--" itself, so that a function name starting with a dash can follow.
      ++i;
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1 and does not come here; it ends the options as the function name.
      throw UsageError("unknown option " + arg);
    } else {
      break;
    }
  }
  options.call.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  // Returns before the checks below, so --help needs no function. An unknown option among the
  // options has already thrown by now.
  if (options.help)
    return options;
  if (!options.script.empty() && !options.call.empty())
    throw UsageError("--script takes no function on the command line");
  // Packages alone are a complete run, with no calls after them.
  if (options.script.empty() && options.call.empty() && options.preloads.empty())
    throw UsageError("no function given");
  if (options.plugin.empty())
    options.plugin = default_plugin_path();
  return options;
}

// Reads the script to its end before anything runs, standard input included. Lines that give no
// fields are dropped here, so each call returned has at least its name in call[0], which the later
// code reads without a check.
std::vector<std::vector<std::string>> read_script(const std::string& path) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file)
      throw UsageError("cannot read script " + path);
    in = &file;
  }
  std::vector<std::vector<std::string>> calls;
  std::string line;
  while (std::getline(*in, line)) {
    std::vector<std::string> fields = fmhost::script_line_fields(line);
    if (!fields.empty())
      calls.push_back(std::move(fields));
  }
  return calls;
}

// Needs a non-empty call. read_script and run see to that: the first drops empty field lists, the
// second adds the command-line call only when there is one.
bool is_host_action(const std::vector<std::string>& call) { return call[0].starts_with('@'); }

// The error code appears only in the JSON form; the plain form shows it through the exit status
// alone.
void print_result(const std::string& name, fmx::errcode code, const fmx::Data& result, bool json) {
  if (json)
    std::cout << fmhost::result_json(name, code, result) << "\n";
  else
    std::cout << fmhost::result_text(result) << "\n";
}

// One @ line: the host acts on its own (see the usage text); true when it succeeded.
bool run_host_action(fmhost::Simulator& host, const std::vector<std::string>& call, bool json) {
  const std::string& action = call[0];
  std::string answer;
  bool ok = true;
  if (action == "@drop") {
    const auto outcome = host.drop_files(std::vector<std::string>(call.begin() + 1, call.end()));
    ok = outcome == zyl::desktop::DropOutcome::kDropped;
    answer = ok ? "dropped" : outcome == zyl::desktop::DropOutcome::kRefused ? "refused" : "no drop zone";
  } else if (action == "@answer" && (call.size() == 2 || call.size() == 3)) {
    std::string errors;
    // Joins the word and its text with a tab again, the form in which the parser takes an answer
    // line.
    const std::string line = call.size() == 3 ? call[1] + "\t" + call[2] : call[1];
    const auto answers = zyl::desktop::parse_dialog_answers(line, &errors);
    // Ends the whole run, not just this line: the exception passes through run to main, and the
    // lines after it are not carried out.
    if (!errors.empty())
      throw UsageError("@answer: unknown answer " + call[1]);
    zyl::desktop::queue_dialog_answer(answers.front());
  } else if (action == "@preferences" && call.size() == 1) {
    host.preferences();
    // Read after the preferences message has returned, so that it can show the window this message
    // opened.
    answer = zyl::desktop::last_modal_window_text();
  } else if (action == "@idle" && call.size() == 1) {
    host.idle();
  } else {
    // Also reached by a known action with the wrong number of fields, since the counts are part of
    // the conditions above: "@idle" followed by a field ends here.
    throw UsageError("unknown host action " + action);
  }
  // Host actions have no error code of their own, so 0 and 1 stand in for one. Only @drop can
  // report 1; the other actions either succeed or throw.
  print_result(action, ok ? 0 : 1, fmx::Data::host_text(answer), json);
  return ok;
}

// The plug-in answers a call of a function that is not installed, or one with a wrong
// number of arguments, with a text and error code 0, as FileMaker shows it; for this
// command's exit status such a call failed.
bool names_no_installed_function(const fmx::Data& result) {
  // The match is on the wording anywhere in the result, so these two phrases must stay the same as
  // the plug-in's messages, or failed calls would count as successes.
  const std::string text = fmhost::result_text(result);
  return text.find("' is not installed - compile or install the source for this function") != std::string::npos ||
         text.find("ERROR: Wrong number of parameters: ") != std::string::npos;
}

// Runs one call and prints its result; true when it returned error code 0 and named an
// installed function with the right number of arguments.
// The call's argument fields are let go once they are host values, so that a long text
// argument is not held twice while the call runs.
bool run_call(fmhost::Simulator& host, std::vector<std::string>& call, bool json) {
  if (is_host_action(call))
    return run_host_action(host, call, json);
  fmx::DataVect args;
  for (std::size_t i = 1; i < call.size(); ++i) {
    const fmx::Data value = fmhost::parse_argument(call[i]);
    // Swapping with an empty string gives the memory back, which clear() need not do. The call
    // cannot be run a second time after this; its name in call[0] is kept for the messages below.
    std::string().swap(call[i]);
    args.push_back(value);
  }
  const fmhost::CallOutcome outcome = host.call(call[0], args);
  if (outcome.status != fmhost::CallStatus::kCalled) {
    std::cerr << "zylhost: "
              << (outcome.status == fmhost::CallStatus::kUnknownFunction ? "unknown function "
                                                                          : "wrong number of arguments for ")
              << call[0] << "\n";
    // With --json a call that never reached the plug-in still prints its object, with code -1 and
    // an empty value, so the output keeps one object per call. In plain form standard output gets
    // no line for it.
    if (json)
      std::cout << fmhost::result_json(call[0], -1, fmx::Data()) << "\n";
    return false;
  }
  print_result(call[0], outcome.code, outcome.result, json);
  return outcome.code == 0 && !names_no_installed_function(outcome.result);
}

std::string read_source(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Opening a directory as a stream can succeed on Linux and fail only when read, so it is ruled
  // out by name.
  if (!file || std::filesystem::is_directory(path))
    throw UsageError("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Compiles or installs one package; false (with the compiler's messages or the
// installer's reason on standard error) when it did not end up installed. The warnings
// of a source that compiles go to standard error too; with `verbose` the whole console.
// `text` is the source to compile; an install reads its file itself.
bool run_preload(fmhost::Simulator& host, const Preload& preload, const std::string& text, bool verbose) {
  const bool compile = preload.kind == Preload::Kind::kCompile;
  fmx::DataVect args;
  args.push_back(fmx::Data::host_text(compile ? text : preload.path));
  // The two functions take different things: the compiler gets the source text itself, the
  // installer gets a path and opens the file.
  const fmhost::CallOutcome outcome = host.call(compile ? "ZYL_CompileText" : "ZYL_InstallFile", args);
  // Fetched straight after the call, on success too, because the warnings of a source that
  // compiles are found in it.
  const std::string console = fmhost::result_text(host.call("ZYL_GetConsolleOutput", fmx::DataVect()).result);
  const std::string answer = fmhost::result_text(outcome.result);
  const bool compile_errors = compile && answer.starts_with("Compilation errors: ");
  // One sign is not enough, as a failure can come with error code 0. An empty answer counts
  // against a compile only; an installer's complaint is recognised by its line in the console.
  const bool failed = outcome.status != fmhost::CallStatus::kCalled || outcome.code != 0 ||
                      (compile && answer.empty()) || compile_errors ||
                      console.find("ZYL Binary could not be installed") != std::string::npos;
  const std::string option = (compile ? "--compile " : "--install ") + preload.path;
  if (verbose)
    std::cerr << "\n"; // the last progress line has no line end
  if (failed) {
    std::string_view report = compile_errors ? answer : console;
    // Drops leading line feeds. For "\n\nFATAL" the search gives 2; for "\n\n" or an empty report
    // it gives npos, which min turns into the full length, since remove_prefix must not go past
    // the end.
    report.remove_prefix(std::min(report.find_first_not_of('\n'), report.size()));
    // Left empty under --verbose, which makes the next line print the whole report. The same
    // fallback serves a report in which no compiler messages are found, so a failure is not left
    // without its text.
    const std::string messages = verbose ? std::string() : fmhost::compiler_messages(report);
    std::cerr << "zylhost: " << option << " failed\n" << (messages.empty() ? std::string(report) + "\n" : messages);
  } else if (verbose) {
    std::cerr << "zylhost: " << option << ":\n" << console << "\n";
  } else if (const std::string warnings = fmhost::compiler_messages(console); !warnings.empty()) {
    std::cerr << "zylhost: " << option << ":\n" << warnings;
  }
  return !failed;
}

// Without --verbose the log stream, which carries the plug-in's progress lines, writes
// nowhere for the whole run; with it, every line is written at once, in order with
// standard error.
class LogStreamScope {
public:
  explicit LogStreamScope(bool verbose) : saved_(std::clog.rdbuf()) {
    if (verbose)
      std::clog << std::unitbuf;
    else
      std::clog.rdbuf(&nowhere_);
  }
  // Runs before nowhere_ is destroyed, so the global log stream is never left pointing at a dead
  // buffer.
  ~LogStreamScope() { std::clog.rdbuf(saved_); }
  // A copy would restore the stream when it ended, while the first scope was still in force.
  LogStreamScope(const LogStreamScope&) = delete;
  LogStreamScope& operator=(const LogStreamScope&) = delete;

private:
  // Takes every character and keeps none.
  struct Nowhere : std::streambuf {
    // Returning end-of-file would signal failure and put the stream in an error state; not_eof
    // turns that value into another one.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    // Claims the full count, since a smaller one would count as a failed write.
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  };
  Nowhere nowhere_;
  std::streambuf* saved_;
};

int run(const Options& options) {
  std::vector<std::vector<std::string>> calls;
  // parse_options has ruled out a script together with a call. With neither, calls stays empty and
  // only the packages run.
  if (!options.script.empty())
    calls = read_script(options.script);
  else if (!options.call.empty())
    calls.push_back(options.call);
  // The parsed values are thrown away here and made again in run_call; the point is that a bad
  // argument in the last line stops the run before the first call.
  for (const auto& call : calls) // check every typed argument before anything runs
    for (std::size_t i = 1; i < call.size() && !is_host_action(call); ++i)
      fmhost::parse_argument(call[i]);
  std::vector<std::string> texts; // the sources to compile, read before anything runs
  for (const Preload& preload : options.preloads) {
    const std::string text = read_source(preload.path);
    // Keeps texts in step with preloads, so that texts[i] belongs to preloads[i]: an install gets
    // an empty entry. Its file is read all the same, so an unreadable one is reported before the
    // plug-in is loaded.
    texts.push_back(preload.kind == Preload::Kind::kCompile ? text : std::string());
  }

  // The order of these three objects matters. The log stream is set before the plug-in loads, and
  // destruction runs backwards: the host goes while the library it points into is still loaded,
  // and the log stream is restored last.
  const LogStreamScope log_stream(options.verbose);
  const fmhost::PluginLibrary plugin(options.plugin);
  fmhost::Simulator host(plugin);
  // Done before init, so the plug-in finds the chosen database from its first message on.
  if (!options.database.empty())
    host.open_sql_file(options.database);
  const std::int64_t answer = host.init();
  if (answer != kInitAccepted) {
    std::cerr << "zylhost: the plug-in refused init (answer " << answer << ")\n";
    return kExitCallFailed;
  }
  for (std::size_t i = 0; i < options.preloads.size(); ++i)
    if (!run_preload(host, options.preloads[i], texts[i], options.verbose)) {
      // The plug-in has accepted init, so it gets its shutdown even when a package fails; after a
      // refused init none is sent.
      host.shutdown();
      return kExitCallFailed;
    }
  bool all_ok = true;
  // run_call stands on the left of && so that it runs after a failure too; the other way round,
  // the first false would skip the remaining calls. The reference is not const because run_call
  // empties the arguments.
  for (auto& call : calls)
    all_ok = run_call(host, call, options.json) && all_ok;
  host.shutdown();
  return all_ok ? kExitOk : kExitCallFailed;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  try {
    options = parse_options(args);
  } catch (const UsageError& error) {
    // Only mistakes in the options bring the whole usage text; those found later, in run, print
    // just their message.
    std::cerr << "zylhost: " << error.what() << "\n\n" << kUsage;
    return kExitUsage;
  }
  if (options.help) {
    std::cout << kUsage;
    return kExitOk;
  }
  try {
    return run(options);
  } catch (const UsageError& error) {
    // This type and invalid_argument both derive from std::exception, so their handlers must stand
    // before the general one, or they would end with status 1.
    std::cerr << "zylhost: " << error.what() << "\n";
    return kExitUsage;
  } catch (const std::invalid_argument& error) {
    std::cerr << "zylhost: " << error.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "zylhost: " << error.what() << "\n";
    // Reached, for example, when the plug-in file cannot be loaded or the database cannot be
    // opened.
    return kExitCallFailed;
  }
}
