// Value cell: copy by tag, holders, setType.
#include <gtest/gtest.h>

#include "vm/value_holders.h"
#include "vm/vstack.h"

namespace {

TEST(ValueCell, CopyOfTextCarriesNoNumbers) {
  vstack source(TYPE_STRING);
  source.text = "abc";
  source.ival = 7;
  source.lval = 8;
  source.dval = 9.5;
  const vstack copy(source);
  EXPECT_EQ(copy.type, TYPE_STRING);
  EXPECT_EQ(copy.text, "abc");
  EXPECT_EQ(copy.ival, 0);
  EXPECT_EQ(copy.lval, 0);
  EXPECT_EQ(copy.dval, 0.0);
}

TEST(ValueCell, XmlCopyIsIndependent) {
  vstack source(TYPE_XML);
  source.xml()->doc.Parse("<a><b>1</b></a>");
  vstack copy(source);
  copy.xml()->doc.FirstChildElement("a")->SetAttribute("changed", "yes");
  EXPECT_EQ(source.xml()->doc.FirstChildElement("a")->Attribute("changed"), nullptr);
  ASSERT_NE(copy.xml()->doc.FirstChildElement("a")->FirstChildElement("b"), nullptr);
}

TEST(ValueCell, AssigningJsonToXmlReplacesTheDocument) {
  vstack json(TYPE_JSON);
  json.json()->value = {{"k", 1}};
  vstack target(TYPE_XML);
  target = json;
  EXPECT_EQ(target.type, TYPE_JSON);
  EXPECT_EQ(target.xml(), nullptr);
  ASSERT_NE(target.json(), nullptr);
  EXPECT_NE(target.json(), json.json());
  EXPECT_EQ(target.json()->value["k"], 1);
}

TEST(ValueCell, SetTypeKeepsOrReplacesTheHolder) {
  vstack cell(TYPE_XML);
  cell.xml()->doc.Parse("<keep/>");
  cell.setType(TYPE_XML);
  EXPECT_NE(cell.xml()->doc.FirstChildElement("keep"), nullptr);
  cell.setType(TYPE_JSON);
  EXPECT_EQ(cell.xml(), nullptr);
  ASSERT_NE(cell.json(), nullptr);
  EXPECT_TRUE(cell.json()->value.is_null());
}

TEST(ValueCell, SelfAssignmentChangesNothing) {
  vstack cell(TYPE_JSON);
  cell.json()->value = "x";
  const JSON_type* holder = cell.json();
  vstack& alias = cell;
  cell = alias;
  EXPECT_EQ(cell.json(), holder);
  EXPECT_EQ(cell.json()->value, "x");
}

TEST(ValueCell, EmptyContainerCopiesAsEmpty) {
  vstack cell(TYPE_CONTAINER);
  cell.ival = -1;
  const vstack copy(cell);
  EXPECT_EQ(copy.type, TYPE_CONTAINER);
  EXPECT_EQ(copy.ival, -1);
}

TEST(ValueCell, JsonCellWithoutHolderCopiesWithoutCrashing) {
  vstack cell;
  cell.type = TYPE_JSON;  // as a JSON parameter filled from the host
  const vstack copy(cell);
  EXPECT_EQ(copy.type, TYPE_JSON);
  EXPECT_EQ(copy.json(), nullptr);
}

TEST(ValueCell, AssignmentKeepsFieldsTheTagDoesNotCover) {
  vstack target(TYPE_INT);
  target.ival = 5;
  target.dval = 2.5;
  vstack source(TYPE_STRING);
  source.text = "t";
  target = source;
  EXPECT_EQ(target.text, "t");
  EXPECT_EQ(target.dval, 2.5);
}

}  // namespace
