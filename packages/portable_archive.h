// Portable binary archive: the byte encoding of every section of a compiled package.
//
// An archive is a self-contained byte string: a preamble (7F, then the library version
// 19), then the saved objects. Integers of every width are stored in a compact
// sign-and-size form (a size byte +n or -n, then n little-endian bytes), so the bytes do
// not depend on the machine's byte order or on the width of `long`. Records (types with a
// `serialize` member) and sequences of non-arithmetic elements are "class-level": the
// first object of each such type in one archive is preceded by its class information
// (tracking level 0, class version 0, bytes 00 00).
//
// The archives are written directly here; the library version written is always 19,
// whatever Boost is installed. Records describe their fields once, in order:
//
//   template <class Archive> void serialize(Archive& ar, unsigned /*version*/) {
//     ar & field1 & field2;
//   }
//
// and the same member serves saving and loading. Readers throw `eos::archive_exception`
// (codes as Boost.Serialization numbers them) or `eos::portable_archive_exception`; they
// check every count and length against the bytes left, so a malformed archive is an
// exception, never a large allocation or a read past the end. Not thread-safe per object.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace eos {

// Archive library version written into every preamble and the newest one accepted.
inline constexpr std::uint16_t kLibraryVersion = 19;
// First byte of every archive that has a preamble.
inline constexpr unsigned char kArchiveSignature = 0x7F;
// Most elements a reader reserves room for before it has read them.
inline constexpr std::uint64_t kMaxReservedElements = 4096;
// Library version assumed by a reader constructed with `no_header`.
inline constexpr std::uint16_t kHeaderlessLibraryVersion = 3;

// Construction flags of both archives.
enum archive_flags : unsigned {
  no_header = 1,   // no preamble is written or read
  no_codecvt = 2,  // accepted for compatibility; the archives never convert code
};

// Format and stream errors; codes and texts as Boost.Serialization's archive_exception.
class archive_exception : public std::exception {
 public:
  enum exception_code {
    no_exception = 0,
    other_exception = 1,
    unregistered_class = 2,
    invalid_signature = 3,
    unsupported_version = 4,
    pointer_conflict = 5,
    incompatible_native_format = 6,
    array_size_too_short = 7,
    input_stream_error = 8,
    invalid_class_name = 9,
    unregistered_cast = 10,
    unsupported_class_version = 11,
    multiple_code_instantiation = 12,
    output_stream_error = 13,
  };

  explicit archive_exception(exception_code c);
  const char* what() const noexcept override { return message_.c_str(); }

  exception_code code;

 protected:
  archive_exception(exception_code c, std::string message);

 private:
  std::string message_;
};

// Errors of the compact integer encoding.
class portable_archive_exception : public archive_exception {
 public:
  // "cannot read a negative number into an unsigned type"
  portable_archive_exception();
  // "requested integer size exceeds type size: " + size in decimal
  explicit portable_archive_exception(signed char size);
};

namespace detail {

template <class T, class = void>
struct has_serialize_member : std::false_type {};
template <class T>
struct has_serialize_member<
    T, std::void_t<decltype(std::declval<T&>().serialize(std::declval<int&>(), 0u))>>
    : std::true_type {};

}  // namespace detail

// Whether objects of T carry class information before the first one in an archive.
template <class T>
struct is_class_level : detail::has_serialize_member<T> {};
template <class T>
struct is_class_level<std::vector<T>> : std::bool_constant<!std::is_arithmetic_v<T>> {};

// Output archive appending to a byte string.
class portable_oarchive {
 public:
  static constexpr bool is_saving = true;
  static constexpr bool is_loading = false;

  // Binds to `out` (bytes are appended) and writes the preamble unless flags has no_header.
  explicit portable_oarchive(std::string& out, unsigned flags = 0);

  template <class T>
  portable_oarchive& operator&(const T& value) {
    save_object(value);
    return *this;
  }
  template <class T>
  portable_oarchive& operator<<(const T& value) {
    return *this & value;
  }

  void save_signed(std::int64_t value);
  void save_unsigned(std::uint64_t value);

 private:
  template <class T>
  void save_object(const T& value) {
    if constexpr (is_class_level<T>::value) save_class_info(std::type_index(typeid(T)));
    save_value(value);
  }

  void save_class_info(std::type_index type);
  void save_value(bool value);
  void save_value(char value) { save_signed(static_cast<signed char>(value)); }
  void save_value(const std::string& value);
  template <std::size_t N>
  void save_value(const char (&array)[N]) {
    save_unsigned(N);
    for (char element : array) save_value(element);
  }
  template <class T>
  void save_value(const std::vector<T>& sequence) {
    save_unsigned(sequence.size());
    save_unsigned(0);  // item version
    for (const T& element : sequence) save_object(element);
  }
  template <class T>
  void save_value(const T& value) {
    if constexpr (std::is_enum_v<T>) {
      save_signed(static_cast<std::int32_t>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      save_signed(value);
    } else if constexpr (std::is_integral_v<T>) {
      save_unsigned(value);
    } else {
      static_assert(detail::has_serialize_member<T>::value, "type cannot be archived");
      const_cast<T&>(value).serialize(*this, 0u);
    }
  }

  std::string& out_;
  std::vector<std::type_index> described_types_;
};

// Input archive reading from a byte range the caller keeps alive.
class portable_iarchive {
 public:
  static constexpr bool is_saving = false;
  static constexpr bool is_loading = true;

  // Binds to [data, data + size) and reads and checks the preamble unless no_header.
  portable_iarchive(const char* data, std::size_t size, unsigned flags = 0);

  template <class T>
  portable_iarchive& operator&(T& value) {
    load_object(value);
    return *this;
  }
  template <class T>
  portable_iarchive& operator>>(T& value) {
    return *this & value;
  }

  // Library version read from the preamble.
  std::uint16_t library_version() const { return library_version_; }
  std::size_t bytes_left() const { return size_ - position_; }

  // Loads an integer for a signed or unsigned target of `width` bytes: a size byte beyond
  // the width, or a negative size for an unsigned target, is a portable_archive_exception.
  std::int64_t load_signed(std::size_t width);
  std::uint64_t load_unsigned(std::size_t width);

 private:
  template <class T>
  void load_object(T& value) {
    if constexpr (is_class_level<T>::value) load_class_info(std::type_index(typeid(T)));
    load_value(value);
  }

  void load_class_info(std::type_index type);
  unsigned char read_byte();
  // Reads `count` raw bytes; a count beyond the bytes left is an input stream error.
  const char* read_bytes(std::uint64_t count);
  // A count of elements that each take at least one byte cannot exceed the bytes left.
  std::uint64_t load_count();

  void load_value(bool& value);
  void load_value(char& value) { value = static_cast<char>(load_signed(1)); }
  void load_value(std::string& value);
  template <std::size_t N>
  void load_value(char (&array)[N]) {
    std::uint64_t count = load_count();
    if (count > N) throw archive_exception(archive_exception::array_size_too_short);
    for (std::size_t i = 0; i < N; ++i) array[i] = 0;
    for (std::uint64_t i = 0; i < count; ++i) load_value(array[i]);
  }
  template <class T>
  void load_value(std::vector<T>& sequence) {
    std::uint64_t count = load_count();
    load_unsigned(sizeof(std::uint32_t));  // item version, not used
    sequence.clear();
    // The count is bounded by the bytes left; the reservation is bounded further, since a
    // record takes far more memory than its smallest encoding.
    sequence.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxReservedElements)));
    for (std::uint64_t i = 0; i < count; ++i) {
      sequence.emplace_back();
      load_object(sequence.back());
    }
  }
  template <class T>
  void load_value(T& value) {
    if constexpr (std::is_enum_v<T>) {
      value = static_cast<T>(static_cast<std::int32_t>(load_signed(sizeof(std::int32_t))));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      value = static_cast<T>(load_signed(sizeof(T)));
    } else if constexpr (std::is_integral_v<T>) {
      value = static_cast<T>(load_unsigned(sizeof(T)));
    } else {
      static_assert(detail::has_serialize_member<T>::value, "type cannot be archived");
      value.serialize(*this, 0u);
    }
  }

  const char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  std::uint16_t library_version_ = kLibraryVersion;
  std::vector<std::type_index> described_types_;
};

}  // namespace eos

// Saves `object` into a fresh archive (preamble included) and replaces `out` with its bytes.
template <class T>
void serialize_save(const T& object, std::string& out) {
  std::string bytes;
  eos::portable_oarchive archive(bytes);
  archive& object;
  out = std::move(bytes);
}

// Loads `object` from the archive in [data, data + size); bytes after the object are ignored.
template <class T>
void serialize_load(T& object, const char* data, std::size_t size) {
  eos::portable_iarchive archive(data, size);
  archive& object;
}
