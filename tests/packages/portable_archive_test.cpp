// Byte encoding of the portable archive: integers, texts, sequences, class information,
// preamble, and the reader's errors.
#include "packages/portable_archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Taking ints lets the tables list values above 0x7F directly; in a braced list of char they would
// be narrowing errors where char is signed.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// One signature byte, then the archive version written as an ordinary encoded integer: size 1,
// value 0x13, which is 19.
const std::string kPreamble = bytes({0x7F, 0x01, 0x13});

// Encodes `value` alone, without a preamble.
template <class T>
std::string encode(const T& value) {
  std::string out;
  eos::portable_oarchive archive(out, eos::no_header);
  archive& value;
  return out;
}

// Reads one value from data without a preamble. Reader exceptions pass through to the caller,
// which `load_error` depends on.
template <class T>
T decode(const std::string& data) {
  T value{};
  eos::portable_iarchive archive(data.data(), data.size(), eos::no_header);
  archive& value;
  return value;
}

// Turns the outcome into text, so success and failure can be compared in the same way. Only
// archive exceptions are translated; another exception type escapes and fails the test.
template <class T>
std::string load_error(const std::string& data) {
  try {
    decode<T>(data);
  } catch (const eos::archive_exception& e) {
    return e.what();
  }
  return "no error";
}

struct IntegerCase {
  std::int64_t value;
  std::string encoded;
};

// An integer is a size byte followed by that many value bytes, lowest first, using as few as
// possible. The size is negative for negative values. So 4600 = 0x11F8 becomes 02 F8 11, and zero
// is only the size 0. For negative numbers the dropped high bytes are all ones: -257 ends in FE
// FF, so it is size -2 (0xFE), then FF FE, while -256 needs the single byte 00.
const std::vector<IntegerCase> kIntegerCases = {
    {0, bytes({0x00})},
    {1, bytes({0x01, 0x01})},
    {19, bytes({0x01, 0x13})},
    {127, bytes({0x01, 0x7F})},
    {128, bytes({0x01, 0x80})},
    {255, bytes({0x01, 0xFF})},
    {256, bytes({0x02, 0x00, 0x01})},
    {4600, bytes({0x02, 0xF8, 0x11})},
    {65535, bytes({0x02, 0xFF, 0xFF})},
    {16537612, bytes({0x03, 0x0C, 0x58, 0xFC})},
    {2147483647, bytes({0x04, 0xFF, 0xFF, 0xFF, 0x7F})},
    {-1, bytes({0xFF, 0xFF})},
    {-2, bytes({0xFF, 0xFE})},
    {-128, bytes({0xFF, 0x80})},
    {-129, bytes({0xFF, 0x7F})},
    {-256, bytes({0xFF, 0x00})},
    {-257, bytes({0xFE, 0xFF, 0xFE})},
    {-65537, bytes({0xFD, 0xFF, 0xFF, 0xFE})},
    {-2147483648LL, bytes({0xFC, 0x00, 0x00, 0x00, 0x80})},
};

// Saves and loads `value` as T when it fits, comparing the bytes with the example.
template <class T>
void check_integer_as(const IntegerCase& c) {
  // For unsigned types the minimum is 0, so this line skips the negative examples.
  if (c.value < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return;
  // The test for a positive value comes first because a negative one cast to unsigned would look
  // huge and be skipped for signed types too. As an example, 128 is skipped for int8_t but checked
  // for uint8_t.
  if (c.value > 0 && static_cast<std::uint64_t>(c.value) > std::numeric_limits<T>::max()) return;
  auto value = static_cast<T>(c.value);
  EXPECT_EQ(encode(value), c.encoded) << c.value << " as " << sizeof(T) << " bytes";
  EXPECT_EQ(decode<T>(c.encoded), value) << c.value << " as " << sizeof(T) << " bytes";
}

// The same bytes are expected from every type that can hold the value, so a field may be written
// in one width and read in another. `long` is tried separately because its width depends on the
// platform.
TEST(PortableArchive, IntegerExamplesInEveryWidthWhereTheyFit) {
  for (const auto& c : kIntegerCases) {
    check_integer_as<std::int8_t>(c);
    check_integer_as<std::int16_t>(c);
    check_integer_as<std::int32_t>(c);
    check_integer_as<std::int64_t>(c);
    check_integer_as<std::uint8_t>(c);
    check_integer_as<std::uint16_t>(c);
    check_integer_as<std::uint32_t>(c);
    check_integer_as<std::uint64_t>(c);
    check_integer_as<long>(c);
  }
}

// The largest unsigned value has the same bits as -1, yet takes size 8 and eight FF bytes, where a
// signed -1 takes size -1 and one byte. The sign comes from the value, not from its top bit.
TEST(PortableArchive, ExtremeValuesRoundTrip) {
  EXPECT_EQ(decode<std::int64_t>(encode(std::numeric_limits<std::int64_t>::min())),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(decode<std::uint64_t>(encode(std::numeric_limits<std::uint64_t>::max())),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(encode(std::numeric_limits<std::uint64_t>::max()),
            bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Unsigned values keep the positive size even with the top bit set.
  EXPECT_EQ(encode(std::uint16_t{0x8000}), bytes({0x02, 0x00, 0x80}));
}

// The stored bytes are 0x9C40, or 40000 as a positive number. The size 2 fits the type, so the
// reader accepts it and the result wraps to 40000 - 65536 = -25536.
TEST(PortableArchive, SixteenBitFieldsAreSignExtendedWithoutRangeCheck) {
  EXPECT_EQ(decode<std::int16_t>(bytes({0x02, 0x40, 0x9C})), -25536);
}

// A char is encoded as a small signed integer, so 0xC3 (-61) gets the size byte FF. True is
// written as 0x54, but any nonzero byte reads as true, and false is accepted both as size 0 and as
// an explicit zero byte. A text is its encoded length followed by raw bytes with no size byte per
// character.
TEST(PortableArchive, CharBoolAndText) {
  EXPECT_EQ(encode('\0'), bytes({0x00}));
  EXPECT_EQ(encode('A'), bytes({0x01, 0x41}));
  EXPECT_EQ(encode(static_cast<char>(0xC3)), bytes({0xFF, 0xC3}));
  EXPECT_EQ(decode<char>(bytes({0xFF, 0xC3})), static_cast<char>(0xC3));
  EXPECT_EQ(encode(true), bytes({0x01, 0x54}));
  EXPECT_EQ(encode(false), bytes({0x00}));
  EXPECT_TRUE(decode<bool>(bytes({0x01, 0x54})));
  EXPECT_TRUE(decode<bool>(bytes({0x01, 0x01})));
  EXPECT_FALSE(decode<bool>(bytes({0x01, 0x00})));
  EXPECT_FALSE(decode<bool>(bytes({0x00})));
  EXPECT_EQ(encode(std::string()), bytes({0x00}));
  EXPECT_EQ(encode(std::string("ab")), bytes({0x01, 0x02, 0x61, 0x62}));
  EXPECT_EQ(decode<std::string>(bytes({0x01, 0x02, 0x61, 0x62})), "ab");
}

// Unlike a text, a char array encodes its elements one by one: 'a' gives 01 61, 0x80 gives FF 80
// and a zero gives a single 00. The comparison passes the length 5 because the array contains zero
// bytes that would end a C string early.
TEST(PortableArchive, CharArrayStoresItsCountThenEveryElement) {
  char name[5] = {'a', static_cast<char>(0x80), 0, 0, 0};
  EXPECT_EQ(encode(name), bytes({0x01, 0x05, 0x01, 0x61, 0xFF, 0x80, 0x00, 0x00, 0x00}));
  char loaded[5];
  std::string data = encode(name);
  eos::portable_iarchive archive(data.data(), data.size(), eos::no_header);
  archive& loaded;
  EXPECT_EQ(std::string(loaded, 5), std::string(name, 5));
}

// The order inside `serialize` is the byte order of the record: first `x`, then `tag`. The same
// function serves saving and loading, so both directions stay in step.
struct Point {
  std::int32_t x = 0;
  std::string tag;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar & x & tag;
  }
  bool operator==(const Point&) const = default;
};

enum class Kind : int { none = 0, text = 3 };

// Even an empty sequence has a cost: two bytes of class information, the count and the item
// version for records, but only the last two for 16-bit integers. `out` is reused across the
// saves, so the matches also show that `serialize_save` replaces earlier content.
TEST(PortableArchive, ArchiveExamples) {
  std::string out;
  serialize_save(std::vector<Point>{}, out);
  EXPECT_EQ(out, kPreamble + bytes({0x00, 0x00, 0x00, 0x00}));
  serialize_save(std::vector<std::int16_t>{}, out);
  EXPECT_EQ(out, kPreamble + bytes({0x00, 0x00}));
  serialize_save(std::string("ab"), out);
  EXPECT_EQ(out, kPreamble + bytes({0x01, 0x02, 0x61, 0x62}));
}

// The loader has to keep the same record of types already seen as the writer. If it expected class
// information before the second Point, it would take that record's first bytes, 01 02, for it and
// misread everything after.
TEST(PortableArchive, ClassInformationPrecedesOnlyTheFirstObjectOfATypePerArchive) {
  std::vector<Point> points = {{1, "a"}, {2, "b"}};
  std::string out;
  serialize_save(points, out);
  EXPECT_EQ(out, kPreamble + bytes({0x00, 0x00, 0x01, 0x02, 0x00,  // sequence info, count, item version
                                    0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x61,  // first record with its info
                                    0x01, 0x02, 0x01, 0x01, 0x62}));           // second without
  std::vector<Point> loaded;
  serialize_load(loaded, out.data(), out.size());
  EXPECT_EQ(loaded, points);

  // Sequences of enumerations and of texts are class-level; of 16-bit integers not.
  std::string texts;
  // The text itself brings no class information: after the item version comes directly its length
  // 1 and the letter.
  serialize_save(std::vector<std::string>{"x"}, texts);
  EXPECT_EQ(texts, kPreamble + bytes({0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x78}));
  std::string kinds;
  // The sequence has class information but its enumerator does not; `Kind::text` is stored as the
  // plain integer 3.
  serialize_save(std::vector<Kind>{Kind::text}, kinds);
  EXPECT_EQ(kinds, kPreamble + bytes({0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x03}));
  std::string words;
  // 500 is 0x01F4 and so takes size 2 and the bytes F4 01, while the zero after it is a single
  // byte. Elements therefore have no fixed width, and a sequence can only be read from its start.
  serialize_save(std::vector<std::int16_t>{500, 0}, words);
  EXPECT_EQ(words, kPreamble + bytes({0x01, 0x02, 0x00, 0x02, 0xF4, 0x01, 0x00}));
}

// Loading stops once the object is complete, so the size passed in is an upper limit and need not
// match the archive exactly.
TEST(PortableArchive, BytesAfterTheObjectAreIgnored) {
  std::string data = kPreamble + bytes({0x01, 0x02, 0x61, 0x62, 0x55, 0x66});
  std::string text;
  serialize_load(text, data.data(), data.size());
  EXPECT_EQ(text, "ab");
}

// The current version is 19. An archive marked 18 still loads, here with an empty text, while 20
// is refused.
TEST(PortableArchive, PreambleVersionCheck) {
  std::string text;
  std::string v18 = bytes({0x7F, 0x01, 0x12, 0x00});
  serialize_load(text, v18.data(), v18.size());
  EXPECT_EQ(text, "");

  std::string v20 = bytes({0x7F, 0x01, 0x14, 0x00});
  try {
    serialize_load(text, v20.data(), v20.size());
    FAIL() << "version 20 accepted";
  } catch (const eos::archive_exception& e) {
    EXPECT_EQ(e.code, eos::archive_exception::unsupported_version);
    EXPECT_STREQ(e.what(), "unsupported version");
  }
  // Version 19 is valid here, so the altered first byte is the only possible cause of the refusal.
  std::string unsigned_text = bytes({0x7E, 0x01, 0x13, 0x00});
  try {
    serialize_load(text, unsigned_text.data(), unsigned_text.size());
    FAIL() << "wrong signature accepted";
  } catch (const eos::archive_exception& e) {
    EXPECT_EQ(e.code, eos::archive_exception::invalid_signature);
    EXPECT_STREQ(e.what(), "invalid signature");
  }
}

// The declared size is compared with the width of the target type before the value is read: three
// bytes fit 32 bits but not 16. The message prints the size with its sign, so 0xFD appears as -3.
TEST(PortableArchive, ReaderErrors) {
  EXPECT_EQ(load_error<std::int32_t>(bytes({0x03, 0x0C, 0x58, 0xFC})), "no error");
  EXPECT_EQ(load_error<std::int16_t>(bytes({0x03, 0x0C, 0x58, 0xFC})),
            "requested integer size exceeds type size: 3");
  EXPECT_EQ(load_error<std::int16_t>(bytes({0xFD, 0x00, 0x00, 0x00})),
            "requested integer size exceeds type size: -3");
  // A text's length is read as an unsigned integer, so a negative size is refused here just as it
  // is for the plain unsigned field below.
  EXPECT_EQ(load_error<std::string>(bytes({0xFF, 0x01})),
            "cannot read a negative number into an unsigned type");
  EXPECT_EQ(load_error<std::uint32_t>(bytes({0xFF, 0x01})),
            "cannot read a negative number into an unsigned type");
  // A bool accepts size 0 or 1 only. A negative size is therefore reported as a size error and not
  // with the message about unsigned types.
  EXPECT_EQ(load_error<bool>(bytes({0x02, 0x54})), "requested integer size exceeds type size: 2");
  EXPECT_EQ(load_error<bool>(bytes({0xFF, 0x54})), "requested integer size exceeds type size: -1");
  EXPECT_EQ(load_error<std::string>(bytes({0x01, 0x05, 0x61})), "input stream error");
  EXPECT_EQ(load_error<std::int32_t>(bytes({0x04, 0x01})), "input stream error");
  EXPECT_EQ(load_error<std::int32_t>(""), "input stream error");
  // Exactly one byte short, against the same data complete.
  EXPECT_EQ(load_error<std::string>(bytes({0x01, 0x03, 0x61, 0x62})), "input stream error");
  EXPECT_EQ(decode<std::string>(bytes({0x01, 0x02, 0x61, 0x62})), "ab");
  EXPECT_EQ(load_error<std::int32_t>(bytes({0x04, 0x01, 0x02, 0x03})), "input stream error");
  EXPECT_EQ(load_error<std::int32_t>(bytes({0xFC, 0x01, 0x02, 0x03})), "input stream error");
  EXPECT_EQ(load_error<std::uint32_t>(bytes({0x04, 0x01, 0x02, 0x03})), "input stream error");
  EXPECT_EQ(decode<std::int32_t>(bytes({0x04, 0x01, 0x02, 0x03, 0x04})), 0x04030201);
  EXPECT_EQ(load_error<bool>(bytes({0x01})), "input stream error");
  // A huge count is refused before anything is allocated.
  EXPECT_EQ(load_error<std::vector<std::int16_t>>(
                bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00})),
            "input stream error");
  EXPECT_EQ(load_error<std::string>(bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
            "input stream error");

  std::string empty;
  std::string text;
  // With no bytes at all, reading fails at the preamble, and the error is the one for short input,
  // not the one for a wrong signature.
  try {
    serialize_load(text, empty.data(), 0);
    FAIL() << "empty archive accepted";
  } catch (const eos::archive_exception& e) {
    EXPECT_EQ(e.code, eos::archive_exception::input_stream_error);
  }
}

}  // namespace
