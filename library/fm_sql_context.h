// What an SQL statement needs of the running function: its name, its package's string
// pool (where the compiler leaves one "loc170@/function/name/slot/type" line per local
// variable), its local variables, date parsing and the console buffer.
//
// The virtual machine implements SqlRunContext over the running ZYL_Runtime; the SQL
// code (FileMaker queries and MySQL connections) only talks to this interface, so it can
// be tested without a virtual machine. A context is used only during the instruction
// that hands it over and is never kept afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zyl {

// The part of a value cell that placeholders read and INTO binding writes. `type` is a
// var_types tag; the payload sits in the field that belongs to the tag, as in the cell.
struct SqlValue {
  int type = 0;
  std::int32_t ival = 0;  // undefined, int, bool
  std::int64_t lval = 0;  // long, date, time, timestamp
  double dval = 0.0;      // double
  std::string text;       // string
};

class SqlRunContext {
 public:
  virtual ~SqlRunContext() = default;

  // Lower-case name of the running function.
  virtual std::string current_function_name() const = 0;
  // String pool of the running function's package.
  virtual const std::vector<std::string>& current_string_literals() const = 0;

  // The local variable in `slot` of the current call (frame base not yet added): its
  // tag and payload. Arrays, XML, JSON, references and containers need only the tag.
  virtual SqlValue local_value(int slot) const = 0;
  // Writes the payload of `value.type` into the local in `slot`; the variable's tag is
  // the same as value.type (INTO converts to the variable's own type first).
  virtual void store_local(int slot, const SqlValue& value) = 0;

  // Element type of the user array held by the local in `slot`.
  virtual int array_element_type(int slot) const = 0;
  // Destroys every cell of that array.
  virtual void clear_array(int slot) = 0;
  // Appends one cell (tag value.type, its payload) to that array.
  virtual void append_to_array(int slot, const SqlValue& value) = 0;

  // The date-and-time reading of the date functions: the seconds value of `text` read
  // as a date (type 6), time (7) or timestamp (8).
  virtual std::int64_t datetime_from_text(const std::string& text, int type) const = 0;

  // Appends text to the console buffer that FileMaker reads.
  virtual void write_console(std::string_view text) = 0;
};

}  // namespace zyl
