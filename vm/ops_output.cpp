// Console output, run-state reads, SETOPTION and the URL text conversions.
#include <chrono>
#include <ctime>
#include <string>

#include "core/consolle.h"
#include "core/text_limit.h"
#include "library/date_time.h"
#include "vm/host_state.h"
#include "vm/instruction_handlers.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

using H = InstructionHandlers;

namespace {

// Seconds since 1970 read as UTC in the dates' text form; empty when they cannot be.
std::string format_seconds(int64_t seconds, const std::string& format) {
  return zyl::utc_text(seconds, format).value_or(std::string());
}

}  // namespace

void H::op_PRINT(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  const vstack& cell = rt.top();
  switch (cell.type) {
    case TYPE_UNDEFINED:
    case TYPE_INT:
    case TYPE_BOOL:
      consolle << cell.ival;
      break;
    case TYPE_LONG:
      consolle << cell.lval;
      break;
    case TYPE_STRING:
      consolle << cell.text;
      break;
    case TYPE_DOUBLE:
      consolle << cell.dval;
      break;
    case TYPE_DATE:  // as D2A writes it, so that print(d) and print(string(d)) agree
      consolle << zyl::format_date(cell.lval, std_date_format);
      break;
    case TYPE_TIME:
      consolle << format_seconds(cell.lval, "%H:%M:%S");
      break;
    case TYPE_TIMESTAMP:
      consolle << format_seconds(cell.lval, std_date_format + " %H:%M:%S");
      break;
    default:
      break;
  }
  rt.pop(1);
}

void H::op_PRINT_DEBUGG(R& rt, int) {
  consolle << "\n[PC: " << rt.pc << ", SP: " << rt.sp << "]";
}

void H::op_USEC(R& rt, int) {
  const auto elapsed = std::chrono::steady_clock::now() - rt.loop.start;
  rt.push_long(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000);
}

void H::op_HTTPSTATUS(R& rt, int) { rt.push_int(host_state(rt).response_status); }
void H::op_HTTPHEADERS(R& rt, int) { rt.push_text(host_state(rt).response_headers); }

// SETOPTION n with the text on top: 0 and 1 set the run's options, 2 the process-wide
// locale name, and the run's collation is rebuilt with it; other n change nothing.
void ZYL_Runtime::SetOptionFunction(int n) {
  if (n < 0 || n > 2) return;
  __stackcheck(1, pc);
  std::string text = getstringfromstack(sp);
  if (n == 0) host_state(*this).option0 = std::move(text);
  if (n == 1) host_state(*this).option1 = std::move(text);
  if (n == 2) {
    currentLocale = std::move(text);
    text_locale.load(currentLocale);
  }
  pop(1);
}

void H::op_SETOPTION(R& rt, int) { rt.SetOptionFunction(rt.operand(1)); }

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~ with upper-case hex digits.
void H::op_URL_ENCODE(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string text = rt.getstringfromstack(rt.sp);
  const auto unreserved_byte = [](unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
  };
  uint64_t size = text.size();
  for (const char c : text)
    if (!unreserved_byte(static_cast<unsigned char>(c))) size += 2;
  zyl::check_text_size(size);
  std::string encoded;
  encoded.reserve(size);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved_byte(byte)) {
      encoded += c;
      continue;
    }
    encoded += '%';
    encoded += kHex[byte >> 4];
    encoded += kHex[byte & 15];
  }
  rt.set_result_text(1, std::move(encoded));
}

void H::op_URL_DECODE(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, url_decode(rt.getstringfromstack(rt.sp)));
}
