// Portable binary archive: integer, text and preamble encodings and the reader's checks.
#include "packages/portable_archive.h"

#include <algorithm>
#include <utility>

namespace eos {
namespace {

// Encodes values into a byte string and decodes them again with bounds checks. An integer is a
// size byte followed by that many bytes, lowest first; zero is the size byte alone, and a negative
// size byte marks a negative number. Texts, counts and the class preamble are built from these
// integers, so both directions must visit the same values in the same order. On input, bytes are
// taken through two checked primitives that advance one shared position, and damaged data ends in
// an exception.
const char* archive_message(archive_exception::exception_code code) {
  switch (code) {
    case archive_exception::no_exception: return "uninitialized exception";
    case archive_exception::unregistered_class: return "unregistered class";
    case archive_exception::invalid_signature: return "invalid signature";
    case archive_exception::unsupported_version: return "unsupported version";
    case archive_exception::pointer_conflict: return "pointer conflict";
    case archive_exception::incompatible_native_format: return "incompatible native format";
    case archive_exception::array_size_too_short: return "array size too short";
    case archive_exception::input_stream_error: return "input stream error";
    case archive_exception::invalid_class_name: return "class name too long";
    case archive_exception::unregistered_cast: return "unregistered void cast ";
    case archive_exception::unsupported_class_version: return "class version ";
    case archive_exception::multiple_code_instantiation:
      return "code instantiated in more than one module";
    case archive_exception::output_stream_error: return "output stream error";
    case archive_exception::other_exception: break;
  }
  return "unknown derived exception";
}

}  // namespace

archive_exception::archive_exception(exception_code c)
    : code(c), message_(archive_message(c)) {}

archive_exception::archive_exception(exception_code c, std::string message)
    : code(c), message_(std::move(message)) {}

portable_archive_exception::portable_archive_exception()
    : archive_exception(other_exception, "cannot read a negative number into an unsigned type") {}

portable_archive_exception::portable_archive_exception(signed char size)
    : archive_exception(other_exception, "requested integer size exceeds type size: " +
                                             std::to_string(static_cast<int>(size))) {}

// ---------------------------------------------------------------------------------------
// Output

portable_oarchive::portable_oarchive(std::string& out, unsigned flags) : out_(out) {
  // Without the header neither signature nor version is written, so the reader has to be opened
  // with the same flag.
  if (flags & no_header) return;
  out_.push_back(static_cast<char>(kArchiveSignature));
  save_unsigned(kLibraryVersion);
}

void portable_oarchive::save_signed(std::int64_t value) {
  if (value >= 0) {
    save_unsigned(static_cast<std::uint64_t>(value));
    return;
  }
  // Fewest low-order bytes after which every higher byte of the two's complement is FF.
  int size = 1;
  while (size < 8 && (value >> (8 * size)) != -1) ++size;
  // The sign lives in the size byte, so the top data byte needs no sign bit. For example, -300
  // (…FED4) needs two bytes and becomes FE D4 FE, while -256 needs one and becomes FF 00.
  out_.push_back(static_cast<char>(-size));
  auto bits = static_cast<std::uint64_t>(value);
  for (int i = 0; i < size; ++i) out_.push_back(static_cast<char>(bits >> (8 * i)));
}

void portable_oarchive::save_unsigned(std::uint64_t value) {
  if (value == 0) {
    out_.push_back('\0');
    return;
  }
  int size = 1;
  while (size < 8 && (value >> (8 * size)) != 0) ++size;
  // 300 (hexadecimal 12C) becomes 02 2C 01; 200 fits in one data byte although its top bit is set,
  // giving 01 C8.
  out_.push_back(static_cast<char>(size));
  for (int i = 0; i < size; ++i) out_.push_back(static_cast<char>(value >> (8 * i)));
}

void portable_oarchive::save_class_info(std::type_index type) {
  // A type is described only at its first appearance in an archive. The reader keeps the same kind
  // of list, so it expects the preamble at exactly the same places.
  if (std::find(described_types_.begin(), described_types_.end(), type) !=
      described_types_.end())
    return;
  described_types_.push_back(type);
  save_unsigned(0);  // tracking level
  save_unsigned(0);  // class version
}

void portable_oarchive::save_value(bool value) {
  if (!value) {
    out_.push_back('\0');
    return;
  }
  out_.push_back('\x01');
  // True takes two bytes, a size of 1 and a nonzero data byte; false is the single zero byte.
  out_.push_back('T');
}

void portable_oarchive::save_value(const std::string& value) {
  // The length prefix lets a text contain NUL bytes: `abc` becomes 01 03 61 62 63, and an empty
  // text is one zero byte.
  save_unsigned(value.size());
  out_.append(value);
}

// ---------------------------------------------------------------------------------------
// Input

portable_iarchive::portable_iarchive(const char* data, std::size_t size, unsigned flags)
    : data_(data), size_(data == nullptr ? 0 : size) {
  if (flags & no_header) {
    // With no stored version to read, a fixed one is assumed.
    library_version_ = kHeaderlessLibraryVersion;
    return;
  }
  if (read_byte() != kArchiveSignature)
    throw archive_exception(archive_exception::invalid_signature);
  auto version = static_cast<std::uint16_t>(load_unsigned(sizeof(std::uint16_t)));
  // Older versions are accepted; only a version above the one written here is refused.
  if (version > kLibraryVersion) throw archive_exception(archive_exception::unsupported_version);
  library_version_ = version;
}

unsigned char portable_iarchive::read_byte() {
  if (position_ >= size_) throw archive_exception(archive_exception::input_stream_error);
  return static_cast<unsigned char>(data_[position_++]);
}

const char* portable_iarchive::read_bytes(std::uint64_t count) {
  // Comparing with the remaining bytes, instead of adding `count` to the position, means a huge
  // count cannot wrap around and pass.
  if (count > bytes_left()) throw archive_exception(archive_exception::input_stream_error);
  const char* start = data_ + position_;
  position_ += static_cast<std::size_t>(count);
  return start;
}

std::uint64_t portable_iarchive::load_count() {
  std::uint64_t count = load_unsigned(sizeof(std::uint64_t));
  // Even the shortest encoded value takes one byte, so a count above the remaining bytes cannot be
  // genuine and is refused before a caller acts on it.
  if (count > bytes_left()) throw archive_exception(archive_exception::input_stream_error);
  return count;
}

std::int64_t portable_iarchive::load_signed(std::size_t width) {
  auto size = static_cast<signed char>(read_byte());
  if (size == 0) return 0;
  // The negation is done in int, so a size byte of -128 becomes 128 and fails the width check
  // below.
  int magnitude = size < 0 ? -size : size;
  if (static_cast<std::size_t>(magnitude) > width) throw portable_archive_exception(size);
  // Starting from all ones for a negative number supplies the FF bytes the writer left out; the
  // loop then replaces only the stored bytes. FE D4 FE thus gives …FED4, or -300.
  std::uint64_t bits = size < 0 ? ~std::uint64_t{0} : 0;
  const char* bytes = read_bytes(static_cast<std::uint64_t>(magnitude));
  for (int i = 0; i < magnitude; ++i) {
    bits &= ~(std::uint64_t{0xFF} << (8 * i));
    bits |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return static_cast<std::int64_t>(bits);
}

std::uint64_t portable_iarchive::load_unsigned(std::size_t width) {
  auto size = static_cast<signed char>(read_byte());
  if (size == 0) return 0;
  int magnitude = size < 0 ? -size : size;
  // Width is checked before sign, so an oversized negative number is reported as a size error.
  if (static_cast<std::size_t>(magnitude) > width) throw portable_archive_exception(size);
  if (size < 0) throw portable_archive_exception();
  const char* bytes = read_bytes(static_cast<std::uint64_t>(magnitude));
  std::uint64_t value = 0;
  for (int i = 0; i < magnitude; ++i)
    value |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return value;
}

void portable_iarchive::load_class_info(std::type_index type) {
  if (std::find(described_types_.begin(), described_types_.end(), type) !=
      described_types_.end())
    return;
  described_types_.push_back(type);
  // The values are discarded but must be read, or the next field would start inside the preamble.
  load_unsigned(sizeof(std::uint8_t));   // tracking level
  load_unsigned(sizeof(std::uint32_t));  // class version, not used
}

void portable_iarchive::load_value(bool& value) {
  auto first = static_cast<signed char>(read_byte());
  if (first == 0) {
    value = false;
    return;
  }
  // Only sizes 0 and 1 are valid for a bool; any other size byte means the data is out of step or
  // damaged.
  if (first != 1) throw portable_archive_exception(first);
  value = read_byte() != 0;
}

void portable_iarchive::load_value(std::string& value) {
  std::uint64_t length = load_unsigned(sizeof(std::uint64_t));
  // The length is checked here before anything is allocated, so an impossible length throws and
  // leaves `value` unchanged.
  const char* bytes = read_bytes(length);
  value.assign(bytes, static_cast<std::size_t>(length));
}

}  // namespace eos
