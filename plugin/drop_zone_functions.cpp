// The drop-zone functions of the plug-in, the zone of the process, the script of a drop.
#include "plugin/drop_zone_functions.h"

#include "core/zero_bytes.h"
#include "plugin_base/host_helpers.h"
#include "plugin_base/plugin_function.h"

#include <sstream>
#include <stdexcept>

namespace {

const PluginFunctionTraits kDefineTraits{"ZYL_DefineDragAndDrop"};
const PluginFunctionTraits kUpdateTraits{"ZYL_UpdateDragAndDrop"};
const PluginFunctionTraits kRemoveTraits{"ZYL_RemoveDragAndDrop", false};

constexpr const char* kDefineMissingParameters = "ERROR: Define Drag and Drop, missing parameters";
constexpr const char* kRemoveMissingParameters = "ERROR: ZYL_RemoveDragAndDrop, missing parameters";
constexpr const char* kFileNameCalculation = "Get ( FileName )";
// The host's locale kind for the system's locale (fmx::Locale::kCurrent is the file's).
constexpr int kSystemLocale = 0;

std::string zone_trace() {
  std::ostringstream out;
  out << dz;
  return out.str();
}

// The result of "Get ( FileName )" in `env`, as UTF-8; the evaluation's code is not
// examined.
std::string current_file_name(const fmx::ExprEnv& env) {
  fmx::Text calculation;
  calculation.assign(kFileNameCalculation);
  fmx::Data answer;
  env.Evaluate(calculation, answer);
  return TextAsUTF8String(answer.get_as_text());
}

// The drop block of every zone: starts the zone's script with the dropped paths. A host
// failure cannot reach the window system; it is written to the console instead.
void start_script_for_drop(const std::vector<std::string>& paths) {
  try {
    ZYL_PerformScript_WithPaths(dz.script_name, paths, gCurrentEnv);
  } catch (const std::exception& error) {
    ZYL_Log(std::string("ZYL_PerformScript_WithPaths failed: ") + error.what());
  }
}

} // namespace

fmx::errcode ZYL_DefineDragAndDrop(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                   fmx::Data& result) {
  return run_plugin_function(kDefineTraits, env, args, result, [&] {
    if (args.size() < 2) {
      SetResult(std::string(kDefineMissingParameters), result);
      return;
    }
    const std::string coordinates = ParameterAsUTF8String(args, 0);
    const std::string script_name = ParameterAsUTF8String(args, 1);
    const std::string options = args.size() == 3 ? ParameterAsUTF8String(args, 2) : std::string();
    // Handed on as C strings: a zero byte would name another script.
    zyl::check_no_zero_byte(coordinates, "Coordinates");
    zyl::check_no_zero_byte(script_name, "Script name");
    zyl::check_no_zero_byte(options, "Options");
    gCurrentEnv = env;
    ZYL_DefineDragAndDrop(coordinates.c_str(), script_name.c_str(), options.c_str()); // status not passed on
    dz.file_name = current_file_name(env);
    ZYL_Log("DD Startet:" + zone_trace());
  });
}

fmx::errcode ZYL_UpdateDragAndDrop(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                   fmx::Data& result) {
  return run_plugin_function(kUpdateTraits, env, args, result, [&] {
    if (args.size() == 0) {
      SetResult(std::string(kDefineMissingParameters), result);
      return;
    }
    // The overlay offers no move: the arguments are read and nothing changes.
    [[maybe_unused]] const long handle = ParameterAsLong(args, 0, 0);
    [[maybe_unused]] const std::string text = args.size() > 1 ? ParameterAsUTF8String(args, 1) : std::string();
  });
}

fmx::errcode ZYL_RemoveDragAndDrop(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                   fmx::Data& result) {
  return run_plugin_function(kRemoveTraits, env, args, result, [&] {
    if (args.size() == 0) {
      SetResult(std::string(kRemoveMissingParameters), result);
      return;
    }
    ZYL_RemoveDragAndDrop(static_cast<std::int32_t>(ParameterAsLong(args, 0, 0)));
  });
}

std::int32_t ZYL_DefineDragAndDrop(const char* coordinates, const char* script_name, const char* options) {
  const DropZoneHooks hooks{ZYL_Log, start_script_for_drop};
  return define_drop_overlay(dz, coordinates, script_name, options, hooks);
}

void ZYL_RemoveDragAndDrop(std::int32_t handle) { remove_drop_overlay(dz, handle); }

std::int16_t ZYL_PerformScript_WithPaths(const std::string& script_name, const std::vector<std::string>& paths,
                                         const fmx::ExprEnv& env) {
  std::string joined;
  for (std::size_t i = 0; i < paths.size(); ++i)
    joined += (i ? "\n" : "") + paths[i];
  return ZYL_PerformScript_UTF8(script_name, joined, env);
}

std::int16_t ZYL_PerformScript_UTF8(const std::string& script_name, const std::string& parameter,
                                    const fmx::ExprEnv& env) {
  ZYL_Log("ZYL_PerformScript_UTF8:\nScriptName: " + script_name + "\nFile: " + dz.file_name +
          "\nParameters:" + parameter);
  const std::unique_ptr<fmx::Text> name = ZYL::MakeText(script_name);
  const std::unique_ptr<fmx::Text> file = ZYL::MakeText(dz.file_name);
  const std::unique_ptr<fmx::Data> value = ZYL::MakeTextData(parameter);
  return ExecuteScript(*name, *file, *value, env);
}

namespace ZYL {

std::unique_ptr<fmx::Text> MakeText(const std::string& text) {
  auto host_text = std::make_unique<fmx::Text>();
  host_text->assign_with_length(text.data(), text.size(), fmx::Encoding::kNative);
  return host_text;
}

std::unique_ptr<fmx::Data> MakeTextData(const std::string& text) {
  fmx::Text host_text;
  host_text.assign_with_length(text.data(), text.size(), fmx::Encoding::kUTF8);
  auto data = std::make_unique<fmx::Data>();
  data->set_as_text(host_text, fmx::Locale(kSystemLocale));
  return data;
}

} // namespace ZYL
