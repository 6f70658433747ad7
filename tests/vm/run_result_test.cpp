// The run's answer in plain values: one case per cell type, in both forms.
#include "vm/run_result.h"

#include <gtest/gtest.h>

#include "vm/value_holders.h"

namespace {

using Kind = RunResult::Kind;

// Checks how make_run_result turns a cell into a kind, a number and a text, with its render flag
// on and off. Each test starts from a fresh runtime, builds cells by type tag, fills in the value
// where the case needs one, and compares the outcome. Plain scalars must come out the same in both
// forms, while an XML document changes kind with the flag.
vstack cell_of(var_types type) {
  vstack cell(type);
  return cell;
}

TEST(RunResult, NumbersAndTextsOfEveryScalarType) {
  ZYL_Runtime runtime;
  vstack number = cell_of(TYPE_INT);
  number.ival = -7;
  vstack date = cell_of(TYPE_DATE);
  date.lval = 739000;
  vstack real = cell_of(TYPE_DOUBLE);
  real.dval = 2.5;
  vstack text = cell_of(TYPE_STRING);
  text.text = "h\xC3\xA9";
  struct Case {
    vstack cell;
    Kind kind;
    double number;
    std::string text;
  };
  // The parts a kind does not use are checked too: number stays 0 for the text cell, and text
  // stays empty for the numbers.
  const Case cases[] = {{number, Kind::kNumber, -7, ""},       {date, Kind::kNumber, 739000, ""},
                        {real, Kind::kNumber, 2.5, ""},        {text, Kind::kText, 0, "h\xC3\xA9"},
                        {cell_of(TYPE_UNDEFINED), Kind::kUndefined, 0, ""},
                        {cell_of(TYPE_ARRAY), Kind::kArray, 0, ""}};
  for (const Case& c : cases) {
    for (bool render : {true, false}) {
      const RunResult result = make_run_result(runtime, c.cell, render);
      EXPECT_EQ(result.kind, c.kind) << c.cell.type;
      EXPECT_EQ(result.number, c.number) << c.cell.type;
      EXPECT_EQ(result.text, c.text) << c.cell.type;
    }
  }
}

TEST(RunResult, DocumentsAndReferencesAreRenderedOnlyWhenAskedFor) {
  ZYL_Runtime runtime;
  vstack json = cell_of(TYPE_JSON);
  json.json()->value = nlohmann::json::parse(R"({"a":[1,2]})");
  // JSON comes out as text even with render false, indented by four spaces a level.
  EXPECT_EQ(make_run_result(runtime, json, false).text, "{\n    \"a\": [\n        1,\n        2\n    ]\n}");
  vstack xml = cell_of(TYPE_XML);
  xml.xml()->doc.Parse("<r>x</r>");
  EXPECT_EQ(make_run_result(runtime, xml, true).kind, Kind::kText);
  EXPECT_EQ(make_run_result(runtime, xml, true).text, "x"); // the root's text alone
  EXPECT_EQ(make_run_result(runtime, xml, false).kind, Kind::kXmlDocument);
  EXPECT_EQ(make_run_result(runtime, cell_of(TYPE_JSONREF), false).kind, Kind::kNothing);
  EXPECT_EQ(make_run_result(runtime, cell_of(TYPE_XMLREF), false).kind, Kind::kNothing);
  // Built as a string first, because cell_of(TYPE_JSON) would attach a document, as the first cell
  // here relies on.
  vstack orphan = cell_of(TYPE_STRING);  // a JSON tag without its document
  orphan.type = TYPE_JSON;
  EXPECT_THROW(make_run_result(runtime, orphan, false), std::runtime_error);
}

TEST(RunResult, ContainerCellsWithoutData) {
  ZYL_Runtime runtime;
  vstack none = cell_of(TYPE_CONTAINER);
  // An ival of -1 means no container at all, and must be told apart from a number whose record
  // does not exist.
  none.ival = -1;
  EXPECT_EQ(make_run_result(runtime, none, true).kind, Kind::kContainerNone);
  vstack missing = cell_of(TYPE_CONTAINER);
  missing.ival = 3;  // no such record
  EXPECT_EQ(make_run_result(runtime, missing, true).kind, Kind::kContainerMissing);
}

} // namespace
