// Parameter and result helpers.
#include "plugin_base/host_helpers.h"

#include "core/consolle.h"
#include "fmx/extern_call.h"
#include "core/be_plugin_exception.h"
#include "core/text_limit.h"
#include "plugin_base/plugin_state.h"

#include <utf8cpp/utf8.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

namespace {

// The script control the plug-in starts scripts with.
constexpr std::uint8_t kScriptControl = 3;

// Units read from the host at a time when a text is read as UTF-8.
constexpr std::uint32_t kReadUnits = 16384;

// Carries texts, numbers and error codes between the plug-in and the host. Arguments and evaluated
// answers come in through TextAsUTF8String, which relies on ReadTextAsUTF8 for a size-checked
// conversion, and answers go out through the SetResult overloads. NoError and MapError share
// g_last_error, so NoError must run before a new operation if an older error is not to hide its
// outcome. Script and SQL calls use the same conversions and return a code to the caller.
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

// The first error stays until NoError or a forced call replaces it. After NoError, MapError(5)
// gives 5, a following unforced MapError(7) still gives 5, and a forced one gives 7. A stored
// kReportedAsNone is answered as kNone but still blocks later unforced codes.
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

// Takes named strings and does not check their UTF-8, unlike the overload for temporaries and
// moved strings.
void SetResult(const std::string& utf8, fmx::Data& result) {
  fmx::Text text;
  text.assign_with_length(utf8.data(), utf8.size(), fmx::Encoding::kUTF8);
  SetResult(text, result);
}

void SetResult(std::string&& owned_utf8, fmx::Data& result) {
  // The local is a const lvalue, so the last call picks the const reference overload; passing an
  // rvalue there would make this function call itself.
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

// A std::exception while fetching or converting the argument gives the fallback, so a caller
// cannot tell it from a real argument of that value.
long ParameterAsLong(const fmx::DataVect& args, unsigned index, unsigned long fallback) {
  try {
    return args.at(index).get_as_number().as_long();
  } catch (const std::exception&) {
    return static_cast<long>(fallback);
  }
}

// The fallback covers failures in fetching the argument or its text. A failure while the text is
// being converted is handled inside TextAsUTF8String and reads as an empty string instead.
std::string ParameterAsUTF8String(const fmx::DataVect& args, unsigned index, const std::string& fallback) {
  try {
    return TextAsUTF8String(args.at(index).get_as_text());
  } catch (const std::length_error&) {
    throw;  // a text over the limit is refused, not read as the fallback
  } catch (const std::exception&) {
    return fallback;  // an unreadable argument reads as the fallback
  }
}

std::string ReadTextAsUTF8(const fmx::Text& text) {
  const std::uint32_t units = text.size();
  // The exact length first, from the units in pieces: a pair of surrogates is one
  // four-byte character, a lone surrogate the three bytes of U+FFFD as the host writes it.
  std::vector<char16_t> piece(kReadUnits);
  // 64 bits are needed because a 32-bit unit count at three bytes each can pass 4 GB. The text
  // "aé€" counts 1 + 2 + 3 = 6 bytes.
  std::uint64_t length = 0;
  for (std::uint32_t position = 0; position < units;) {
    const std::uint32_t count = std::min(units - position, kReadUnits);
    text.get_unicode(piece.data(), position, count, piece.size());
    std::uint32_t i = 0;
    for (; i < count; ++i) {
      const char16_t unit = piece[i];
      if (unit < 0x80) {
        length += 1;
      } else if (unit < 0x800) {
        length += 2;
      } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && piece[i + 1] >= 0xDC00 && piece[i + 1] <= 0xDFFF) {
        length += 4;
        ++i;
      } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 == count && position + count < units) {
        // Leaves i one short of count, so the high surrogate is read again with its successor. If
        // unit 16383 of 20000 is one, the next piece starts at 16383. Such a piece is always full,
        // so the position still advances.
        break;  // the pair's second unit starts the next piece
      } else {
        length += 3;
      }
    }
    position += i;
  }
  // The limit is applied before the memory for the whole text is reserved.
  zyl::check_text_size(length);

  // Then the bytes, piece by piece, straight onto the end of the text.
  std::string utf8;
  utf8.reserve(static_cast<std::size_t>(length));
  // Three bytes per unit is the worst case, since a four-byte character uses two units.
  std::vector<char> bytes(3 * static_cast<std::size_t>(kReadUnits));
  for (std::uint32_t position = 0; position < units;) {
    std::uint32_t count = std::min(units - position, kReadUnits);
    if (position + count < units) {  // never end a piece between the two units of a pair
      char16_t last = 0;
      text.get_unicode(&last, position + count - 1, 1, 1);
      // More text follows here, so count is kReadUnits and stays above zero after the decrement.
      if (last >= 0xD800 && last <= 0xDBFF) --count;
    }
    utf8.append(bytes.data(), text.get_bytes(bytes.data(), bytes.size(), position, count, fmx::Encoding::kUTF8));
    position += count;
  }
  return utf8;
}

// Callers cannot tell a failed read from an empty text, but a text over the limit still reaches
// them as std::length_error.
std::string TextAsUTF8String(const fmx::Text& text) {
  try {
    return ReadTextAsUTF8(text);
  } catch (const std::length_error&) {
    throw;
  } catch (const std::exception&) {
    return {};  // a failed read gives no text, never a part of it
  }
}

std::int16_t ExecuteScript(const fmx::Text& script_name, const fmx::Text& file_name, const fmx::Data& parameter,
                           const fmx::ExprEnv&) {
  try {
    fmx::Text file;
    if (file_name.size() > 0)
      file.set_text(file_name);
    // Without the host's call table no script can be started, and the call answers kUnexpected.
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
  // Old rows go first, so a failed query cannot leave them behind. The rows in the result are
  // copied whatever the code says, so the caller must check it. A field over the text limit throws
  // out of this function with the rows partly filled.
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
    // The reference is valid until the next emplace_back, which may move the rows.
    std::vector<std::string>& fields = rows.emplace_back();
    for (std::uint32_t f = 0; f < row.size(); ++f)
      fields.push_back(TextAsUTF8String(row.at(f).get_as_text()));
  }
  return code;
}

// Writes to the console buffer, not to the debug-log connection.
void ZYL_Log(const std::string& text) { consolle << text << "\n" << std::flush; }

std::string GetFileMakerTemporaryDirectoryFULL(const fmx::ExprEnv& env) {
  return evaluate_as_text(env, "Get ( TemporaryPath )");
}

std::string GetFileMakerDesktopDirectoryFULL(const fmx::ExprEnv& env) {
  return evaluate_as_text(env, "Get ( DesktopPath )");
}
