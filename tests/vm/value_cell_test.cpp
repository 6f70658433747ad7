// Value cell: copy by tag, holders, setType; the slot storage of typed arrays.
#include <gtest/gtest.h>

#include "vm/user_arrays.h"
#include "vm/value_holders.h"
#include "vm/vstack.h"

namespace {

// The copy constructor picks the fields by the tag. For a text cell that is the text alone, and
// numbers left in the source arrive as zero.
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
  // The copy owns a document of its own with the whole tree in it: the new attribute must not show
  // in the source, and the nested element must be there.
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
  // Equal pointers would mean that two cells share one holder, and a change through one would show
  // in the other.
  EXPECT_NE(target.json(), json.json());
  EXPECT_EQ(target.json()->value["k"], 1);
}

// Setting the type a cell already has keeps its holder and content. Another type drops the holder
// and creates an empty one of the new kind, so the JSON value starts as null.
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
  // The address is kept because equal content would not be enough: the same pointer afterwards
  // shows that the holder was neither released nor rebuilt.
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

// Writing the tag directly, without the constructor or setType, creates no holder. The copy has to
// accept the null pointer and stay without a holder too.
TEST(ValueCell, JsonCellWithoutHolderCopiesWithoutCrashing) {
  vstack cell;
  cell.type = TYPE_JSON;  // as a JSON parameter filled from the host
  const vstack copy(cell);
  EXPECT_EQ(copy.type, TYPE_JSON);
  EXPECT_EQ(copy.json(), nullptr);
}

// Unlike the copy constructor, which leaves the other numbers zero, assignment onto an existing
// cell leaves the old dval in place. Code must therefore read only the fields that the tag covers.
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

// The slots of a typed array: grown past many reallocations, copied independently,
// moved, resized with zeros and shrunk without losing what they hold.
TEST(NumberSlotsStorage, GrowsCopiesMovesAndShrinks) {
  NumberSlots slots;
  for (int64_t k = 0; k < 100000; ++k) slots.push_back(NumberSlot{k * 3});
  ASSERT_EQ(slots.size(), 100000u);
  EXPECT_EQ(slots[99999].whole, 299997);

  NumberSlots copy(slots);
  copy[0].whole = -1;
  EXPECT_EQ(slots[0].whole, 0);
  NumberSlots small;
  small.push_back(NumberSlot{5});
  small = slots;  // into a smaller block
  EXPECT_EQ(small.size(), slots.size());
  EXPECT_EQ(small[50000].whole, 150000);

  NumberSlots moved(std::move(copy));
  EXPECT_EQ(moved[0].whole, -1);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from store is empty

  // Growing again must not bring back old values: slot 5 held 15 before the cut to three slots and
  // has to read 0 now, while slot 2 keeps its 6.
  slots.resize(3);
  slots.resize(6);
  EXPECT_EQ(slots[2].whole, 6);
  EXPECT_EQ(slots[5].whole, 0);
  slots.shrink_to_fit();
  slots.pop_back();
  EXPECT_EQ(slots.size(), 5u);
  // Shrinking an empty store may leave it without a block, so the push that follows checks that it
  // can start again from nothing.
  slots.clear();
  slots.shrink_to_fit();
  EXPECT_TRUE(slots.empty());
  slots.push_back(NumberSlot{7});
  EXPECT_EQ(slots[0].whole, 7);
}
