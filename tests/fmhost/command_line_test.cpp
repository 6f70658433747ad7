// zylhost's typed arguments, script lines and printed results.
#include "fmhost/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <cstdio>
#include <fstream>

namespace {

// Checks the conversions around a host call: an argument string becomes an fmx::Data, a script
// line becomes a list of fields, a compile console is cut down to its messages, and a result
// becomes plain text or one JSON line. The first test parses each argument and reads the value
// back through result_text, so a row fails when either direction is off. The tests share no state;
// the container test alone writes to disk, in a folder it creates and removes.
TEST(Arguments, PrefixesGiveTypedValues) {
  struct Case {
    const char* argument;
    fmx::DataType type;
    const char* text;
  };
  // One prefix is taken off and the rest is not examined again: text:num:3 stays the text num:3,
  // which is how a text that looks like a typed value can be passed. An unknown prefix such as
  // http: is no error; the whole argument stays text.
  const Case cases[] = {
      {"plain text", fmx::DataType::kText, "plain text"},
      {"num:3.5", fmx::DataType::kNumber, "3.5"},
      {"num:-2", fmx::DataType::kNumber, "-2"},
      {"date:2024-03-01", fmx::DataType::kDate, "2024-03-01"},
      {"time:10:30:00", fmx::DataType::kTime, "10:30:00"},
      {"ts:2024-03-01 10:30:00", fmx::DataType::kTimeStamp, "2024-03-01 10:30:00"},
      {"text:num:3", fmx::DataType::kText, "num:3"},
      {"http://example.invalid/a", fmx::DataType::kText, "http://example.invalid/a"},
      {"", fmx::DataType::kText, ""},
  };
  for (const Case& c : cases) {
    const fmx::Data value = fmhost::parse_argument(c.argument);
    EXPECT_EQ(value.native_type(), c.type) << c.argument;
    EXPECT_EQ(fmhost::result_text(value), c.text) << c.argument;
  }
}

TEST(Arguments, MalformedTypedValuesAreRefused) {
  // The whole remainder must fit the type: num:3x starts with a valid number and still throws, and
  // ts: needs a time as well as a date. An unreadable file raises the same exception type as a
  // malformed value.
  for (const char* bad : {"num:", "num:3x", "date:2024-13-45x", "date:01.03.2024", "time:25", "ts:2024-03-01",
                          "file:/nonexistent/zylhost-test"})
    EXPECT_THROW(fmhost::parse_argument(bad), std::invalid_argument) << bad;
}

TEST(Arguments, FileArgumentIsAContainerHoldingTheFile) {
  // A folder of this process's own: the tests of this file run side by side.
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / ("zylhost-args-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "photo.JPG").string();
  // The explicit length keeps the bytes after the NUL; built from the literal alone, the string
  // would end at "ab" and the sizes below would be 2, not 5.
  std::ofstream(path, std::ios::binary) << std::string("ab\0cd", 5);
  const fmx::Data value = fmhost::parse_argument("file:" + path);
  ASSERT_EQ(value.native_type(), fmx::DataType::kBinary);
  const fmx::BinaryData& binary = value.get_binary_data();
  fmx::Text name;
  ASSERT_TRUE(binary.get_fnam(name));
  EXPECT_EQ(name.utf8(), "photo.JPG");
  // The stream code follows the file's extension regardless of case, since these five bytes are no
  // real JPEG.
  const int jpeg = binary.index_of(fmx::QuadChar('J', 'P', 'E', 'G'));
  ASSERT_GE(jpeg, 0);
  EXPECT_EQ(binary.size_at(jpeg), 5u);
  EXPECT_EQ(fmhost::result_text(value), "[container photo.JPG, 5 bytes]");
  EXPECT_EQ(fmhost::result_json("F", 0, value),
            R"({"function":"F","code":0,"type":"container","result":{"file":"photo.JPG","streams":{"JPEG":5}}})");
  std::filesystem::remove_all(folder);
}

TEST(ScriptLines, FieldsAreTabSeparatedWithEscapes) {
  using namespace std::string_literals;
  using Fields = std::vector<std::string>;
  EXPECT_EQ(fmhost::script_line_fields("ZYL_run\tf\tnum:2"), (Fields{"ZYL_run", "f", "num:2"}));
  // Here \\t is a backslash and a t, so the line has one real tab and two fields. The unknown
  // escape \x keeps its backslash, and the s suffix stops the expected field from being cut at its
  // NUL.
  EXPECT_EQ(fmhost::script_line_fields("F\ta\\tb\\nc\\rd\\\\e\\0f\\x"), (Fields{"F", "a\tb\nc\rd\\e\0f\\x"s}));
  EXPECT_EQ(fmhost::script_line_fields("F\t\t"), (Fields{"F", "", ""}));
  // A trailing carriage return is dropped, so lines with CRLF endings give the same fields.
  EXPECT_EQ(fmhost::script_line_fields("F\r"), (Fields{"F"}));
  EXPECT_TRUE(fmhost::script_line_fields("").empty());
  EXPECT_TRUE(fmhost::script_line_fields("# comment\tx").empty());
}

// The messages of a compile console, without the listing and progress lines around them.
TEST(CompilerMessages, KeepOnlyMessagesAndTheirPositions) {
  // The listing line with WARNING: inside a string literal must not count as a message. A real one
  // has the word at the start of its line and runs on to its position line, which keeps "second
  // line" with its error.
  const std::string console = "Compilation errors: 1\n\nDeb level is: 0\n\n// 1: package p;\nCompiling package p\n"
                              "// 2:   string s = \"WARNING: not a message\";\n\n"
                              "WARNING: Redefining return type of f From INTEGER to DOUBLE\n>At Line number 3 Position: 2\n"
                              "// 3: end\n\nFATAL ERROR: first line\nsecond line\n>At Line number 4 Position: 0\n"
                              "\n: Package read: pSize of binary: 9";
  EXPECT_EQ(fmhost::compiler_messages(console),
            "WARNING: Redefining return type of f From INTEGER to DOUBLE\n>At Line number 3 Position: 2\n"
            "FATAL ERROR: first line\nsecond line\n>At Line number 4 Position: 0\n");
  EXPECT_EQ(fmhost::compiler_messages("ZYL Binary Successfully installed."), "");
  // A message that the console ends without a position is still kept, closed with a newline.
  EXPECT_EQ(fmhost::compiler_messages("FATAL ERROR: cut short"), "FATAL ERROR: cut short\n");
}

TEST(Results, JsonLinesCarryFunctionCodeTypeAndResult) {
  EXPECT_EQ(fmhost::result_json("F", 0, fmx::Data::host_text("a\"b")),
            R"({"function":"F","code":0,"type":"text","result":"a\"b"})");
  // A nonzero code stands beside the result and does not replace it.
  EXPECT_EQ(fmhost::result_json("F", 7, fmx::Data::host_number(2)),
            R"({"function":"F","code":7,"type":"number","result":2})");
  EXPECT_EQ(fmhost::result_json("F", 0, fmx::Data::host_number(0.25)),
            R"({"function":"F","code":0,"type":"number","result":0.25})");
  EXPECT_EQ(fmhost::result_json("F", -1, fmx::Data()), R"({"function":"F","code":-1,"type":"empty","result":""})");
  EXPECT_EQ(fmhost::result_json("F", 0, fmhost::parse_argument("ts:2024-03-01 10:30:00")),
            R"({"function":"F","code":0,"type":"timestamp","result":"2024-03-01 10:30:00"})");
}

} // namespace
