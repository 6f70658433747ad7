// The simulator's calculation engine answers what the plug-in sends, and "?" otherwise.
#include "fmhost/evaluator.h"

#include "fmx/host_link.h"

#include <gtest/gtest.h>

namespace {

// Runs calculation texts through an Evaluator built on a fixed FileInfo and compares the answers,
// mostly as text. Paths, names and the clock come from that FileInfo, so the expected dates do not
// depend on the day of the run. Variables set by Let and fields placed with set_field stay in the
// evaluator for later calls on the same object, so the order of calls matters within a test.
fmhost::FileInfo test_file() {
  fmhost::FileInfo file;
  file.file_name = "Invoices";
  file.application_version = "Server 21.0.1";
  // This path and the documents path lack the final slash, the desktop path has it. The expected
  // answers end in exactly one slash in all three cases.
  file.temporary_path = "/tmp/fm";
  file.desktop_path = "/home/u/Desktop/";
  file.documents_path = "/home/u/Documents";
  file.now = fmx::DateTime{2024, 3, 1, 10, 30, 5};
  return file;
}

std::string text_of(fmhost::Evaluator& evaluator, const std::string& expression) {
  return evaluator.evaluate(expression).get_as_text().utf8();
}

TEST(Evaluator, AnswersTheCalculationsThePluginSends) {
  struct Case {
    const char* expression;
    const char* expected;
  };
  // Function names match without regard to case or spacing. Date takes month, day, year, so date (
  // 12; 11; 2019 ) is 11 December. Unknown names, a division by zero and broken syntax answer "?"
  // and do not throw.
  const Case cases[] = {
      {"Get ( TemporaryPath )", "/tmp/fm/"},
      {"Get(TemporaryPath)", "/tmp/fm/"},
      {"get ( desktoppath )", "/home/u/Desktop/"},
      {"Get(DocumentsPath)", "/home/u/Documents/"},
      {"Get ( FileName )", "Invoices"},
      {"Get ( ApplicationVersion )", "Server 21.0.1"},
      {"3/2", "1.5"},
      {"date ( 12; 11; 2019 )", "2019-12-11"},
      {"Time ( 10; 5; 0 )", "10:05:00"},
      {"Timestamp ( Date(3;1;2024);Time(10;30;0))", "2024-03-01 10:30:00"},
      {"\"a \\\"quoted\\\" text\"", "a \"quoted\" text"},
      {"\"ab\" & 12", "ab12"},
      {"42", "42"},
      {"Let ( x = 2 ; x * 3 )", "6"},
      {"Get ( CurrentDate )", "2024-03-01"},
      {"Get(CurrentTime)", "10:30:05"},
      {"Get ( CurrentTimeStamp )", "2024-03-01 10:30:05"},
      {"get(ActiveModifierKeys)", "0"},
      {"Get ( WindowName )", "?"},
      {"Length ( \"abc\" )", "?"},
      {"UnknownField", "?"},
      {"1/0", "?"},
      {"\"unterminated", "?"},
      {"Let ( $x = 1 ; ", "?"},
  };
  fmhost::Evaluator evaluator(test_file());
  for (const Case& c : cases)
    EXPECT_EQ(text_of(evaluator, c.expression), c.expected) << c.expression;
}

TEST(Evaluator, LetAssignsVariablesThatLaterCalculationsRead) {
  fmhost::Evaluator evaluator(test_file());
  EXPECT_EQ(text_of(evaluator, "Let($x=2.5;1)"), "1");
  EXPECT_EQ(text_of(evaluator, "Let($$name=\"O\\\"Brien\";1)"), "1");
  EXPECT_EQ(text_of(evaluator, "Let($d=Date(3;1;2024);1)"), "1");
  // Bracketed assignments run in order, so $b sees the new $a: 1 + 1 gives 2.
  EXPECT_EQ(text_of(evaluator, "Let ( [ $a = 1 ; $b = $a + 1 ] ; $b )"), "2");

  EXPECT_EQ(text_of(evaluator, "$x"), "2.5");
  EXPECT_EQ(text_of(evaluator, "$$name"), "O\"Brien");
  // A variable keeps the type of its value; it is not stored as text.
  EXPECT_EQ(evaluator.variable("$d")->native_type(), fmx::DataType::kDate);
  EXPECT_EQ(evaluator.variable("$d")->get_as_date_time(), (fmx::DateTime{2024, 3, 1, 0, 0, 0}));
  // An unset variable is empty, whereas an unknown field name answers "?".
  EXPECT_EQ(text_of(evaluator, "$unset"), "");
}

TEST(Evaluator, ADecimalCommaFileReadsAndWritesNumbersWithCommas) {
  fmx::TextFormats comma;
  comma.decimal_point = ',';
  // The formats are shared by the whole process, so the test puts the defaults back at its end;
  // otherwise later tests would read and write decimal commas.
  fmx::set_text_formats(comma);
  fmhost::Evaluator evaluator(test_file());
  EXPECT_EQ(text_of(evaluator, "3/2"), "1,5");
  // The comma is a decimal point here, not a separator: $x becomes 2.5, and doubling it gives 5
  // without trailing zeros.
  EXPECT_EQ(text_of(evaluator, "Let($x=2,500000;1)"), "1");
  EXPECT_EQ(text_of(evaluator, "$x * 2"), "5");
  fmx::set_text_formats(fmx::TextFormats{});
}

TEST(Evaluator, PlacedFieldsAnswerTheirValue) {
  fmhost::Evaluator evaluator(test_file());
  fmx::BinaryData picture;
  picture.add(fmx::QuadChar('J', 'P', 'E', 'G'), 3, "abc");
  evaluator.set_field("Docs::Picture", fmx::Data::host_binary(picture));
  const fmx::Data value = evaluator.evaluate("Docs::Picture");
  ASSERT_EQ(value.native_type(), fmx::DataType::kBinary);
  EXPECT_EQ(value.get_binary_data(), picture);
}

} // namespace
