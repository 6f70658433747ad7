// Parameter and result helpers.
#include "plugin_base/host_helpers.h"

#include "core/consolle.h"
#include "fmx/extern_call.h"
#include "core/be_plugin_exception.h"
#include "plugin_base/plugin_state.h"

#include <utf8cpp/utf8.h>

#include <cstring>
#include <exception>
#include <new>

namespace {

// The script control the plug-in starts scripts with.
constexpr std::uint8_t kScriptControl = 3;

std::string evaluate_as_text(const fmx::ExprEnv& env, const char* expression) {
  fmx::Text calculation;
  calculation.assign(expression, fmx::Encoding::kUTF8);
  fmx::Data answer;
  env.Evaluate(calculation, answer);
  return TextAsUTF8String(answer.get_as_text());
}

} // namespace

std::int16_t NoError() {
  g_last_error = zylerr::kNone;
  return zylerr::kNone;
}

std::int16_t MapError(std::int16_t code, bool force) {
  if (!force && g_last_error != zylerr::kNone)
    return g_last_error == zylerr::kReportedAsNone ? zylerr::kNone : g_last_error;
  g_last_error = code;
  return code;
}

void SetResult(const fmx::Text& text, fmx::Data& result) {
  result.set_as_text(text, fmx::Locale(fmx::Locale::kCurrent), fmx::DataType::kText);
}

void SetResult(double number, fmx::Data& result) {
  fmx::FixPt value(0.0, fmx::FixPt::kDefaultPrecision);
  value.assign_double(number);
  result.set_as_number(value, fmx::DataType::kNumber);
}

void SetResult(const std::string& utf8, fmx::Data& result) {
  fmx::Text text;
  text.assign_with_length(utf8.data(), utf8.size(), fmx::Encoding::kUTF8);
  SetResult(text, result);
}

void SetResult(std::string&& owned_utf8, fmx::Data& result) {
  const std::string owned = std::move(owned_utf8);
  if (!utf8::is_valid(owned.begin(), owned.end()))
    throw BEPlugin_Exception(zylerr::kInvalidUTF8);
  SetResult(owned, result);
}

void SetResult(const std::vector<char>& bytes, fmx::Data& result) {
  if (!utf8::is_valid(bytes.begin(), bytes.end()))
    throw BEPlugin_Exception(zylerr::kInvalidUTF8);
  fmx::Text text;
  text.assign_with_length(bytes.data(), bytes.size(), fmx::Encoding::kUTF8);
  SetResult(text, result);
}

long ParameterAsLong(const fmx::DataVect& args, unsigned index, unsigned long fallback) {
  try {
    return args.at(index).get_as_number().as_long();
  } catch (const std::exception&) {
    return static_cast<long>(fallback);
  }
}

std::string ParameterAsUTF8String(const fmx::DataVect& args, unsigned index, const std::string& fallback) {
  std::string value = fallback;
  try {
    fmx::Text copy;
    copy.set_text(args.at(index).get_as_text());
    value = TextAsUTF8String(copy);
  } catch (const std::exception&) {
    // An unreadable argument reads as the fallback.
  }
  return value;
}

std::string TextAsUTF8String(const fmx::Text& text) {
  std::vector<char> buffer;
  std::size_t length = 0;
  try {
    const std::uint32_t size = text.size();
    buffer.resize(3 * static_cast<std::size_t>(size));
    length = text.get_bytes(buffer.data(), buffer.size(), 0, size, fmx::Encoding::kUTF8);
  } catch (const std::exception&) {
    // A failed read yields what was read so far.
  }
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
}

std::int16_t ExecuteScript(const fmx::Text& script_name, const fmx::Text& file_name, const fmx::Data& parameter,
                           const fmx::ExprEnv&) {
  try {
    fmx::Text file;
    if (file_name.size() > 0)
      file.set_text(file_name);
    const fmx::errcode code = gFMX_ExternCallPtr
                                  ? fmx::start_script(*gFMX_ExternCallPtr, file, script_name, kScriptControl, parameter)
                                  : fmx::errcode{zylerr::kUnexpected};
    consolle << "\nAfterStartScript:" << code << "\n" << std::flush;
    return code;
  } catch (const std::bad_alloc&) {
    return zylerr::kOutOfMemory;
  } catch (const std::exception&) {
    return zylerr::kUnexpected;
  }
}

int ExecuteFileSQLAsText(const fmx::ExprEnv& env, const std::string& statement, const std::string& file_name,
                         std::vector<std::vector<std::string>>& rows) {
  rows.clear();
  fmx::Text statement_text;
  statement_text.assign_with_length(statement.data(), statement.size(), fmx::Encoding::kUTF8);
  fmx::Text file_text;
  file_text.assign_with_length(file_name.data(), file_name.size(), fmx::Encoding::kUTF8);
  const fmx::DataVect no_parameters;
  fmx::RowVect result;
  const int code = env.ExecuteFileSQL(statement_text, file_text, no_parameters, result);
  for (std::uint32_t r = 0; r < result.size(); ++r) {
    const fmx::DataVect& row = result.at(r);
    std::vector<std::string>& fields = rows.emplace_back();
    for (std::uint32_t f = 0; f < row.size(); ++f)
      fields.push_back(TextAsUTF8String(row.at(f).get_as_text()));
  }
  return code;
}

void ZYL_Log(const std::string& text) { consolle << text << "\n" << std::flush; }

std::string GetFileMakerTemporaryDirectoryFULL(const fmx::ExprEnv& env) {
  return evaluate_as_text(env, "Get ( TemporaryPath )");
}

std::string GetFileMakerDesktopDirectoryFULL(const fmx::ExprEnv& env) {
  return evaluate_as_text(env, "Get ( DesktopPath )");
}
