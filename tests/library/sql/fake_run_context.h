// A SqlRunContext over plain test data: one running function with named local
// variables (slot = declaration order), user arrays, ISO date parsing and a console
// string. Its string pool carries the compiler's "loc170@/" lines for the function and
// for a second function, so lookups must match the running function's name.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "core/value_types.h"
#include "library/fm_sql_context.h"

namespace zyl::testing {

inline SqlValue int_value(int v) { return SqlValue{TYPE_INT, v, 0, 0.0, {}}; }
inline SqlValue bool_value(bool v) { return SqlValue{TYPE_BOOL, v ? 1 : 0, 0, 0.0, {}}; }
inline SqlValue long_value(long long v) { return SqlValue{TYPE_LONG, 0, v, 0.0, {}}; }
inline SqlValue double_value(double v) { return SqlValue{TYPE_DOUBLE, 0, 0, v, {}}; }
inline SqlValue text_value(std::string v) { return SqlValue{TYPE_STRING, 0, 0, 0.0, std::move(v)}; }
inline SqlValue typed_seconds(int type, long long v) { return SqlValue{type, 0, v, 0.0, {}}; }
inline SqlValue of_type(int type) { return SqlValue{type, 0, 0, 0.0, {}}; }

// Seconds of an ISO date, time or timestamp text read as UTC; 0 when it does not parse.
inline long long iso_seconds(const std::string& text, int type) {
  std::tm parts{};
  const char* format = type == TYPE_DATE ? "%Y-%m-%d" : type == TYPE_TIME ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S";
  if (type == TYPE_TIME) parts.tm_year = 70, parts.tm_mday = 1;
  if (!strptime(text.c_str(), format, &parts)) return 0;
  return static_cast<long long>(timegm(&parts));
}

class FakeRunContext : public SqlRunContext {
 public:
  explicit FakeRunContext(std::string function = "f") : function_(std::move(function)) {
    pool_.push_back("some literal");
    pool_.push_back("loc170@/other/x/0/3\n");
  }

  // Declares a local; arrays get `element_type` and start with `elements`.
  int declare(const std::string& name, SqlValue value, int element_type = 0,
              std::vector<SqlValue> elements = {}) {
    const int slot = static_cast<int>(locals_.size());
    pool_.push_back("loc170@/" + function_ + "/" + name + "/" + std::to_string(slot) + "/" +
                    std::to_string(value.type) + "\n");
    locals_.push_back(std::move(value));
    element_types_[slot] = element_type;
    arrays_[slot] = std::move(elements);
    return slot;
  }
  void add_pool_line(std::string line) { pool_.push_back(std::move(line)); }

  SqlValue& local(int slot) { return locals_.at(static_cast<std::size_t>(slot)); }
  std::vector<SqlValue>& array(int slot) { return arrays_[slot]; }
  const std::string& console() const { return console_; }

  std::string current_function_name() const override { return function_; }
  const std::vector<std::string>& current_string_literals() const override { return pool_; }
  SqlValue local_value(int slot) const override { return locals_.at(static_cast<std::size_t>(slot)); }
  void store_local(int slot, const SqlValue& value) override { local(slot) = value; }
  int array_element_type(int slot) const override { return element_types_.at(slot); }
  void clear_array(int slot) override { arrays_[slot].clear(); }
  void append_to_array(int slot, const SqlValue& value) override { arrays_[slot].push_back(value); }
  std::int64_t datetime_from_text(const std::string& text, int type) const override {
    return iso_seconds(text, type);
  }
  void write_console(std::string_view text) override { console_.append(text); }

 private:
  std::string function_;
  std::vector<std::string> pool_;
  std::vector<SqlValue> locals_;
  std::map<int, int> element_types_;
  std::map<int, std::vector<SqlValue>> arrays_;
  std::string console_;
};

}  // namespace zyl::testing
