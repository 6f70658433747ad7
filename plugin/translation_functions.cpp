// The translation plug-in functions: argument reading, container streams and the
// result texts around the shared translation service.
#include "plugin/translation_functions.h"

#include "core/zero_bytes.h"
#include "plugin_base/plugin_function.h"
#include "services/translations.h"

#include <array>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Locale detection is for the virtual machine's dates; these functions need none.
const PluginFunctionTraits kTranslateTraits{"ZYL_T", false};
const PluginFunctionTraits kTranslatePluralTraits{"ZYL_TN", false};
const PluginFunctionTraits kLoadTraits{"ZYL_Load_TranslationPO", false};
const PluginFunctionTraits kClearTraits{"ZYL_Clear_Translation", false};
const PluginFunctionTraits kUpdateTraits{"ZYL_UpdatePOT", false};

constexpr const char* kUpdateFailed = "ZYL_UpdatePOT: failed";

constexpr fmx::QuadChar kTextStream{'T', 'E', 'X', 'T'};
constexpr fmx::QuadChar kFileStream{'F', 'I', 'L', 'E'};
// Streams that describe a container rather than hold its content.
constexpr std::array<fmx::QuadChar, 2> kDescriptionStreams = {{{'F', 'N', 'A', 'M'}, {'S', 'I', 'Z', 'E'}}};

// Arguments `first` .. last as UTF-8 texts.
std::vector<std::string> texts_from(const fmx::DataVect& args, unsigned first) {
  std::vector<std::string> texts;
  for (unsigned i = first; i < args.size(); ++i) texts.push_back(ParameterAsUTF8String(args, i));
  return texts;
}

std::string translated(const std::string& msgid, const std::vector<std::string>& arguments) {
  return zyl::substitute(zyl::GetI18n().translateAndRecord(msgid), arguments, zyl::SubstitutionOrder::kAscending);
}

bool is_description(const fmx::QuadChar& type) {
  for (const fmx::QuadChar& description : kDescriptionStreams)
    if (description == type) return true;
  return false;
}

// The stream of the container that holds catalogue text: "TEXT", else "FILE", else the
// first stream that holds content; -1 when there is none.
int catalogue_stream(const fmx::BinaryData& data) {
  for (const fmx::QuadChar& type : {kTextStream, kFileStream})
    if (const int index = data.index_of(type); index >= 0) return index;
  for (int index = 0; index < data.count(); ++index)
    if (!is_description(data.type_at(index))) return index;
  return -1;
}

// Loads the container's catalogue stream; false, with the reason in `why`, when it has
// none or it cannot be loaded.
bool load_container(const fmx::BinaryData& data, std::string& why) {
  const int index = catalogue_stream(data);
  if (index < 0) {
    why = "the container holds no catalogue";
    return false;
  }
  std::string bytes(data.size_at(index), '\0');
  if (!bytes.empty()) data.get_data(index, 0, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  return zyl::GetI18n().loadText(zyl::withoutByteOrderMark(std::move(bytes)), &why);
}

bool can_open(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;  // never a cut path
  std::ifstream file(path, std::ios::binary);
  return static_cast<bool>(file);
}

// A readable file is loaded by its extension. Other text is catalogue text when it has
// a line break or is an MO image; a single line that names no readable file is taken
// for a mistyped path and fails, with the reason the file cannot be read, instead of
// loading nothing.
bool load_text_or_path(const std::string& text, std::string& why) {
  zyl::TranslationService& service = zyl::GetI18n();
  const bool catalogue_text = text.find_first_of("\r\n") != std::string::npos || zyl::looksLikeMoImage(text);
  if (!catalogue_text) zyl::check_no_zero_byte(text, "Path");
  if (can_open(text) || !catalogue_text) return service.loadFile(text, &why);
  return service.loadText(text, &why);
}

}  // namespace

fmx::errcode ZYL_T(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args, fmx::Data& result) {
  return run_plugin_function(kTranslateTraits, env, args, result, [&] {
    if (args.size() == 0) {
      SetResult(std::string("_( text {; arg\xE2\x80\xA6} ) requires at least 1 parameter"), result);
      return;
    }
    SetResult(translated(ParameterAsUTF8String(args, 0), texts_from(args, 1)), result);
  });
}

fmx::errcode ZYL_TN(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args, fmx::Data& result) {
  return run_plugin_function(kTranslatePluralTraits, env, args, result, [&] {
    if (args.size() < 3) {
      SetResult(std::string("_n( singular ; plural ; count {; arg\xE2\x80\xA6} ) requires at least 3 parameters"),
                result);
      return;
    }
    const long count = ParameterAsLong(args, 2, 0);
    const std::string text = zyl::GetI18n().translatePluralAndRecord(ParameterAsUTF8String(args, 0),
                                                                     ParameterAsUTF8String(args, 1), count);
    std::vector<std::string> arguments = texts_from(args, 3);
    if (arguments.empty()) arguments.push_back(std::to_string(count));
    SetResult(zyl::substitute(text, arguments, zyl::SubstitutionOrder::kAscending), result);
  });
}

fmx::errcode ZYL_Load_TranslationPO(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                    fmx::Data& result) {
  return run_plugin_function(kLoadTraits, env, args, result, [&] {
    if (args.size() == 0) {
      SetResult(std::string("ZYL_Load_TranslationPO( pathOrContainer {; options\xE2\x80\xA6} ) requires a parameter"),
                result);
      return;
    }
    bool loaded = false;
    std::string why;
    try {
      const fmx::Data& argument = args.at(0);
      loaded = argument.native_type() == fmx::DataType::kBinary ? load_container(argument.get_binary_data(), why)
                                                                : load_text_or_path(ParameterAsUTF8String(args, 0), why);
    } catch (const std::exception& error) {
      loaded = false;
      why = error.what();
    }
    SetResult(loaded ? std::string("OK") : zyl::load_failed_text(why), result);
  });
}

fmx::errcode ZYL_Clear_Translation(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                   fmx::Data& result) {
  return run_plugin_function(kClearTraits, env, args, result, [&] {
    zyl::GetI18n().clear();
    SetResult(std::string("OK"), result);
  });
}

// Merges the msgids recorded since the last clear or update into the POT file, which
// is written even when nothing was recorded. Msgids whose write failed stay recorded.
fmx::errcode ZYL_UpdatePOT(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args, fmx::Data& result) {
  return run_plugin_function(kUpdateTraits, env, args, result, [&] {
    if (args.size() == 0) {
      SetResult(std::string("ZYL_UpdatePOT( sourcePOT {; options\xE2\x80\xA6} ) requires a path"), result);
      return;
    }
    const std::string path = ParameterAsUTF8String(args, 0);
    zyl::TranslationService& service = zyl::GetI18n();
    // mergeIntoPot refuses a path holding a zero byte: the recorded msgids are put back.
    zyl::UntranslatedTexts recorded = service.takeUntranslated();
    bool written = false;
    try {
      written = zyl::mergeIntoPot(path, recorded);
    } catch (const std::exception&) {
      written = false;
    }
    if (!written) service.restoreUntranslated(std::move(recorded));
    SetResult(std::string(written ? "OK" : kUpdateFailed), result);
  });
}
