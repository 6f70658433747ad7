// Compiled-package format: body sections, envelope text and the section reader.
#include "packages/package_format.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "packages/base64.h"
#include "packages/portable_archive.h"

namespace {

const std::string kRuleLine(50, '=');

// Throws when `size` does not fit a header field of `limit` bytes.
void check_section_size(std::size_t size, std::int64_t limit, const char* section) {
  if (static_cast<std::int64_t>(size) <= limit) return;
  throw std::length_error(std::string("Package too large: the ") + section + " section has " +
                          std::to_string(size) + " bytes, the package header allows at most " +
                          std::to_string(limit));
}

constexpr std::int64_t kMaxThirtyTwoBitSection = 2147483647;

}  // namespace

std::string int32ToBytes(std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  std::string bytes(4, '\0');
  // The cast keeps the low 8 bits of each shift, so 258 gives the bytes 2, 1, 0, 0 on a host of
  // either byte order.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
  return bytes;
}

std::string int32ToBigEndianBytes(std::int32_t value) {
  std::string bytes = int32ToBytes(value);
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

std::string format_compile_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[80];
  std::size_t length = std::strftime(text, sizeof text, "%d-%m-%Y %H:%M:%S", &local);
  return std::string(text, length);
}

PackageBody build_package_body(const CompiledPackage& product) {
  file_header header;
  // The copy is bounded by kPackageNameMaxLength, so it cannot run past that many bytes of the
  // name field.
  std::memcpy(header.name, product.name.data(),
              std::min(product.name.size(), kPackageNameMaxLength));

  std::string code, functions, strings, numbers, globals, info, links, header_archive;
  // All sections are serialised before the header, because the header stores their sizes and yet
  // comes first in the body.
  serialize_save(product.binary, code);
  serialize_save(product.labels, functions);
  serialize_save(product.string_literals, strings);
  serialize_save(product.number_literals, numbers);
  serialize_save(product.globals, globals);
  serialize_save(product.info, info);
  serialize_save(product.extrefs, links);

  // These checks must precede the narrowing casts below: a function section of 40000 bytes would
  // otherwise be stored in its 16-bit field as -25536, and the reader would find no section there.
  check_section_size(code.size(), kMaxThirtyTwoBitSection, "code");
  check_section_size(functions.size(), kMaxSixteenBitSection, "function");
  check_section_size(strings.size(), kMaxThirtyTwoBitSection, "string");
  check_section_size(numbers.size(), kMaxThirtyTwoBitSection, "number");
  check_section_size(globals.size(), kMaxSixteenBitSection, "global");
  check_section_size(info.size(), kMaxThirtyTwoBitSection, "description");
  check_section_size(links.size(), kMaxThirtyTwoBitSection, "link");

  header.code_size = static_cast<std::int32_t>(code.size());
  header.labels_size = static_cast<std::int16_t>(functions.size());
  header.strings_size = static_cast<std::int32_t>(strings.size());
  header.numbers_size = static_cast<std::int32_t>(numbers.size());
  header.globals_size = static_cast<std::int16_t>(globals.size());
  header.info_size = static_cast<std::int32_t>(info.size());
  header.version = kPackageVersionWithLinks;
  // Serialised only once every size field is filled; the length of this archive becomes H, which
  // tells the reader where the code section starts.
  serialize_save(header, header_archive);

  PackageBody body;
  body.header_length = static_cast<std::int32_t>(header_archive.size());
  body.bytes.reserve(4 + header_archive.size() + code.size() + functions.size() + strings.size() +
                     numbers.size() + globals.size() + info.size() + 4 + links.size());
  // The byte order differs from that of the link-table length further down; header_length() and
  // read_link_table() each decode their own order, so a change here needs the same change there.
  body.bytes += int32ToBigEndianBytes(body.header_length);
  body.bytes += header_archive;
  body.bytes += code;
  body.bytes += functions;
  body.bytes += strings;
  body.bytes += numbers;
  body.bytes += globals;
  body.bytes += info;
  // The header filled above gets no size for the link table, so its length travels in the body
  // directly before it.
  body.bytes += int32ToBytes(static_cast<std::int32_t>(links.size()));
  body.bytes += links;
  return body;
}

std::string package_envelope(const std::string& name, std::int32_t header_length,
                             const std::string& info, const std::string& compiled_at) {
  std::string text;
  text += kPackageTitleLine;
  text += '\n';
  text += kRuleLine + '\n';
  text += "=== Package name: " + name + "      " + std::to_string(header_length) + "     Compiled:" +
          compiled_at + '\n';
  text += "=== Description: \n";
  text += info + '\n';
  text += kRuleLine + '\n';
  text += "=== Do not change anything below this line =======\n";
  // kStartLine carries its own LF, so the base64 block begins on a fresh line without another one
  // being added.
  text += kStartLine;
  return text;
}

std::string PackageText::full() const {
  std::string text;
  text.reserve(envelope.size() + base64.size() + kEndMarker.size() + 2);
  text += envelope;
  text += base64;
  text += '\n';
  text += kEndMarker;
  text += '\n';
  return text;
}

PackageText build_package_text(const CompiledPackage& product, std::time_t compiled_at) {
  PackageBody body = build_package_body(product);
  PackageText text;
  text.envelope = package_envelope(product.name, body.header_length, product.info,
                                   format_compile_time(compiled_at));
  // The bytes are encoded and counted before they are moved into text.body, since body.bytes no
  // longer holds them afterwards.
  text.base64 = base64_encode_unpadded(body.bytes, kBase64LineLength);
  text.body_size = body.bytes.size();
  text.body = std::move(body.bytes);
  return text;
}

EnvelopeContent extract_base64(std::string_view text) {
  EnvelopeContent content;
  std::size_t start = text.find(kStartLine);
  if (start == std::string_view::npos) {
    // Bare base64 without an envelope is accepted this way; text that is neither fails later, in
    // decoding.
    content.base64 = std::string(text);
    return content;
  }
  // Each START line in turn, with the first END marker after it; the first block that is
  // base64 and ends with a line end wins, else the first block (which then fails to decode).
  std::optional<std::string_view> first_block;
  // The search resumes one character after the current START, not after its END, so a real START
  // line is still found when a marker quoted in the description was paired with the real END
  // marker.
  for (; start != std::string_view::npos; start = text.find(kStartLine, start + 1)) {
    std::size_t first = start + kStartLine.size();
    std::size_t end = text.find(kEndMarker, first);
    if (end == std::string_view::npos) break;
    // The block ends before the character that precedes the END marker (the LF).
    std::size_t last = end > first ? end - 1 : first;
    std::string_view block = text.substr(first, last - first);
    if (!first_block) first_block = block;
    // The block drops the character before the END marker, so that character must be a line end:
    // with "QUJD=== END ===" the D would be lost, and such a block is passed over.
    bool ends_line = end == first || text[end - 1] == '\n';
    if (ends_line && is_base64_text(block)) {
      content.base64 = std::string(block);
      return content;
    }
  }
  // Without a first block the loop stopped at the very first START line, so no END marker follows
  // any of them.
  if (!first_block) {
    content.start_without_end = true;
    return content;
  }
  content.base64 = std::string(*first_block);
  return content;
}

// ---------------------------------------------------------------------------------------
// Reader

template <class T>
void PackageBodyReader::load_section(T& object, std::int64_t size) {
  auto body_size = static_cast<std::int64_t>(body_.size());
  std::int64_t available = 0;
  // With a body of 100 bytes, offset 90 and size 20, the archive gets the 10 bytes that exist; a
  // zero or negative size, or an offset at the end, gives it none.
  if (size > 0 && offset_ < body_size) available = std::min(size, body_size - offset_);
  const char* start = available > 0 ? body_.data() + offset_ : nullptr;
  serialize_load(object, start, static_cast<std::size_t>(available));
  // Advances by the declared size, not by what the archive consumed, so the next section starts
  // where the header says it does.
  offset_ += size;
}

std::int32_t PackageBodyReader::header_length() const {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    unsigned char byte = i < body_.size() ? static_cast<unsigned char>(body_[i]) : 0;
    // Missing bytes count as zero in their place: a body of just the bytes 1 and 2 gives
    // 0x01020000, not 0x0102.
    value = (value << 8) | byte;
  }
  return static_cast<std::int32_t>(value);
}

file_header PackageBodyReader::read_header() {
  file_header header;
  // Sets the offset outright, so the header can be read at any time; the other read methods
  // continue from where the previous one stopped and must follow in stored order.
  offset_ = 4;
  load_section(header, header_length());
  return header;
}

void PackageBodyReader::read_sections(const file_header& header, CompiledPackage& tables) {
  // Each section starts at the sum of the sizes before it, so these calls must keep the order in
  // which build_package_body appends the sections.
  load_section(tables.binary, header.code_size);
  load_section(tables.labels, header.labels_size);
  load_section(tables.string_literals, header.strings_size);
  load_section(tables.number_literals, header.numbers_size);
  load_section(tables.globals, header.globals_size);
  load_section(tables.info, header.info_size);
}

void PackageBodyReader::read_link_table(std::vector<linktable>& extrefs) {
  std::uint32_t length = 0;
  // Runs from the last byte to the first because the lowest byte is stored first: 44, 1, 0, 0
  // gives 1 * 256 + 44 = 300.
  for (int i = 3; i >= 0; --i) {
    std::int64_t position = offset_ + i;
    unsigned char byte = position >= 0 && position < static_cast<std::int64_t>(body_.size())
                             ? static_cast<unsigned char>(body_[static_cast<std::size_t>(position)])
                             : 0;
    length = (length << 8) | byte;
  }
  offset_ += 4;
  // A length with its top bit set turns negative in this cast, and load_section then hands over no
  // bytes.
  load_section(extrefs, static_cast<std::int32_t>(length));
}

std::string header_name(const file_header& header) {
  // The length is bounded by the field, so a name that fills it without a NUL does not read on
  // into the next header field.
  return std::string(header.name, strnlen(header.name, sizeof header.name));
}
