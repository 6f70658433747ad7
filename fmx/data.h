// Host values: fmx::FixPt (number), fmx::DateTime, fmx::BinaryData (container data),
// fmx::Data (one value of any of these kinds), fmx::DataVect (function arguments, the
// fields of a row) and fmx::RowVect (rows of an SQL result).
//
// Plain value types. Operations the host performs pass through host_call, so a test
// can make them fail (fmx/host_link.h). Reading an argument past the last one is a
// host failure of kind 2.
#pragma once

#include "fmx/host_call.h"
#include "fmx/text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fmx {

// A host number.
class FixPt {
 public:
  explicit FixPt(double value = 0.0, int precision = kDefaultPrecision) : value_(value), precision_(precision) {}
  void assign_double(double value) { value_ = value; }
  // Truncates toward zero and saturates at the 32-bit limits; NaN gives 0.
  std::int32_t as_long() const;
  // Truncates toward zero and saturates at the 64-bit limits; NaN gives 0.
  std::int64_t as_long64() const;
  double as_float() const { return value_; }
  int precision() const { return precision_; }
  static constexpr int kDefaultPrecision = 16;

 private:
  double value_;
  int precision_;
};

// A calendar date and clock time; the parts a value does not have stay 0.
struct DateTime {
  int year = 0;
  int month = 0; // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Container data: an ordered list of streams, each named by a four-character code
// ("FNAM" file name, "SIZE" picture size, "JPEG", "PNGf", "PDF ", "FILE", ...).
class BinaryData {
 public:
  int count() const;
  // Index of the stream with this code; -1 when absent.
  int index_of(const QuadChar& type) const;
  QuadChar type_at(int index) const;
  std::uint32_t size_at(int index) const;
  // Copies up to `length` bytes from `offset` of stream `index` into buffer.
  void get_data(int index, std::uint32_t offset, std::uint32_t length, void* buffer) const;
  // Adds a stream; a stream of the same code is replaced in its place.
  void add(const QuadChar& type, std::uint32_t size, const void* bytes);
  // The file name stream, as text.
  void add_fnam(const Text& name);
  bool get_fnam(Text& name) const;
  // The picture-size stream: width and height, 16 bits each.
  void add_size(std::int16_t width, std::int16_t height);
  bool get_size(std::int16_t& width, std::int16_t& height) const;

  friend bool operator==(const BinaryData&, const BinaryData&) = default;

 private:
  struct Stream {
    QuadChar type;
    std::string bytes;
    friend bool operator==(const Stream&, const Stream&) = default;
  };
  const Stream& stream(int index) const;
  std::vector<Stream> streams_;
};

// The kinds of value a Data holds. The numbers are the host's.
enum class DataType : std::uint8_t {
  kInvalid = 0,
  kText = 1,
  kNumber = 2,
  kDate = 3,
  kTime = 4,
  kTimeStamp = 5,
  kBinary = 6,
};

// One host value.
class Data {
 public:
  Data() = default;
  DataType native_type() const;
  bool empty() const { return type_ == DataType::kInvalid; }

  // The value as text; numbers and dates in the host's text forms (host_link.h).
  const Text& get_as_text() const;
  // The value as number: text gives its leading number (0 when none), dates their day
  // number (1 for 0001-01-01), times their seconds, timestamps seconds since 0001-01-01.
  FixPt get_as_number() const;
  // Date, time or timestamp parts; text in the host's forms is parsed.
  DateTime get_as_date_time() const;
  bool get_as_boolean() const;
  // The container data; fails (kind 2) for a value that is not a container.
  const BinaryData& get_binary_data() const;

  void set_as_text(const Text& text, const Locale& locale = Locale(), DataType type = DataType::kText);
  void set_as_number(const FixPt& number, DataType type = DataType::kNumber);
  // type is kDate, kTime or kTimeStamp.
  void set_as_date_time(const DateTime& value, DataType type);
  // forced: the host takes the data as it is (the only form the plug-in uses).
  void set_binary_data(const BinaryData& data, bool forced = true);
  void clear();

  // Values the host makes for its own answers (arguments, evaluation results, SQL
  // fields): not calls from the plug-in, so they never fail.
  static Data host_text(std::string_view utf8);
  static Data host_number(double value);
  static Data host_date_time(const DateTime& value, DataType type);
  static Data host_binary(const BinaryData& data);

 private:
  void store_date_time(const DateTime& value, DataType type);
  void render_text() const;
  DataType type_ = DataType::kInvalid;
  double number_ = 0.0;
  DateTime date_time_;
  BinaryData binary_;
  mutable Text text_;
  mutable bool text_ready_ = false;
};

// A vector of values: function arguments or the fields of one row.
class DataVect {
 public:
  std::uint32_t size() const { return static_cast<std::uint32_t>(items_.size()); }
  // Fails (kind 2) for an index past the last value.
  const Data& at(std::uint32_t index) const;
  const Text& at_as_text(std::uint32_t index) const { return at(index).get_as_text(); }
  FixPt at_as_number(std::uint32_t index) const { return at(index).get_as_number(); }
  void push_back(const Data& value);
  void clear() { items_.clear(); }

 private:
  std::vector<Data> items_;
};

// Rows of an SQL result.
class RowVect {
 public:
  std::uint32_t size() const { return static_cast<std::uint32_t>(rows_.size()); }
  bool empty() const { return rows_.empty(); }
  // Fails (kind 2) for an index past the last row.
  const DataVect& at(std::uint32_t row) const;
  void push_back(DataVect row) { rows_.push_back(std::move(row)); }
  void clear() { rows_.clear(); }

 private:
  std::vector<DataVect> rows_;
};


} // namespace fmx
