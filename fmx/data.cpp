// Host values.
#include "fmx/data.h"

#include "fmx/host_link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <limits>
#include <sstream>

namespace fmx {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end. 1970-01-01 is handled as month 11 of 1969 and comes out as 0.
  y -= m <= 2;
  // Integer division truncates toward zero, so a negative year is shifted by 399 to round down
  // instead. Year -1 then lands in era -1, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0 and February month 11. The 153/5 formula gives the days before a month
  // in this order: April is month 1, and (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 is the distance from 0000-03-01 to
  // 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Day number of 0001-01-01 counted from 1970-01-01, minus one: the host counts that
// date as day 1.
constexpr std::int64_t kDayOneOffset = 719163;

// Casting a double that does not fit Int is undefined in C++, so the limits are compared as
// doubles before the cast is reached.
template <class Int> Int saturate(double value) {
  if (std::isnan(value))
    return 0;
  const double truncated = std::trunc(value);
  if (truncated <= static_cast<double>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  // The comparison must include equality: the 64-bit maximum rounds up to 2^63 as a double, and a
  // value of exactly 2^63 would otherwise reach the cast.
  if (truncated >= static_cast<double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  return static_cast<Int>(truncated);
}

std::string format_number(double value) {
  char buffer[64];
  // Whole values below 1e15 print all their digits; the rest, infinities and NaN included, print
  // with up to 15 significant digits. So 1200 gives 1200, while 1e15 gives 1e+15.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  else
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string text = buffer;
  const char point = text_formats().decimal_point;
  if (point != '.')
    std::replace(text.begin(), text.end(), '.', point);
  return text;
}

// tm counts years from 1900 and months from 0. Weekday and day of year stay 0, and a pure time
// value has month 0 and so tm_mon -1, which means that a time pattern should use clock fields
// only.
std::tm to_tm(const DateTime& value) {
  std::tm parts{};
  parts.tm_year = value.year - 1900;
  parts.tm_mon = value.month - 1;
  parts.tm_mday = value.day;
  parts.tm_hour = value.hour;
  parts.tm_min = value.minute;
  parts.tm_sec = value.second;
  return parts;
}

std::string format_date_time(const DateTime& value, const std::string& pattern) {
  const std::tm parts = to_tm(value);
  std::ostringstream out;
  out << std::put_time(&parts, pattern.c_str());
  return out.str();
}

bool parse_date_time(const std::string& text, const std::string& pattern, DateTime& out) {
  std::tm parts{};
  std::istringstream in(text);
  in >> std::get_time(&parts, pattern.c_str());
  // Reaching the end of the text sets only the end-of-file flag, which fail() does not report.
  // Text left over after the pattern is not checked, and out keeps its old value on failure.
  if (in.fail())
    return false;
  out = DateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
  return true;
}

// The leading number of a text, as the host reads numbers typed into text: blanks are
// skipped, the host's decimal point is accepted, anything after the number is ignored.
double leading_number(const std::string& text) {
  std::string copy = text;
  const char point = text_formats().decimal_point;
  if (point != '.')
    std::replace(copy.begin(), copy.end(), point, '.');
  // strtod does the skipping and stopping, and returns 0 when no number is found. With a decimal
  // comma, "12,5 kg" becomes "12.5 kg" and gives 12.5.
  return std::strtod(copy.c_str(), nullptr);
}

} // namespace

// For example, -2.7 gives -2 and 3e9 gives 2147483647.
std::int32_t FixPt::as_long() const { return saturate<std::int32_t>(value_); }
std::int64_t FixPt::as_long64() const { return saturate<std::int64_t>(value_); }

// ---- BinaryData ----

int BinaryData::count() const {
  host_call(HostCall::kBinaryData);
  return static_cast<int>(streams_.size());
}

// add() keeps at most one stream per code, so the first match is the only one.
int BinaryData::index_of(const QuadChar& type) const {
  host_call(HostCall::kBinaryData);
  for (std::size_t i = 0; i < streams_.size(); ++i)
    if (streams_[i].type == type)
      return static_cast<int>(i);
  return -1;
}

const BinaryData::Stream& BinaryData::stream(int index) const {
  host_call(HostCall::kBinaryData);
  // The sign is tested before the cast, which would turn a negative index into a huge one. The
  // access below relies on raise_if_failed throwing for this record.
  if (index < 0 || static_cast<std::size_t>(index) >= streams_.size())
    raise_if_failed(ErrorRecord{HostErrorKind::kOther});
  return streams_[static_cast<std::size_t>(index)];
}

QuadChar BinaryData::type_at(int index) const { return stream(index).type; }

std::uint32_t BinaryData::size_at(int index) const {
  return static_cast<std::uint32_t>(stream(index).bytes.size());
}

void BinaryData::get_data(int index, std::uint32_t offset, std::uint32_t length, void* buffer) const {
  const std::string& bytes = stream(index).bytes;
  // The offset must lie inside the stream before the subtraction below, which would wrap around
  // otherwise. From a 10-byte stream, offset 6 and length 8 copy 4 bytes. An invalid index has
  // already failed by now, even with a null buffer.
  if (!buffer || offset >= bytes.size())
    return;
  std::memcpy(buffer, bytes.data() + offset, std::min<std::size_t>(length, bytes.size() - offset));
}

void BinaryData::add(const QuadChar& type, std::uint32_t size, const void* bytes) {
  host_call(HostCall::kBinaryData);
  // Null bytes make an empty stream, whatever size says.
  std::string content(static_cast<const char*>(bytes), bytes ? size : 0);
  for (Stream& existing : streams_) {
    if (existing.type == type) {
      // Replacing in place leaves the indexes of all streams as they were.
      existing.bytes = std::move(content);
      return;
    }
  }
  streams_.push_back(Stream{type, std::move(content)});
}

void BinaryData::add_fnam(const Text& name) {
  const std::string bytes = name.utf8();
  add(QuadChar('F', 'N', 'A', 'M'), static_cast<std::uint32_t>(bytes.size()), bytes.data());
}

bool BinaryData::get_fnam(Text& name) const {
  const int index = index_of(QuadChar('F', 'N', 'A', 'M'));
  if (index < 0)
    return false;
  // The index comes from index_of(), so it is valid, and direct access avoids a second host call
  // through stream().
  const std::string& bytes = streams_[static_cast<std::size_t>(index)].bytes;
  name.assign_with_length(bytes.data(), bytes.size());
  return true;
}

void BinaryData::add_size(std::int16_t width, std::int16_t height) {
  // The high byte goes first on every machine: a width of 640 is 0x0280 and is stored as 02 80.
  const unsigned char bytes[4] = {
      static_cast<unsigned char>((width >> 8) & 0xFF), static_cast<unsigned char>(width & 0xFF),
      static_cast<unsigned char>((height >> 8) & 0xFF), static_cast<unsigned char>(height & 0xFF)};
  add(QuadChar('S', 'I', 'Z', 'E'), sizeof bytes, bytes);
}

bool BinaryData::get_size(std::int16_t& width, std::int16_t& height) const {
  const int index = index_of(QuadChar('S', 'I', 'Z', 'E'));
  if (index < 0)
    return false;
  const std::string& bytes = streams_[static_cast<std::size_t>(index)].bytes;
  // add() accepts a stream of any length under this code, so the length is checked before four
  // bytes are read. Both outputs stay untouched when the answer is false.
  if (bytes.size() != 4)
    return false;
  // char may be signed, so each byte passes through unsigned char; otherwise a low byte such as
  // 0x80 would sign-extend and overwrite the high byte.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  width = static_cast<std::int16_t>((byte(0) << 8) | byte(1));
  height = static_cast<std::int16_t>((byte(2) << 8) | byte(3));
  return true;
}

// ---- Data ----

DataType Data::native_type() const {
  host_call(HostCall::kDataRead);
  return type_;
}

// Fills the mutable text cache on the first read, with the formats in force at that moment. The
// setters call clear(), which drops the cached text.
void Data::render_text() const {
  const TextFormats& formats = text_formats();
  switch (type_) {
  case DataType::kInvalid:
  case DataType::kText:
    return;
  case DataType::kNumber:
    text_ = Text::host_made(format_number(number_));
    break;
  case DataType::kDate:
    text_ = Text::host_made(format_date_time(date_time_, formats.date));
    break;
  case DataType::kTime:
    text_ = Text::host_made(format_date_time(date_time_, formats.time));
    break;
  case DataType::kTimeStamp:
    text_ = Text::host_made(format_date_time(date_time_, formats.timestamp));
    break;
  case DataType::kBinary: {
    // A container's text is its file name. Without that stream the text stays empty but still
    // counts as ready.
    const int index = binary_.index_of(QuadChar('F', 'N', 'A', 'M'));
    if (index >= 0) {
      std::string name(binary_.size_at(index), '\0');
      binary_.get_data(index, 0, static_cast<std::uint32_t>(name.size()), name.data());
      text_ = Text::host_made(name);
    }
    break;
  }
  }
  // Set last, so if one of the container's host calls throws, the next read renders again.
  text_ready_ = true;
}

// The reference points into this object, so its content changes when the value is set or cleared.
const Text& Data::get_as_text() const {
  host_call(HostCall::kDataRead);
  if (!text_ready_ && type_ != DataType::kText)
    render_text();
  return text_;
}

FixPt Data::get_as_number() const {
  host_call(HostCall::kDataRead);
  switch (type_) {
  case DataType::kNumber:
    return FixPt(number_);
  case DataType::kText:
    return FixPt(leading_number(text_.utf8()));
  case DataType::kDate:
    // 0001-01-01 is -719162 days from 1970-01-01, and adding 719163 gives day 1.
    return FixPt(static_cast<double>(
        days_from_civil(date_time_.year, static_cast<unsigned>(date_time_.month), static_cast<unsigned>(date_time_.day)) +
        kDayOneOffset));
  case DataType::kTime:
    return FixPt(date_time_.hour * 3600.0 + date_time_.minute * 60.0 + date_time_.second);
  case DataType::kTimeStamp: {
    // A timestamp counts elapsed days, one less than the day number: 0001-01-01 00:00:00 gives 0
    // and 0001-01-02 00:00:00 gives 86400.
    const double days = static_cast<double>(days_from_civil(date_time_.year, static_cast<unsigned>(date_time_.month),
                                                            static_cast<unsigned>(date_time_.day)) +
                                            kDayOneOffset - 1);
    return FixPt(days * 86400.0 + date_time_.hour * 3600.0 + date_time_.minute * 60.0 + date_time_.second);
  }
  case DataType::kInvalid:
  case DataType::kBinary:
    break;
  }
  return FixPt(0.0);
}

DateTime Data::get_as_date_time() const {
  host_call(HostCall::kDataRead);
  switch (type_) {
  case DataType::kDate:
  case DataType::kTime:
  case DataType::kTimeStamp:
    return date_time_;
  case DataType::kText: {
    const TextFormats& formats = text_formats();
    const std::string text = text_.utf8();
    DateTime parsed;
    // The timestamp pattern is tried first because the parser ignores leftover text: a date
    // pattern could accept the start of a timestamp and lose its clock time.
    for (const std::string* pattern : {&formats.timestamp, &formats.date, &formats.time})
      if (parse_date_time(text, *pattern, parsed))
        return parsed;
    return DateTime{};
  }
  default:
    return DateTime{};
  }
}

// Text is judged by its leading number, so "0.5" is true and "yes" is false. Midnight as a time is
// false, and an empty value or a container is false too.
bool Data::get_as_boolean() const { return get_as_number().as_float() != 0.0; }

const BinaryData& Data::get_binary_data() const {
  host_call(HostCall::kDataRead);
  if (type_ != DataType::kBinary)
    raise_if_failed(ErrorRecord{HostErrorKind::kOther});
  return binary_;
}

void Data::set_as_text(const Text& text, const Locale&, DataType) {
  // The host call precedes clear() in each setter, so a call that throws leaves the old value
  // intact.
  host_call(HostCall::kDataWrite);
  clear();
  type_ = DataType::kText;
  text_ = text;
  text_ready_ = true;
}

void Data::set_as_number(const FixPt& number, DataType) {
  host_call(HostCall::kDataWrite);
  clear();
  type_ = DataType::kNumber;
  // Only the double is kept; the precision of the argument is not stored. The text is rendered
  // when it is first read.
  number_ = number.as_float();
}

void Data::set_as_date_time(const DateTime& value, DataType type) {
  host_call(HostCall::kDataWrite);
  store_date_time(value, type);
}

// Shared by set_as_date_time(), which makes a host call first, and host_date_time(), which must
// not. Parts foreign to the type are zeroed: 2024-05-06 10:20:30 stored as kTime keeps only
// 10:20:30.
void Data::store_date_time(const DateTime& value, DataType type) {
  clear();
  type_ = type;
  date_time_ = value;
  if (type == DataType::kDate)
    date_time_.hour = date_time_.minute = date_time_.second = 0;
  if (type == DataType::kTime)
    date_time_.year = date_time_.month = date_time_.day = 0;
}

void Data::set_binary_data(const BinaryData& data, bool) {
  host_call(HostCall::kDataWrite);
  clear();
  type_ = DataType::kBinary;
  binary_ = data;
}

// Resets the fields of every kind, so nothing of the former value remains beside the new one. It
// makes no host call itself.
void Data::clear() {
  type_ = DataType::kInvalid;
  number_ = 0.0;
  date_time_ = DateTime{};
  binary_ = BinaryData();
  text_ = Text();
  text_ready_ = false;
}

// ---- DataVect and RowVect ----

const Data& DataVect::at(std::uint32_t index) const {
  host_call(HostCall::kDataVectAt);
  // The index is unsigned, so one comparison covers the whole range; an empty vector fails for
  // index 0.
  if (index >= items_.size())
    raise_if_failed(ErrorRecord{HostErrorKind::kOther});
  return items_[index];
}

void DataVect::push_back(const Data& value) { items_.push_back(value); }

const DataVect& RowVect::at(std::uint32_t row) const {
  host_call(HostCall::kRowVectAt);
  if (row >= rows_.size())
    raise_if_failed(ErrorRecord{HostErrorKind::kOther});
  return rows_[row];
}

// Writes the members directly, because set_as_text() would count as a call from the plug-in and
// could fail.
Data Data::host_text(std::string_view utf8) {
  Data data;
  data.type_ = DataType::kText;
  data.text_ = Text::host_made(utf8);
  data.text_ready_ = true;
  return data;
}

Data Data::host_number(double value) {
  Data data;
  data.type_ = DataType::kNumber;
  data.number_ = value;
  return data;
}

Data Data::host_date_time(const DateTime& value, DataType type) {
  Data data;
  data.store_date_time(value, type);
  return data;
}

Data Data::host_binary(const BinaryData& binary) {
  Data data;
  data.type_ = DataType::kBinary;
  data.binary_ = binary;
  return data;
}

} // namespace fmx
