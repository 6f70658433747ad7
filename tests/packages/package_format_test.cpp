// Compiled-package format: section archives, header, envelope text and base64 layout.
#include "packages/package_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "packages/base64.h"
#include "packages/portable_archive.h"
#include "package_fixtures.h"

namespace {

using package_fixtures::bytes;
using package_fixtures::short_text;

// Pins the compiled-package format byte by byte, from single section archives up to the finished
// package text. The first tests save one structure and compare it with bytes written out by hand.
// The later ones take a whole CompiledPackage through build_package_body and build_package_text,
// then back through extract_base64, base64_decode and PackageBodyReader. Expected archives start
// with these three bytes. In them a number is a length byte followed by its significant bytes,
// lowest first, and zero is a single 00, so a changed value can also change an archive's size.
const std::string kPreamble = bytes({0x7F, 0x01, 0x13});

// Each name character stored as a char: 01 and the byte.
std::string char_elements(const std::string& text) {
  // Right for characters 1 to 127 only. A zero element is a lone 00, and a byte from 0x80 up gets
  // FF as its length byte, so tests spell those out themselves.
  std::string out;
  for (char c : text) {
    out.push_back('\x01');
    out.push_back(c);
  }
  return out;
}

TEST(PackageFormat, BootstrapHeaderArchive) {
  file_header header;
  std::string name = "bootstrap";
  // Copies nine characters and no terminator. The other 91 of the 100 name elements are expected
  // as zero bytes.
  std::copy(name.begin(), name.end(), header.name);
  header.code_size = 4600;
  header.labels_size = 2358;
  header.strings_size = 4061;
  header.numbers_size = 21;
  header.globals_size = 7;
  header.info_size = 113;
  std::string archive;
  serialize_save(header, archive);

  // The 01 64 at the end of the first group is the name's element count, 100. After the name come
  // the sizes in the order set above: 4600 is 0x11F8, stored as 02 F8 11, while 21 fits in one
  // byte, 01 15. The closing 01 41 counts 65 more elements, all zero.
  std::string expected = kPreamble + bytes({0x00, 0x00, 0x03, 0x0C, 0x58, 0xFC, 0x01, 0x64}) +
                         char_elements(name) + std::string(91, '\0') +
                         bytes({0x02, 0xF8, 0x11, 0x02, 0x36, 0x09, 0x02, 0xDD, 0x0F, 0x01, 0x15,
                                0x01, 0x07, 0x01, 0x71, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01,
                                0x41}) +
                         std::string(65, '\0');
  // 3 preamble bytes, 8 up to the array count, 18 for the name, 91 zeros, 23 for the sizes and
  // what follows them, and 65 zeros.
  EXPECT_EQ(archive.size(), 208u);
  EXPECT_EQ(archive, expected);

  file_header loaded;
  serialize_load(loaded, archive.data(), archive.size());
  EXPECT_EQ(header_name(loaded), "bootstrap");
  EXPECT_EQ(loaded.magic, kPackageMagic);
  EXPECT_EQ(loaded.labels_size, 2358);
  EXPECT_EQ(loaded.info_size, 113);
  EXPECT_EQ(loaded.version, 2);
}

TEST(PackageFormat, FunctionArchiveCarriesClassInformationOnce) {
  // The first function has no parameters on purpose: class information must be written at the
  // first use of a type, even for an empty list. The second function then shows records without
  // it.
  label first;
  first.name = "bootstrap_areweloaded";
  first.display_name = "bootstrap_AreWeLoaded";
  first.entry_pc = 1;
  first.return_type = TYPE_STRING;
  first.has_return_value = true;
  label second;
  second.name = "loadfile";
  second.display_name = "LoadFile";
  second.entry_pc = 300;
  second.param_count = 1;
  second.return_type = TYPE_STRING;
  second.param_types = {TYPE_STRING};
  second.param_names = {"path"};
  second.param_display_names = {"Path"};
  second.has_return_value = true;
  second.function_id = 1001;
  std::string archive;
  serialize_save(std::vector<label>{first, second}, archive);

  // The ten zeros after the first function's return type are its three empty parameter lists: four
  // bytes for the types, four for the names, but two for the display names, because a list of
  // strings has already been described by then. In the second function entry_pc 300 is 02 2C 01,
  // true is 01 54 and the ID 1001 is 02 E9 03.
  std::string expected =
      kPreamble + bytes({0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00}) +
      short_text("bootstrap_areweloaded") + short_text("bootstrap_AreWeLoaded") +
      bytes({0x01, 0x01, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x00, 0x01, 0x54, 0x00}) +
      short_text("loadfile") + short_text("LoadFile") +
      bytes({0x02, 0x2C, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x01, 0x00, 0x01, 0x03, 0x01, 0x01,
             0x00}) +
      short_text("path") + bytes({0x01, 0x01, 0x00}) + short_text("Path") +
      bytes({0x01, 0x54, 0x02, 0xE9, 0x03});
  EXPECT_EQ(archive, expected);

  std::vector<label> loaded;
  serialize_load(loaded, archive.data(), archive.size());
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1].param_display_names, std::vector<std::string>{"Path"});
  EXPECT_EQ(loaded[1].function_id, 1001);
}

TEST(PackageFormat, CodeNumberDescriptionGlobalAndLinkArchives) {
  std::string code;
  // A list of plain numbers has no class information: the count 01 04 follows the preamble
  // directly. 500 takes three bytes and each zero one, so the size of a code section depends on
  // its values.
  serialize_save(std::vector<std::int16_t>{500, 522, 0, 0}, code);
  EXPECT_EQ(code, kPreamble + bytes({0x01, 0x04, 0x00, 0x02, 0xF4, 0x01, 0x02, 0x0A, 0x02, 0x00, 0x00}));

  std::string numbers;
  serialize_save(std::vector<std::string>{"10.0", "1", "-1"}, numbers);
  EXPECT_EQ(numbers, kPreamble + bytes({0x00, 0x00, 0x01, 0x03, 0x00}) + short_text("10.0") +
                         short_text("1") + short_text("-1"));
  // 8 bytes before the elements, then 6, 3 and 4 for the texts with their length prefixes. This is
  // the numbers_size used in the header test, as the 113 below is its info_size.
  EXPECT_EQ(numbers.size(), 21u);

  std::string description =
      "Functions to faciltate load and save source and binary files\r\r- Require ZYL_Plugin ver "
      "1.7.8.3 as minimum.\r\r";
  std::string info;
  serialize_save(description, info);
  EXPECT_EQ(info.size(), 113u);
  EXPECT_EQ(info, kPreamble + bytes({0x01, 0x6C}) + description);

  variable counter;
  counter.name = "counter";
  counter.type = TYPE_INT;
  std::string globals;
  serialize_save(std::vector<variable>{counter}, globals);
  EXPECT_EQ(globals, kPreamble + bytes({0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00}) +
                         short_text("counter") + bytes({0x01, 0x01, 0x00, 0x00, 0x00}));

  linktable call;
  call.function_name = "loadfile";
  call.package_name = "bootstrap";
  // The two indexes differ so that the bytes show their order: label index first (01 01), then
  // package index (00).
  call.label_index = 1;
  call.package_index = 0;
  call.param_count = 1;
  call.return_type = TYPE_STRING;
  call.param_types = {TYPE_STRING};
  call.has_return_value = true;
  std::string links;
  serialize_save(std::vector<linktable>{call}, links);
  EXPECT_EQ(links, kPreamble + bytes({0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00}) +
                       short_text("loadfile") + short_text("bootstrap") +
                       bytes({0x01, 0x01, 0x00, 0x01, 0x01, 0x01, 0x03, 0x00, 0x00, 0x01, 0x01,
                              0x00, 0x01, 0x03, 0x01, 0x54}));
  std::vector<linktable> loaded;
  serialize_load(loaded, links.data(), links.size());
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].package_name, "bootstrap");
  EXPECT_EQ(loaded[0].param_types, std::vector<var_types>{TYPE_STRING});
}

TEST(PackageFormat, NameLimitsAndHighBytes) {
  CompiledPackage product;
  product.name = std::string(98, 'n');
  // 98 characters leave two of the 100 elements zero, which is why two 00 bytes are expected after
  // the name.
  PackageBody body = build_package_body(product);
  // Header archive: preamble, class info, magic, array count, then the name elements.
  std::string name_part = body.bytes.substr(4 + 3 + 2 + 4 + 2, 2 * 98 + 2);
  EXPECT_EQ(name_part, char_elements(std::string(98, 'n')) + bytes({0x00, 0x00}));

  product.name = "caf\xC3\xA9";
  body = build_package_body(product);
  // The name's last letter is two bytes in UTF-8, so five elements take ten bytes. Chars are
  // stored as signed numbers: 0xC3 is negative, and its length byte is therefore negative too, FF.
  EXPECT_EQ(body.bytes.substr(4 + 3 + 2 + 4 + 2, 10),
            bytes({0x01, 'c', 0x01, 'a', 0x01, 'f', 0xFF, 0xC3, 0xFF, 0xA9}));
}

TEST(PackageFormat, EmptyPackageStillHasGlobalAndLinkArchives) {
  CompiledPackage product;
  product.name = "empty";
  PackageBody body = build_package_body(product);
  // The link archive has its own length in front, 7 as four bytes with the lowest first. The
  // header length that opens the body has the highest byte first, so a reader must not treat the
  // two alike.
  std::string tail = kPreamble + bytes({0x00, 0x00, 0x00, 0x00}) +  // globals
                     kPreamble + bytes({0x00}) +                    // description
                     bytes({0x07, 0x00, 0x00, 0x00}) + kPreamble + bytes({0x00, 0x00, 0x00, 0x00});
  ASSERT_GE(body.bytes.size(), tail.size());
  EXPECT_EQ(body.bytes.substr(body.bytes.size() - tail.size()), tail);
  // Putting the length in the last byte alone works while the header archive is shorter than 256
  // bytes.
  EXPECT_EQ(body.bytes.substr(0, 4), bytes({0x00, 0x00, 0x00, static_cast<int>(body.header_length)}));
}

TEST(PackageFormat, SectionsTooLargeForTheHeaderAreRefused) {
  CompiledPackage product;
  product.name = "big";
  variable global;
  global.name = std::string(200, 'g');
  // Each global takes 206 bytes: 2 for the name's length, 200 for the name and 4 for the other
  // fields. 200 of them and 10 bytes in front make the 41210 in the message, above the largest
  // signed 16-bit number.
  product.globals.assign(200, global);
  try {
    build_package_body(product);
    FAIL() << "oversized global section written";
  } catch (const std::length_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Package too large: the global section has 41210 bytes, the package header allows "
              "at most 32767");
  }
}

TEST(PackageFormat, Base64LinesOfSeventyTwoWithoutPadding) {
  EXPECT_EQ(base64_encode_unpadded("abc"), "YWJj");
  EXPECT_EQ(base64_encode_unpadded("abcd"), "YWJjZA");
  EXPECT_EQ(base64_encode_unpadded("abcde"), "YWJjZGU");
  std::string line54 = base64_encode_unpadded(std::string(54, 'x'), kBase64LineLength);
  EXPECT_EQ(line54.size(), 72u);
  EXPECT_EQ(line54.find('\n'), std::string::npos);
  // 55 bytes give 74 characters. The line break comes only when more text follows, so the 54 bytes
  // above end without one and here the 75th character is the break before "eA".
  std::string line55 = base64_encode_unpadded(std::string(55, 'x'), kBase64LineLength);
  ASSERT_EQ(line55.size(), 75u);
  EXPECT_EQ(line55[72], '\n');
  EXPECT_EQ(line55.substr(73), "eA");
  EXPECT_EQ(base64_decode(line55), std::string(55, 'x'));

  // The bootstrap package's body of 11383 bytes: 15178 characters, 210 lines of 72 and one of 58.
  std::string bootstrap = base64_encode_unpadded(std::string(11383, '\x5A'), kBase64LineLength);
  // 11383 is made up of 4 bytes of header length, the 208-byte header, 11160 bytes in the six
  // sections sized in the header test, 4 bytes of link length and 7 for an empty link archive.
  EXPECT_EQ(bootstrap.size(), 15178u + 210u);
  EXPECT_EQ(bootstrap.size() - bootstrap.rfind('\n') - 1, 58u);
  EXPECT_EQ(bootstrap.find('\n'), 72u);
}

TEST(PackageFormat, Base64Decoding) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  // Whitespace between characters is skipped and missing padding accepted. Leftover bits that fill
  // no byte are dropped: "Q" has 6 bits and gives nothing, "QQ" has 12 and gives one byte.
  const std::vector<Case> cases = {
      {"YWJj", "abc"},      {"YWJjZA", "abcd"},       {"YWJjZA==", "abcd"}, {"YWJjZGU=", "abcde"},
      {"YW\nJj\r\n", "abc"}, {" Y W J j\t\v\f", "abc"}, {"", ""},           {"=", ""},
      {"==", ""},           {"Q", ""},                {"QQ", "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(base64_decode(c.text), c.decoded) << c.text;
  // Refused are data or a line break after padding, three padding characters, and characters
  // outside the alphabet, including bytes above 0x7F.
  for (std::string bad : {"YW=Jj", "YWJj=\n", "===", "YW*j", "YWJj\x80"}) {
    try {
      base64_decode(bad);
      // Does not leave the test, unlike FAIL, so the remaining texts are still tried.
      ADD_FAILURE() << bad << " decoded";
    } catch (const Base64DecodeError& e) {
      EXPECT_STREQ(e.what(), "attempt to decode a value not in base64 char set");
    }
  }
}

// Compile times are written in local time, so tests that compare them run in UTC. The zone is
// process-wide state: TearDown puts it back for later tests, and tzset makes the C library take up
// each change.
class PackageTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv. An unset TZ and an empty
    // one mean different things, hence the separate flag.
    saved_tz_ = tz ? tz : "";
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(PackageTextTest, EnvelopeLines) {
  CompiledPackage product = package_fixtures::make_package("demo", {{"Hello", {}}});
  product.info = "Line one\nLine two";
  PackageText text = build_package_text(product, package_fixtures::kFixedClock);
  // The body does not depend on the clock, so one built separately can be compared with the one
  // inside the text.
  PackageBody body = build_package_body(product);
  std::string expected_envelope =
      "Korvath Binary Package\n" + std::string(50, '=') + "\n=== Package name: demo      " +
      std::to_string(body.header_length) + "     Compiled:19-10-2025 11:26:10\n" +
      "=== Description: \nLine one\nLine two\n" + std::string(50, '=') +
      "\n=== Do not change anything below this line =======\n=== START ===\n";
  EXPECT_EQ(text.envelope, expected_envelope);
  EXPECT_EQ(text.body_size, body.bytes.size());
  std::string full = text.full();
  EXPECT_EQ(full.substr(full.size() - 13), "\n=== END ===\n");
  EnvelopeContent content = extract_base64(full);
  EXPECT_FALSE(content.start_without_end);
  EXPECT_EQ(base64_decode(content.base64), body.bytes);
}

TEST_F(PackageTextTest, CompileTimeHasLeadingZeros) {
  EXPECT_EQ(format_compile_time(0), "01-01-1970 00:00:00");
  // Day and month differ here, which shows that the day comes first.
  EXPECT_EQ(format_compile_time(1709280245), "01-03-2024 08:04:05");
}

TEST(PackageFormat, Int32Bytes) {
  EXPECT_EQ(int32ToBytes(7), bytes({0x07, 0x00, 0x00, 0x00}));
  EXPECT_EQ(int32ToBytes(-2), bytes({0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(int32ToBigEndianBytes(208), bytes({0x00, 0x00, 0x00, 0xD0}));
}

TEST(PackageFormat, ReaderReadsWhatTheWriterWrote) {
  CompiledPackage product = package_fixtures::make_package("mirror", {{"One", {TYPE_INT}, TYPE_INT, 1234}});
  product.number_literals = {"1.5", "40000"};
  variable global;
  global.name = "total";
  global.type = TYPE_DOUBLE;
  product.globals = {global};
  product.extrefs = {package_fixtures::make_link("other", {"Two", {TYPE_STRING}}, 3, 4)};
  PackageBody body = build_package_body(product);

  // The calls follow the order of the body: the header first, because read_sections needs its
  // sizes, then the sections, and the link table last.
  PackageBodyReader reader(body.bytes);
  EXPECT_EQ(reader.header_length(), body.header_length);
  file_header header = reader.read_header();
  CompiledPackage loaded;
  reader.read_sections(header, loaded);
  reader.read_link_table(loaded.extrefs);
  EXPECT_EQ(header_name(header), "mirror");
  EXPECT_EQ(loaded.binary, product.binary);
  EXPECT_EQ(loaded.labels.size(), 1u);
  EXPECT_EQ(loaded.labels[0].function_id, 1234);
  EXPECT_EQ(loaded.string_literals, product.string_literals);
  EXPECT_EQ(loaded.number_literals, product.number_literals);
  ASSERT_EQ(loaded.globals.size(), 1u);
  EXPECT_EQ(loaded.globals[0].type, TYPE_DOUBLE);
  EXPECT_EQ(loaded.info, product.info);
  ASSERT_EQ(loaded.extrefs.size(), 1u);
  EXPECT_EQ(loaded.extrefs[0].label_index, 4);
}

TEST(PackageFormat, MarkersQuotedInTheDescriptionDoNotHideTheBlock) {
  CompiledPackage product = package_fixtures::make_package("quoted", {{"F", {}}});
  // One marker fills a whole line and the other stands inside a line, both ahead of the real
  // block.
  product.info = "=== START ===\nsee === END === below";
  std::string text = package_fixtures::package_text(product);
  EnvelopeContent content = extract_base64(text);
  EXPECT_FALSE(content.start_without_end);
  EXPECT_EQ(base64_decode(content.base64), build_package_body(product).bytes);

  // Two package texts in one: the first one.
  CompiledPackage second = package_fixtures::make_package("second", {{"G", {}}});
  EnvelopeContent both = extract_base64(text + package_fixtures::package_text(second));
  EXPECT_EQ(base64_decode(both.base64), build_package_body(product).bytes);

  EXPECT_TRUE(extract_base64("x\n=== START ===\nQUJD").start_without_end);
  // An end marker ahead of the start marker does not close the block.
  EXPECT_TRUE(extract_base64("=== END ===\n=== START ===\nQUJD").start_without_end);
  // Extraction does not check the characters; "QU*D" comes back as it is and is left for
  // base64_decode to refuse.
  EXPECT_EQ(extract_base64("=== START ===\nQU*D\n=== END ===").base64, "QU*D");
  // Without markers the whole text is taken as base64, line break included.
  EXPECT_EQ(extract_base64("QUJD\n").base64, "QUJD\n");
  EXPECT_EQ(extract_base64("=== START ===\n=== END ===\n").base64, "");
}

}  // namespace
