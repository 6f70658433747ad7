// What zylhost reads and writes.
#include "fmhost/command_line.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace fmhost {
namespace {

// Stream types of container files, by lower-case extension.
constexpr std::array<std::pair<std::string_view, fmx::QuadChar>, 12> kStreamTypes = {{
    {"jpg", {'J', 'P', 'E', 'G'}},
    {"jpeg", {'J', 'P', 'E', 'G'}},
    {"png", {'P', 'N', 'G', 'f'}},
    {"gif", {'G', 'I', 'F', 'f'}},
    {"eps", {'E', 'P', 'S', ' '}},
    {"meta", {'M', 'E', 'T', 'A'}},
    {"bmp", {'B', 'M', 'P', 'f'}},
    {"pdf", {'P', 'D', 'F', ' '}},
    {"tif", {'T', 'I', 'F', 'F'}},
    {"tiff", {'T', 'I', 'F', 'F'}},
    {"webp", {'W', 'E', 'B', 'P'}},
    {"svg", {'S', 'V', 'G', ' '}},
}};
// Used for a name without a dot and for an extension that kStreamTypes does not list.
constexpr fmx::QuadChar kFileStream{'F', 'I', 'L', 'E'};
// Holds the file's name rather than content, so the size totals and stream lists below leave it
// out.
constexpr fmx::QuadChar kNameStream{'F', 'N', 'A', 'M'};

// Looks up the text after the last dot in lower case: "photo.JPG" gives JPEG, while "a.tar.gz" is
// looked up as "gz" and falls back to FILE. A name ending in a dot has an empty extension and gets
// FILE too.
fmx::QuadChar stream_type_for(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos)
    return kFileStream;
  std::string extension(file_name.substr(dot + 1));
  // The cast to unsigned char matters because std::tolower is undefined for negative char values,
  // which bytes above 127 can be.
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [known, type] : kStreamTypes)
    if (known == extension)
      return type;
  return kFileStream;
}

// Declared ahead of its definition because parse_iso checks its result by writing it out again.
std::string iso_text(const fmx::DateTime& value, fmx::DataType type);

// Strict ISO forms: the text must read back exactly as the parsed value is written.
bool parse_iso(std::string_view text, const char* pattern, fmx::DataType type, fmx::DateTime& out) {
  // Zeroed first, since std::get_time fills just the fields its pattern names; after a date
  // pattern the time stays 0:00:00.
  std::tm parts{};
  std::istringstream in{std::string(text)};
  in >> std::get_time(&parts, pattern);
  if (in.fail())
    return false;
  // std::tm counts years from 1900 and months from 0, hence the two offsets: 124 and 2 become 2024
  // and 3.
  out = fmx::DateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
  // The comparison refuses what std::get_time lets through: "2024-3-1" would be written back as
  // "2024-03-01", and trailing characters after a good date are not written back at all.
  return iso_text(out, type) == text;
}

// The error names the whole argument, prefix included, while only the value after the prefix is
// parsed.
fmx::Data date_time_argument(std::string_view argument, std::string_view value, const char* pattern,
                             fmx::DataType type) {
  fmx::DateTime parsed;
  if (!parse_iso(value, pattern, type, parsed))
    throw std::invalid_argument("malformed argument: " + std::string(argument));
  return fmx::Data::host_date_time(parsed, type);
}

fmx::Data number_argument(std::string_view argument, std::string_view value) {
  // std::strtod needs a zero-terminated string, which a string_view does not promise.
  const std::string digits(value);
  char* end = nullptr;
  const double number = std::strtod(digits.c_str(), &end);
  // Empty text needs its own test, because there the end pointer equals the end of the text. The
  // second test refuses leftovers such as "3.5kg"; the last refuses "inf", "nan" and overflow such
  // as "1e999".
  if (digits.empty() || end != digits.c_str() + digits.size() || !std::isfinite(number))
    throw std::invalid_argument("malformed argument: " + std::string(argument));
  return fmx::Data::host_number(number);
}

// Pads to at least two digits and cuts nothing: 7 gives "07", 123 gives "123". The buffer has room
// for any int.
std::string two_digits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// Types other than date and time get both parts with a blank between, as in "2024-03-01 09:05:00".
// The year is not padded, which also decides which year texts parse_iso accepts.
std::string iso_text(const fmx::DateTime& value, fmx::DataType type) {
  const std::string date = std::to_string(value.year) + "-" + two_digits(value.month) + "-" + two_digits(value.day);
  const std::string time = two_digits(value.hour) + ":" + two_digits(value.minute) + ":" + two_digits(value.second);
  if (type == fmx::DataType::kDate)
    return date;
  if (type == fmx::DataType::kTime)
    return time;
  return date + " " + time;
}

// Sizes the buffer from the stream first, then has get_data fill it from offset 0, so the index
// must be that of an existing stream.
std::string stream_bytes(const fmx::BinaryData& binary, int index) {
  std::string bytes(binary.size_at(index), '\0');
  binary.get_data(index, 0, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  return bytes;
}

// A negative index means there is no name stream; the name is then empty.
std::string container_name(const fmx::BinaryData& binary) {
  const int index = binary.index_of(kNameStream);
  return index < 0 ? std::string() : stream_bytes(binary, index);
}

} // namespace

fmx::Data container_from_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::invalid_argument("cannot read file: " + path);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  fmx::BinaryData binary;
  binary.add(kNameStream, static_cast<std::uint32_t>(name.size()), name.data());
  binary.add(stream_type_for(name), static_cast<std::uint32_t>(bytes.size()), bytes.data());
  return fmx::Data::host_binary(binary);
}

// Splits at the first colon only, so "ts:2024-03-01 10:30:00" keeps the colons of its time in the
// value. "text:num:5" is the way to pass the literal text "num:5".
fmx::Data parse_argument(std::string_view argument) {
  const std::size_t colon = argument.find(':');
  if (colon == std::string_view::npos)
    return fmx::Data::host_text(argument);
  const std::string_view prefix = argument.substr(0, colon);
  const std::string_view value = argument.substr(colon + 1);
  if (prefix == "text")
    return fmx::Data::host_text(value);
  if (prefix == "num")
    return number_argument(argument, value);
  if (prefix == "date")
    return date_time_argument(argument, value, "%Y-%m-%d", fmx::DataType::kDate);
  if (prefix == "time")
    return date_time_argument(argument, value, "%H:%M:%S", fmx::DataType::kTime);
  if (prefix == "ts")
    return date_time_argument(argument, value, "%Y-%m-%d %H:%M:%S", fmx::DataType::kTimeStamp);
  if (prefix == "file")
    return container_from_file(std::string(value));
  // An unknown prefix is ordinary text, so the whole argument is passed on, colon included: "note:
  // call back" stays as it is.
  return fmx::Data::host_text(argument);
}

std::vector<std::string> script_line_fields(std::string_view line) {
  // Lines from a file with CRLF ends still carry the carriage return, which would otherwise end up
  // in the last field.
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  std::vector<std::string> fields;
  if (line.empty() || line.front() == '#')
    return fields;
  std::string field;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Only a real tab splits; one written as \t is added to the field further down. Adjacent tabs
    // give an empty field between them.
    if (c == '\t') {
      fields.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      field.clear();
      continue;
    }
    // A backslash that ends the line, or stands before a letter not in the table, is kept as an
    // ordinary character: \q stays \q.
    if (c == '\\' && i + 1 < line.size()) {
      static constexpr std::array<std::pair<char, char>, 5> kEscapes = {
          {{'t', '\t'}, {'n', '\n'}, {'r', '\r'}, {'0', '\0'}, {'\\', '\\'}}};
      const char next = line[i + 1];
      const auto* escape = std::find_if(kEscapes.begin(), kEscapes.end(), [&](const auto& e) { return e.first == next; });
      if (escape != kEscapes.end()) {
        field += escape->second;
        // Steps over the escaped character, so that the second backslash of a pair does not start
        // another escape.
        ++i;
        continue;
      }
    }
    field += c;
  }
  // The last field has no tab after it; a line ending in a tab therefore gives a final empty
  // field.
  fields.push_back(std::move(field));
  return fields;
}

std::string result_type_name(const fmx::Data& result) {
  switch (result.native_type()) {
  case fmx::DataType::kText:
    return "text";
  case fmx::DataType::kNumber:
    return "number";
  case fmx::DataType::kDate:
    return "date";
  case fmx::DataType::kTime:
    return "time";
  case fmx::DataType::kTimeStamp:
    return "timestamp";
  case fmx::DataType::kBinary:
    return "container";
  case fmx::DataType::kInvalid:
    break;
  }
  return "empty";
}

std::string result_text(const fmx::Data& result) {
  switch (result.native_type()) {
  case fmx::DataType::kDate:
  case fmx::DataType::kTime:
  case fmx::DataType::kTimeStamp:
    return iso_text(result.get_as_date_time(), result.native_type());
  case fmx::DataType::kBinary: {
    const fmx::BinaryData& binary = result.get_binary_data();
    // Counts content only; the name stream is shown as the name instead.
    std::uint64_t total = 0;
    for (int i = 0; i < binary.count(); ++i)
      if (binary.type_at(i) != kNameStream)
        total += binary.size_at(i);
    return "[container " + container_name(binary) + ", " + std::to_string(total) + " bytes]";
  }
  default:
    return result.get_as_text().utf8();
  }
}

// Walks the console line by line and copies from a message's first line through its position line.
// Without a position line, copying goes on to the next one found or to the end of the text.
std::string compiler_messages(std::string_view console) {
  std::string messages;
  std::size_t at = 0;
  bool inside = false; // between a message's first line and its position line
  while (at < console.size()) {
    // The last line may lack a line break; find then gives npos and the minimum turns that into
    // the end of the text.
    const std::size_t end = std::min(console.find('\n', at), console.size());
    const std::string_view line = console.substr(at, end - at);
    if (!inside && (line.starts_with("FATAL ERROR: ") || line.starts_with("WARNING: ")))
      inside = true;
    if (inside) {
      messages.append(line).push_back('\n');
      // Tested after the append, so the position line itself is part of the output.
      inside = !line.starts_with(">At Line number ");
    }
    at = end + 1;
  }
  return messages;
}

std::string result_json(std::string_view function, int code, const fmx::Data& result) {
  nlohmann::ordered_json line;
  line["function"] = function;
  line["code"] = code;
  line["type"] = result_type_name(result);
  switch (result.native_type()) {
  case fmx::DataType::kNumber: {
    const double number = result.get_as_number().as_float();
    // Whole numbers are written as JSON integers, 3 rather than 3.0. The limit lies just below
    // 2^53, up to which a double holds each integer exactly, and keeps the cast within
    // std::int64_t.
    if (number == std::trunc(number) && std::fabs(number) < 9e15)
      line["result"] = static_cast<std::int64_t>(number);
    else
      line["result"] = number;
    break;
  }
  case fmx::DataType::kBinary: {
    const fmx::BinaryData& binary = result.get_binary_data();
    // Made an object explicitly, so a container with no content streams prints {} and not null.
    nlohmann::ordered_json streams = nlohmann::ordered_json::object();
    for (int i = 0; i < binary.count(); ++i)
      if (binary.type_at(i) != kNameStream)
        streams[binary.type_at(i).text()] = binary.size_at(i);
    line["result"] = {{"file", container_name(binary)}, {"streams", streams}};
    break;
  }
  default:
    line["result"] = result_text(result);
  }
  // The indent of -1 keeps the output on one line. With the replace handler, bytes that are not
  // valid UTF-8 become replacement characters; the default handler would throw.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace fmhost
