// FileMaker arguments of a run: host values converted by the declared parameter types
// (ZYL_run) and text arguments of ZYLU_ functions, pushed first argument first.
#include <cstdlib>
#include <ctime>
#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/diagnostics_channel.h"
#include "fmx/data.h"
#include "fmx/text.h"
#include "library/date_time.h"
#include "vm/handlers_data.h"
#include "vm/host_state.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

namespace {

// Takes the date part only; the time fields of `parts` are ignored. std::tm counts years from 1900
// and months from 0, so 2024-03-05 is passed on as year 124, month 2, day 5.
int64_t utc_midnight(const fmx::DateTime& parts) {
  std::tm fields{};
  fields.tm_year = parts.year - 1900;
  fields.tm_mon = parts.month - 1;
  fields.tm_mday = parts.day;
  return zyl::my_timegm(fields);
}

// The cast makes the hour product 64-bit. 13:45:10 gives 46800 + 2700 + 10 = 49510.
int64_t seconds_of_day(const fmx::DateTime& parts) {
  return static_cast<int64_t>(parts.hour) * 3600 + parts.minute * 60 + parts.second;
}

// The declared type picks the field to fill. For dates, times and containers the argument's native
// type then decides how: a matching native value is read directly, while other dates and times are
// parsed from their text. A type outside the switch throws.
vstack argument_cell(ZYL_Runtime& rt, const fmx::Data& argument, var_types type) {
  vstack cell(type);
  cell.json_holder.reset();  // arguments of xml and json parameters carry no value
  cell.xml_holder.reset();
  const fmx::DataType native = argument.native_type();
  switch (type) {
    case TYPE_INT: cell.ival = argument.get_as_number().as_long(); break;
    case TYPE_LONG: cell.lval = argument.get_as_number().as_long64(); break;
    case TYPE_STRING: cell.text = TextAsUTF8String2(argument.get_as_text()); break;
    case TYPE_BOOL: cell.ival = argument.get_as_boolean() ? 1 : 0; break;
    case TYPE_DOUBLE: cell.dval = argument.get_as_number().as_float(); break;
    case TYPE_DATE:
      // A timestamp given for a date parameter loses its time of day here.
      if (native == fmx::DataType::kDate || native == fmx::DataType::kTimeStamp)
        cell.lval = utc_midnight(argument.get_as_date_time());
      else
        cell.lval = zyl::to_time_t(TextAsUTF8String2(argument.get_as_text()), std_date_format);
      break;
    case TYPE_TIME:
      if (native == fmx::DataType::kTime || native == fmx::DataType::kTimeStamp)
        cell.lval = seconds_of_day(argument.get_as_date_time());
      else
        cell.lval = zyl::to_time_t(TextAsUTF8String2(argument.get_as_text()), "%H:%M:%S");
      break;
    case TYPE_TIMESTAMP:
      if (native == fmx::DataType::kTimeStamp || native == fmx::DataType::kDate) {
        const fmx::DateTime parts = argument.get_as_date_time();
        cell.lval = utc_midnight(parts);
        // A native date stays at midnight; only a timestamp adds its seconds, 49510 for 13:45:10.
        if (native == fmx::DataType::kTimeStamp) cell.lval += seconds_of_day(parts);
      } else {
        cell.lval = zyl::to_time_t(TextAsUTF8String2(argument.get_as_text()),
                                   std_date_format + " %H:%M:%S");
      }
      break;
    case TYPE_XML:
    case TYPE_JSON: break;
    case TYPE_CONTAINER:
      // The data lives in the run's container list and the cell keeps only its index, 0 for the
      // first record. An argument that is not binary gets -1, which Container_LoadFile takes as
      // the sign to create a record.
      if (native == fmx::DataType::kBinary) {
        FileMakerContainer record;
        record.data.reset(new fmx::BinaryData(argument.get_binary_data()));
        std::vector<FileMakerContainer>& containers = host_state(rt).containers;
        containers.push_back(std::move(record));
        cell.ival = static_cast<int32_t>(containers.size() - 1);
      } else {
        cell.ival = -1;
      }
      break;
    default: throw std::runtime_error("Unsupported parameter type.");
  }
  return cell;
}

}  // namespace

// Argument 0 is passed over, so argument k goes with types[k - 1]: of three arguments, 1 and 2 use
// types[0] and types[1]. Missing arguments raise no error here and are not pushed; a surplus one
// throws. Cells pushed before a failure stay on the stack.
void parseAndMatchParameters(ZYL_Runtime& rt, const fmx::DataVect& args, const std::vector<var_types>& types) {
  for (uint32_t k = 1; k < args.size(); ++k) {
    try {
      if (k - 1 >= types.size()) throw std::runtime_error("Unsupported parameter type.");
      const vstack cell = argument_cell(rt, args.at(k), types[k - 1]);
      // sp moves only after the write, so a write that throws leaves it on the last complete cell.
      SafeStackSet(rt.stack, rt.sp + 1, cell);
      ++rt.sp;
    } catch (const std::exception& error) {
      diagnostics_channel() << "Error processing parameter " << k << ": " << error.what() << std::endl;
      throw;
    }
  }
}

// The numeric conversions do not fail on bad text: without a leading number they give 0. An
// undefined type is read as an int.
void addParameterToStack(ZYL_Runtime& rt, var_types type, const std::string& text) {
  vstack cell;
  cell.type = type;
  switch (type) {
    case TYPE_UNDEFINED:
    case TYPE_INT: cell.ival = std::atoi(text.c_str()); break;
    case TYPE_LONG: cell.lval = std::atol(text.c_str()); break;
    case TYPE_STRING: cell.text = text; break;
    // The match is exact, so "true" or "yes" gives 0.
    case TYPE_BOOL: cell.ival = (text == "1" || text == "T" || text == "True") ? 1 : 0; break;
    case TYPE_DOUBLE: {
      std::string number = text;
      // atof is given a point as decimal sign, so with a comma setting the last comma is replaced:
      // "12,5" becomes "12.5".
      if (std_dec_point == ",") {
        const size_t comma = number.rfind(',');
        if (comma != std::string::npos) number[comma] = '.';
      }
      cell.dval = std::atof(number.c_str());
      break;
    }
    case TYPE_DATE: cell.lval = zyl::to_time_t(text, std_date_format); break;
    case TYPE_TIME: cell.lval = zyl::time_to_seconds(text, "%H:%M:%S"); break;
    case TYPE_TIMESTAMP: cell.lval = zyl::to_time_t(text, std_date_format + " %H:%M:%S"); break;
    // Text carries no container data: the cell must not point at another record.
    case TYPE_CONTAINER: cell.ival = -1; break;
    // Other types leave the value as constructed, but the cell is still pushed so that later
    // parameters keep their positions.
    default: break;
  }
  SafeStackSet(rt.stack, rt.sp + 1, cell);
  ++rt.sp;
}
