// FileMaker evaluation (EVAL), locale detection and the text replacement helper.
#include <ctime>
#include <stdexcept>
#include <string>

#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "fmx/text.h"
#include "library/text_functions.h"
#include "vm/handlers_data.h"
#include "vm/host_state.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

using D = DataHandlers;

// Runs FileMaker calculations for the machine and learns the host's number and date formats from
// them. evalFM is the shared path to the engine: locale detection calls it directly, while EVAL
// goes through evaluate_checked, which turns the result "?" into an exception. EVAL either
// evaluates an expression or stores a stack value in a FileMaker variable through a Let
// calculation. Numbers in that Let are written with std_dec_point, so auto_detect_locale has to
// run first under a comma locale.
std::string evalFM(const fmx::ExprEnv& env, const std::string& expression) {
  fmx::Text text;
  text.assign_with_length(expression.data(), expression.size());
  fmx::Data result;
  env.Evaluate(text, result);
  return TextAsUTF8String2(result.get_as_text());
}

void auto_detect_locale(const fmx::ExprEnv& env) {
  // 3/2 gives "1.5" or "1,5", so the character at position 1 is the decimal point; a one-character
  // result such as "?" makes at() throw.
  const std::string half = evalFM(env, "3/2");
  std_dec_point = std::string(1, half.at(1));
  std::string date = evalFM(env, "date ( 12; 11; 2019 )");
  // Day, month and year are distinct numbers, so each is found in any field order: "12/11/2019"
  // becomes "%m/%d/%Y". "2019" goes before "19", which is then left to match a two-digit year.
  date = zyl::strsub(date, "11", "%d");
  date = zyl::strsub(date, "12", "%m");
  date = zyl::strsub(date, "2019", "%Y");
  date = zyl::strsub(date, "19", "%y");
  std_date_format = date;
  locale_initialized = true;
  appVersion = evalFM(env, "Get ( ApplicationVersion )");
  isServer = appVersion.compare(0, 6, "Server") == 0 && appVersion.size() >= 6;
}

namespace {

// Evaluates and refuses FileMaker's error result "?".
std::string evaluate_checked(const fmx::ExprEnv& env, const std::string& expression) {
  log_debug_line("Eval:" + expression);
  std::string result = evalFM(env, expression);
  if (result == "?")
    throw std::invalid_argument("Eval returned error(?) for the expression: " + expression);
  return result;
}

// A FileMaker variable name "$name" or "$$name": letters, digits, "_", "." and
// non-ASCII characters after the dollar signs, so that no calculation text can ride
// along with the name.
bool valid_variable_name(const std::string& name) {
  size_t start = 0;
  while (start < name.size() && start < 2 && name[start] == '$') ++start;
  // "$" alone fails here; "$$$a" fails in the loop, at its third sign.
  if (start == 0 || start == name.size()) return false;
  for (size_t i = start; i < name.size(); ++i) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the test.
    const auto c = static_cast<unsigned char>(name[i]);
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '_' || c == '.' || c >= 0x80;
    if (!ok) return false;
  }
  return true;
}

// A text as a FileMaker text literal: backslashes and quotes escaped.
std::string text_literal(const std::string& text) {
  std::string literal = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') literal += '\\';
    literal += c;
  }
  return literal + "\"";
}

std::tm utc_parts(int64_t seconds) {
  const auto value = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&value, &parts);
  return parts;
}

// tm counts months from 0 and years from 1900, so 0 seconds gives "Date(1;1;1970)".
std::string date_call(const std::tm& t) {
  return "Date(" + std::to_string(t.tm_mon + 1) + ";" + std::to_string(t.tm_mday) + ";" +
         std::to_string(t.tm_year + 1900) + ")";
}

std::string time_call(const std::tm& t) {
  return "Time(" + std::to_string(t.tm_hour) + ";" + std::to_string(t.tm_min) + ";" +
         std::to_string(t.tm_sec) + ")";
}

}  // namespace

// n counts the values below the top one: with 0 the expression on top is replaced by its result,
// with 1 the name on top and the value under it are both removed and nothing is left.
void EvaluateFileMaker(ZYL_Runtime& rt, const fmx::ExprEnv& env, int n) {
  if (n == 0) {
    rt.__stackcheck(1, rt.pc);
    const std::string expression = rt.getstringfromstack(rt.sp);
    rt.set_result_text(1, evaluate_checked(env, expression));
    return;
  }
  if (n != 1) throw std::invalid_argument("Eval with wrong number of pars:  " + std::to_string(n));
  rt.__stackcheck(2, rt.pc);
  const std::string name = rt.getstringfromstack(rt.sp);
  if (!valid_variable_name(name))
    throw std::invalid_argument("EVAL: not a FileMaker variable name: " + name);
  const vstack& value = rt.stack[static_cast<size_t>(rt.sp - 1)];
  std::string expression;
  switch (value.type) {
    case TYPE_INT:
    case TYPE_LONG:
    case TYPE_BOOL:
    case TYPE_DOUBLE: {
      // to_string writes six decimals, so 1.5 under a comma locale becomes "1,500000".
      std::string number = std::to_string(rt.getfloatfromstack(rt.sp - 1));
      if (std_dec_point == ",") number = zyl::strsub(number, ".", ",");
      expression = "Let(" + name + "=" + number + ";1)";
      break;
    }
    case TYPE_STRING:
      expression = "Let(" + name + "=" + text_literal(value.text) + ";1)";
      break;
    case TYPE_DATE:
      expression = "Let(" + name + "=" + date_call(utc_parts(value.lval)) + ";1)";
      break;
    case TYPE_TIME:
      expression = "Let(" + name + "=" + time_call(utc_parts(value.lval)) + ";1)";
      break;
    case TYPE_TIMESTAMP: {
      const std::tm parts = utc_parts(value.lval);
      expression = "Let(" + name + "=Timestamp ( " + date_call(parts) + ";" + time_call(parts) + ");1)";
      break;
    }
    default: throw std::invalid_argument("EVAL:Datatype not implemented yet:  ");
  }
  // The Let itself returns 1, so storing the text "?" is not mistaken for an evaluation error.
  evaluate_checked(env, expression);
  rt.pop(2);
}

// EVAL: see EvaluateFileMaker.
void D::op_EVAL(R& rt, int operand_count) {
  if (rt.loop.env == nullptr) throw std::runtime_error("EVAL needs FileMaker");
  EvaluateFileMaker(rt, *rt.loop.env, operand_count);
}
