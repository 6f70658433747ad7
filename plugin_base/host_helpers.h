// Parameter and result helpers: how every plug-in function reads its arguments, sets its
// result and reports its error code, plus the few host requests the functions share
// (starting a script, the host's temporary and desktop folders).
//
// Error codes: 0 none, 7 out of memory, -1 any other exception, 10100 a result that is
// not valid UTF-8, 8309 a stored code that MapError reports as 0, and any code carried by
// a BEPlugin_Exception. Host failures surface as std::bad_alloc (kind 1) or a plain
// std::exception (kind 2); each helper says whether it lets them escape.
#pragma once

#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "fmx/text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zylerr {
inline constexpr std::int16_t kNone = 0;
inline constexpr std::int16_t kOutOfMemory = 7;
inline constexpr std::int16_t kUnexpected = -1;
inline constexpr std::int16_t kInvalidUTF8 = 10100;
inline constexpr std::int16_t kReportedAsNone = 8309;
} // namespace zylerr

// Clears g_last_error; answers 0.
std::int16_t NoError();

// Unless force: a stored non-zero g_last_error wins (8309 answers 0) and stays stored.
// Otherwise stores `code` and answers it.
std::int16_t MapError(std::int16_t code, bool force = false);

// Sets the result to the text (locale of the current file, type text). Host failures
// escape.
void SetResult(const fmx::Text& text, fmx::Data& result);
// Sets the result to the number (16 digits of precision). Host failures escape.
void SetResult(double number, fmx::Data& result);
// Sets the result to UTF-8 text without checking it. Every byte counts, zero bytes
// included: the host is given the length, never a text that ends at a zero.
void SetResult(const std::string& utf8, fmx::Data& result);
// Checks that the whole string is valid UTF-8 (else BEPlugin_Exception 10100, result
// untouched), then as above.
void SetResult(std::string&& owned_utf8, fmx::Data& result);
// The bytes as the owned form takes a string: invalid UTF-8 gives 10100, and zero
// bytes stay in the text.
void SetResult(const std::vector<char>& bytes, fmx::Data& result);

// Argument `index` read as a number and converted to a 32-bit integer; `fallback` on
// any host failure, a missing argument included.
long ParameterAsLong(const fmx::DataVect& args, unsigned index, unsigned long fallback);

// Argument `index` read as UTF-8 text (an empty argument gives ""), zero bytes
// included; `fallback` on any host failure, a missing argument included. A text over
// the text limit throws the limit's std::length_error.
std::string ParameterAsUTF8String(const fmx::DataVect& args, unsigned index, const std::string& fallback = "");

// The whole text as UTF-8, zero bytes included, read from the host in pieces into a
// string of exactly its length (nothing larger is allocated, nothing is copied twice).
// A text whose UTF-8 form is longer than the text limit (core/text_limit.h) throws its
// std::length_error before anything is allocated for it; host failures escape.
std::string ReadTextAsUTF8(const fmx::Text& text);

// ReadTextAsUTF8, with any host failure giving the empty text (never a part of the
// text); the text limit's std::length_error escapes.
std::string TextAsUTF8String(const fmx::Text& text);

// Starts a script through the host's start-script entry with control 3, writes
// "\nAfterStartScript:" + code to the console, and answers the host's code; 7 for
// exhausted memory, -1 for any other failure.
std::int16_t ExecuteScript(const fmx::Text& script_name, const fmx::Text& file_name, const fmx::Data& parameter,
                           const fmx::ExprEnv& env);

// Runs an SQL statement against the file (empty name: the current file) through the
// host, without parameters, and reads every field of the result as UTF-8 text into
// `rows` (emptied first). Answers the host's code; host failures escape.
int ExecuteFileSQLAsText(const fmx::ExprEnv& env, const std::string& statement, const std::string& file_name,
                         std::vector<std::vector<std::string>>& rows);

// Writes the text and a line end to the console buffer and flushes it.
void ZYL_Log(const std::string& text);

// Get ( TemporaryPath ) and Get ( DesktopPath ) evaluated in `env`, as UTF-8. Host
// failures escape.
std::string GetFileMakerTemporaryDirectoryFULL(const fmx::ExprEnv& env);
std::string GetFileMakerDesktopDirectoryFULL(const fmx::ExprEnv& env);
