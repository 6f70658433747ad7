// The fmx value types as host and plug-in share them.
#include "fmx/data.h"
#include "fmx/host_link.h"
#include "fmx/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Pins down how the value types convert: Text between UTF-8 and UTF-16, FixPt to integers, Data
// between text, numbers and dates, and BinaryData as streams found by code. Most values are made
// with the host_ factories and read back through the getters a plug-in uses. Text forms of numbers
// and dates depend on process-wide formats, which one test replaces and then restores.
TEST(FmxText, KeepsUtf16AndConvertsBothWays) {
  fmx::Text text;
  text.assign("a\xC3\xA9\xF0\x9F\x98\x80"); // a, e-acute, an emoji outside the BMP
  EXPECT_EQ(text.size(), 4u);                 // the emoji takes two UTF-16 units
  EXPECT_EQ(text.utf8(), "a\xC3\xA9\xF0\x9F\x98\x80");

  text.assign("bad \xFF byte");
  EXPECT_EQ(text.utf8(), "bad \xEF\xBF\xBD byte"); // replaced, never refused

  // assign stops at the first NUL and keeps two units; assign_with_length goes by the count and
  // keeps all five.
  text.assign(std::string("ab\0cd", 5).c_str());
  EXPECT_EQ(text.utf8(), "ab");
  text.assign_with_length("ab\0cd", 5);
  EXPECT_EQ(text.size(), 5u);

  text.assign("Name( a; b )");
  EXPECT_EQ(text.find(u"("), 4u);
  EXPECT_EQ(text.find(u"["), fmx::Text::kNotFound);
  // Without a count, delete_text removes everything from the position to the end, here from the
  // parenthesis found at 4.
  text.delete_text(4);
  EXPECT_EQ(text.utf8(), "Name");

  char buffer[8] = {};
  // Position and count are in UTF-16 units, the answer is in bytes: two units from position 1 are
  // e-acute and l, which take 2 + 1 = 3 bytes.
  EXPECT_EQ(fmx::Text::host_made("h\xC3\xA9llo").get_bytes(buffer, sizeof buffer, 1, 2), 3u);
  EXPECT_STREQ(buffer, "\xC3\xA9l");
  EXPECT_EQ(fmx::Text::host_made(std::string("a\0b", 3)).get_bytes(buffer, 2, 0, 3), 2u); // never past the buffer
  // The third byte is still the l of the call before, which shows that no terminator was written
  // after the two copied bytes.
  EXPECT_EQ(std::string(buffer, 3), std::string("a\0l", 3));
}

TEST(FmxFixPt, ConversionsTruncateAndSaturate) {
  // Conversion cuts toward zero; rounding down would give -3.
  EXPECT_EQ(fmx::FixPt(-2.7).as_long(), -2);
  // The limit has to be applied before the cast, because casting an out-of-range double to an
  // integer is undefined in C++.
  EXPECT_EQ(fmx::FixPt(1e12).as_long(), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(fmx::FixPt(-1e12).as_long(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(fmx::FixPt(1e12).as_long64(), 1'000'000'000'000);
  EXPECT_EQ(fmx::FixPt(std::nan("")).as_long64(), 0);
}

TEST(FmxData, NumbersAndDatesReadAsTextInTheFilesForms) {
  EXPECT_EQ(fmx::Data::host_number(42).get_as_text().utf8(), "42");
  EXPECT_EQ(fmx::Data::host_number(2.5).get_as_text().utf8(), "2.5");
  const fmx::Data date = fmx::Data::host_date_time({2024, 3, 1, 0, 0, 0}, fmx::DataType::kDate);
  EXPECT_EQ(date.get_as_text().utf8(), "2024-03-01");

  fmx::TextFormats comma;
  comma.decimal_point = ',';
  comma.date = "%d.%m.%Y";
  fmx::set_text_formats(comma);
  EXPECT_EQ(fmx::Data::host_number(2.5).get_as_text().utf8(), "2,5");
  EXPECT_EQ(fmx::Data::host_date_time({2024, 3, 1, 0, 0, 0}, fmx::DataType::kDate).get_as_text().utf8(), "01.03.2024");
  // The formats govern reading too: 12,5 is read as 12.5 and the unit after it is ignored.
  EXPECT_EQ(fmx::Data::host_text("12,5 kg").get_as_number().as_float(), 12.5);
  fmx::set_text_formats(fmx::TextFormats{});
}

TEST(FmxData, DatesAndTimesAsNumbers) {
  // Dates count days with 1 January of year 1 as day 1; times count seconds, so 1:01:01 is 3600 +
  // 60 + 1 = 3661.
  EXPECT_EQ(fmx::Data::host_date_time({1, 1, 1, 0, 0, 0}, fmx::DataType::kDate).get_as_number().as_float(), 1.0);
  EXPECT_EQ(fmx::Data::host_date_time({2024, 3, 1, 0, 0, 0}, fmx::DataType::kDate).get_as_number().as_float(), 738946.0);
  EXPECT_EQ(fmx::Data::host_date_time({0, 0, 0, 1, 1, 1}, fmx::DataType::kTime).get_as_number().as_float(), 3661.0);
  EXPECT_EQ(fmx::Data::host_text("2024-03-01 10:30:00").get_as_date_time(), (fmx::DateTime{2024, 3, 1, 10, 30, 0}));
  EXPECT_TRUE(fmx::Data::host_number(0.5).get_as_boolean());
  EXPECT_FALSE(fmx::Data::host_text("abc").get_as_boolean());
}

TEST(FmxBinaryData, StreamsByFourCharacterCode) {
  const fmx::QuadChar jpeg('J', 'P', 'E', 'G');
  fmx::BinaryData binary;
  binary.add_fnam(fmx::Text::host_made("photo.jpg"));
  binary.add_size(640, -480);
  binary.add(jpeg, 4, "abcd");
  binary.add(jpeg, 2, "xy"); // replaces in place
  // The name and the size are streams as well, so with the JPEG there are three; the second add
  // under the same code makes no fourth.
  EXPECT_EQ(binary.count(), 3);
  EXPECT_EQ(binary.index_of(jpeg), 2);
  EXPECT_EQ(binary.index_of(fmx::QuadChar('P', 'D', 'F', ' ')), -1);
  EXPECT_EQ(binary.size_at(2), 2u);
  char bytes[3] = {};
  // Five bytes are asked for from offset 1 of a two-byte stream, and just the one that exists is
  // copied. The zeros already in the array end the string.
  binary.get_data(2, 1, 5, bytes);
  EXPECT_STREQ(bytes, "y");

  fmx::Text name;
  ASSERT_TRUE(binary.get_fnam(name));
  EXPECT_EQ(name.utf8(), "photo.jpg");
  std::int16_t width = 0;
  std::int16_t height = 0;
  ASSERT_TRUE(binary.get_size(width, height));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, -480);
  // An index past the end throws, while a code that is not there gives -1.
  EXPECT_THROW(binary.size_at(3), std::exception);

  fmx::QuadChar code;
  EXPECT_TRUE(fmx::QuadChar::from_text("PNGf", code));
  EXPECT_EQ(code.text(), "PNGf");
  EXPECT_FALSE(fmx::QuadChar::from_text("PNG", code));
}

TEST(FmxData, ContainerReadsFailOnOtherValues) {
  // get_binary_data does not convert as the get_as_ getters do: a text value throws.
  EXPECT_THROW(fmx::Data::host_text("x").get_binary_data(), std::exception);
  fmx::RowVect rows;
  EXPECT_THROW(rows.at(0), std::exception);
}

} // namespace
