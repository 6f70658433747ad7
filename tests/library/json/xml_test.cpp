// XML values and paths: text forms, references, keys and counts, stores of texts and
// elements, CONVERT2XML, attributes, and the conversions between XML and JSON.
#include "library/xml_paths.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include "library/xml_json.h"
#include "library/xml_values.h"

namespace {

using nlohmann::json;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using zyl::ValueView;

// A document as the value cells hold them.
struct Doc {
  // The first argument turns entity processing on, so "&lt;" in a text is read as "<"; the second
  // keeps blanks in texts as they were written.
  XMLDocument doc{true, tinyxml2::PRESERVE_WHITESPACE};
  // Without a text the document has no root, which several tests need as a starting state. A parse
  // error leaves the constructor as an exception.
  explicit Doc(const char* text = nullptr) {
    if (text) zyl::parseXmlText(doc, text);
  }
  // The whole document in compact form.
  std::string compact() {
    // A null file makes the printer write to memory, and true selects the form without line breaks
    // or indentation, so expected texts can be compared whole.
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    // The characters belong to the printer, which ends with this function; the returned string is
    // a copy made before that.
    return printer.CStr();
  }
};

// Turns the outcome of an action into a text that can be compared. It catches std::exception, so
// runtime errors and the JSON library's own errors both arrive here, and a missing throw shows up
// as a mismatch with "no error".
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(ConvertXMLtoString, TextAloneEmptyOrPrintedWithDeclaration) {
  Doc text_only("<r>abc</r>");
  // An element that holds only text yields the bare text without tags; child elements switch to
  // the full printed form with a declaration and an indent of four.
  EXPECT_EQ(zyl::ConvertXMLtoString(text_only.doc.RootElement()), "abc");
  Doc empty("<r/>");
  EXPECT_EQ(zyl::ConvertXMLtoString(empty.doc.RootElement()), "");
  Doc nested("<r a=\"1\"><b>t</b><c/></r>");
  EXPECT_EQ(zyl::ConvertXMLtoString(nested.doc.RootElement()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<r a=\"1\">\n    <b>t</b>\n    <c/>\n</r>\n");
  EXPECT_EQ(error_of([] { zyl::ConvertXMLtoString(nullptr); }),
            "Specified key not found in XML document.");
}

TEST(ParseXmlText, MalformedAndTooDeepTextsAreParsingErrors) {
  std::string nested;
  // The tags are never closed, but the nesting alone is already far beyond what the parser
  // accepts.
  for (int i = 0; i < 1000; ++i) nested += "<a>";
  const char* texts[] = {"<r><unclosed></r>", "<", "<r a=1/>", "<r></r><"};
  for (const char* text : texts) {
    Doc doc;
    EXPECT_EQ(error_of([&] { zyl::parseXmlText(doc.doc, text); }), "XML parsing error.") << text;
    // After a failed parse the document has no root left, so a caller cannot go on with half of a
    // tree.
    EXPECT_EQ(doc.doc.RootElement(), nullptr);
  }
  Doc doc;
  EXPECT_EQ(error_of([&] { zyl::parseXmlText(doc.doc, nested); }), "XML parsing error.");
}

TEST(FindXmlNode, FirstStepMayNameTheRoot) {
  Doc doc("<root><item>1</item><item>2</item><other/></root>");
  // "root.item" and "item" must give the same element: the first step is matched with the root's
  // name and otherwise looked up below the root. Without an index the first element of that name
  // is taken.
  XMLElement* with_root = zyl::findXmlNode(&doc.doc, "root.item", false);
  XMLElement* without = zyl::findXmlNode(&doc.doc, "item", false);
  ASSERT_NE(with_root, nullptr);
  EXPECT_EQ(with_root, without);
  EXPECT_STREQ(zyl::findXmlNode(&doc.doc, "item[2]", false)->GetText(), "2");
  EXPECT_EQ(zyl::findXmlNode(&doc.doc, "", false), doc.doc.RootElement());
}

TEST(FindXmlNode, CreatesMissingElementsUpToTheIndex) {
  Doc doc("<r><item>1</item></r>");
  // With creation on, index 3 makes the missing second and third items, and "sub" goes into the
  // third only.
  XMLElement* third = zyl::findXmlNode(&doc.doc, "item[3].sub", true);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(doc.compact(), "<r><item>1</item><item/><item><sub/></item></r>");
  Doc empty;
  // In a document without a root the first step becomes the root.
  zyl::findXmlNode(&empty.doc, "top.child", true);
  EXPECT_EQ(empty.compact(), "<top><child/></top>");
}

TEST(FindXmlNode, ReportsMissingNodesAndDocuments) {
  Doc doc("<r><a/></r>");
  EXPECT_EQ(error_of([&] { zyl::findXmlNode(&doc.doc, "a.b", false); }),
            "XML path referencing non-existent node: b, at path: a.b");
  // The message names the step without its index: "a" exists once, and it is the second one that
  // is missing.
  EXPECT_EQ(error_of([&] { zyl::findXmlNode(&doc.doc, "a[2]", false); }),
            "XML path referencing non-existent node: a, at path: a[2]");
  Doc empty;
  // Without creation a document that has no root is reported in its own words, apart from a
  // missing node. A null document is refused even with creation on.
  EXPECT_EQ(error_of([&] { zyl::findXmlNode(&empty.doc, "a", false); }),
            "XML not initialized (findXmlNode)");
  EXPECT_EQ(error_of([] { zyl::findXmlNode(nullptr, "a", true); }),
            "XML allocation error (findXmlNode)");
}

TEST(XmlKeysAndCounts, ListAndCountChildElements) {
  Doc doc("<r><a><x/><y/><x/></a><b>t</b></r>");
  XMLElement* root = doc.doc.RootElement();
  // The flag matters for the empty path: true lists the root's own name, false the names of its
  // children.
  EXPECT_EQ(zyl::listXmlKeys(root, true, ""), "r");
  EXPECT_EQ(zyl::listXmlKeys(root, false, ""), "a\rb");
  // Repeated names are kept, in document order, and joined with CR.
  EXPECT_EQ(zyl::listXmlKeys(root, true, "a"), "x\ry\rx");
  EXPECT_EQ(zyl::listXmlKeys(root, true, "missing"), "");

  struct Case {
    const char* path;
    int count;
  };
  // An element without child elements counts as 1, whether it holds text like "b" or nothing like
  // "a.x". "r.r" counts 2 like "r" itself, while "r.a.a" finds nothing and gives -1.
  const Case cases[] = {{"", 2}, {"r", 2}, {"r.a", 3}, {"a", 3}, {"b", 1}, {"a.x", 1},
                        {"missing", -1}, {"r.r", 2}, {"r.a.a", -1}};
  for (const Case& c : cases) EXPECT_EQ(zyl::getCountFromXMLPath(root, c.path), c.count) << c.path;
  // No element at all counts 0, unlike a path that finds nothing in an existing tree.
  EXPECT_EQ(zyl::getCountFromXMLPath(nullptr, ""), 0);
}

TEST(CreateAndSetXMLPath, StoresTextsAndElements) {
  struct Case {
    const char* before;  // empty: a document without root
    const char* key;     // user path
    const char* text;    // a text value, or null for the element `source`
    const char* source;
    const char* after;
  };
  // The name intermediateRoot marks a wrapper: a store copies the children and leaves the wrapper
  // out.
  const char* const group = "<intermediateRoot><a/><b/></intermediateRoot>";
  // Appending to a lone empty element fills it instead of adding a second one. An element store
  // replaces the target's children unless the key ends in "+", which keeps them; "[]" puts the
  // element into a new sibling. A store at the root itself keeps what is there and adds to it.
  const Case cases[] = {
      {"", "r.a", "v", nullptr, "<r><a>v</a></r>"},
      {"<r><a>old</a></r>", "r.a", "new", nullptr, "<r><a>new</a></r>"},
      {"<r><a>x</a></r>", "r.a[]", "y", nullptr, "<r><a>x</a><a>y</a></r>"},
      {"<r><a/></r>", "r.a[]", "y", nullptr, "<r><a>y</a></r>"},
      {"<r/>", "r", "t", nullptr, "<r>t</r>"},
      // Indexes pick (and make) elements of the name before them.
      {"<r/>", "r.0", "t", nullptr, "<r>t</r>"},
      {"<r><a>1</a><a>2</a></r>", "r.a[2]", "x", nullptr, "<r><a>1</a><a>x</a></r>"},
      {"<r><a>1</a></r>", "r.a[3].b", "t", nullptr, "<r><a>1</a><a/><a><b>t</b></a></r>"},
      // A first step that does not name the root is taken below the root.
      {"<r><a>1</a></r>", "b", "2", nullptr, "<r><a>1</a><b>2</b></r>"},
      {"", "top", nullptr, "<s><v>1</v></s>", "<top><s><v>1</v></s></top>"},
      {"<r><k>old</k></r>", "r", nullptr, "<s/>", "<r><k>old</k><s/></r>"},
      {"<r><a><old/></a></r>", "r.a", nullptr, "<s/>", "<r><a><s/></a></r>"},
      {"<r><a><old/></a></r>", "r.a+", nullptr, "<s/>", "<r><a><old/><s/></a></r>"},
      {"<r><a><old/></a></r>", "r.a[]", nullptr, "<s/>", "<r><a><old/></a><a><s/></a></r>"},
      {"<r><a>1</a><a>2</a></r>", "r.a[2]", nullptr, "<s/>", "<r><a>1</a><a><s/></a></r>"},
      {"<r/>", "r.x.y", nullptr, "<s/>", "<r><x><y><s/></y></x></r>"},
      // The wrapper of a group stands for all its children.
      {"<r/>", "r.g", nullptr, group, "<r><g><a/><b/></g></r>"},
      {"<r/>", "r", nullptr, group, "<r><a/><b/></r>"},
  };
  for (const Case& c : cases) {
    Doc doc(*c.before ? c.before : nullptr);
    Doc source(c.source);
    // For text cases the source document has no root; its null element is never used, because the
    // text is chosen first.
    const ValueView value =
        c.text ? ValueView::of_text(c.text) : ValueView::of_xml(source.doc.RootElement());
    zyl::storeXmlAtKey(doc.doc, c.key, value);
    EXPECT_EQ(doc.compact(), c.after) << c.before << " " << c.key;
  }
}

TEST(CreateAndSetXMLPath, StoresOtherValuesAsTheirText) {
  Doc doc("<r/>");
  zyl::storeXmlAtKey(doc.doc, "r.i", ValueView::of_int(5));
  zyl::storeXmlAtKey(doc.doc, "r.d", ValueView::of_double(1.5));
  // 3661 seconds are one hour, one minute and one second. Doubles are stored with six decimals, as
  // in the plain text form.
  zyl::storeXmlAtKey(doc.doc, "r.t", ValueView::of_seconds(zyl::ValueKind::Time, 3661));
  EXPECT_EQ(doc.compact(), "<r><i>5</i><d>1.500000</d><t>01:01:01</t></r>");
}

TEST(CreateAndSetXMLPath, ElementStoreErrorsAndSelfCopies) {
  Doc doc("<r><a>1</a></r>");
  Doc source("<s/>");
  EXPECT_EQ(error_of([&] {
              // An element store does not make missing siblings: with a single "a", index 3 is an
              // error, while a text store would create up to it.
              zyl::storeXmlAtKey(doc.doc, "r.a[3]", ValueView::of_xml(source.doc.RootElement()));
            }),
            "Index out of range.");
  // A document has one root, so an index of 2 on the root step is refused even for a text store.
  EXPECT_EQ(error_of([&] { zyl::storeXmlAtKey(doc.doc, "r[2].a", ValueView::of_text("t")); }),
            "Index out of range.");
  // The two arrays fail differently: this one is reported as not implemented for XML, the one made
  // with false as out of range.
  EXPECT_EQ(error_of([&] { zyl::storeXmlAtKey(doc.doc, "r.a", ValueView::of_array(true)); }),
            "Not yet implemented (Arrays to XML)");
  EXPECT_EQ(error_of([&] { zyl::storeXmlAtKey(doc.doc, "r.a", ValueView::of_array(false)); }),
            "Index out of range: User_arrays");

  // A source inside the target survives the clearing of the target's children.
  Doc nested("<r><a><b>keep</b></a></r>");
  const XMLElement* inner = nested.doc.RootElement()->FirstChildElement("a")->FirstChildElement("b");
  // The store clears the children of "a", and the source is one of them. It has to be copied
  // before the clearing, or its memory would be gone when it is read.
  zyl::storeXmlAtKey(nested.doc, "r.a", ValueView::of_xml(inner));
  EXPECT_EQ(nested.compact(), "<r><a><b>keep</b></a></r>");
  // A target that is the source's parent receives the copies once.
  Doc self("<r><a/></r>");
  // The source comes before the receiving parent in the arguments, and the source element itself
  // is copied, not only what it contains.
  zyl::insertChildEllements(self.doc, self.doc.RootElement()->FirstChildElement("a"),
                            self.doc.RootElement());
  EXPECT_EQ(self.compact(), "<r><a/><a/></r>");
}

TEST(StoreXmlAtKey, JsonValuesGoInAsARootElement) {
  Doc doc("<r><t/></r>");
  // Members come out in the library's sorted order, "a" before "b". The array turns into one "a"
  // element for each entry, and its null into an empty one.
  const json value = json::parse(R"({"b":"2","a":["x",{"c":"3"},null]})");
  zyl::storeXmlAtKey(doc.doc, "r.t", ValueView::of_json(&value));
  EXPECT_EQ(doc.compact(), "<r><t><Root><a>x</a><a><c>3</c></a><a/><b>2</b></Root></t></r>");
}

TEST(ConvertValuesToXml, BuildsDocumentsFromValues) {
  struct Case {
    std::vector<ValueView> values;
    const char* expected;
  };
  // A lone scalar gets the wrapper twice, once as the root and once as the name of its element.
  // Text that is markup becomes the document itself. True is written as 1, and a pair whose value
  // is an array leaves no element.
  const Case cases[] = {
      {{ValueView::of_int(5)}, "<intermediateRoot><intermediateRoot>5</intermediateRoot></intermediateRoot>"},
      {{ValueView::of_text("<a><b>1</b></a>")}, "<a><b>1</b></a>"},
      {{ValueView::of_text("plain")},
       "<intermediateRoot><intermediateRoot>plain</intermediateRoot></intermediateRoot>"},
      {{ValueView::of_text("k"), ValueView::of_int(1), ValueView::of_text("j"), ValueView::of_bool(true)},
       "<intermediateRoot><k>1</k><j>1</j></intermediateRoot>"},
      {{ValueView::of_array(true)}, ""},
      {{ValueView::of_text("k"), ValueView::of_array(true), ValueView::of_text("n"), ValueView::of_long(7)},
       "<intermediateRoot><n>7</n></intermediateRoot>"},
  };
  for (const Case& c : cases) {
    // Starting from a filled document shows that the conversion replaces the old content; for the
    // lone array nothing remains.
    Doc doc("<old/>");
    zyl::convertValuesToXml(c.values, doc.doc);
    EXPECT_EQ(doc.compact(), c.expected);
  }
  Doc doc;
  EXPECT_EQ(error_of([&] {
              // Text that begins with "<" is taken as markup, so a fault in it is an error and not
              // stored as plain text.
              const std::vector<ValueView> values{ValueView::of_text("<broken")};
              zyl::convertValuesToXml(values, doc.doc);
            }),
            "XML parsing error.");
  EXPECT_EQ(error_of([&] {
              const std::vector<ValueView> values{ValueView::of_array(false)};
              zyl::convertValuesToXml(values, doc.doc);
            }),
            "Index out of range: User arrays");
  EXPECT_EQ(error_of([&] {
              // As with JSON, the number in the message is the position of the array in the list,
              // the second value here.
              const std::vector<ValueView> values{ValueView::of_text("k"), ValueView::of_array(false)};
              zyl::convertValuesToXml(values, doc.doc);
            }),
            "Index out of range(2): User arrays");
}

TEST(ConvertValuesToXml, XmlValuesAreCopiedIn) {
  Doc source("<intermediateRoot><a>1</a><b>2</b></intermediateRoot>");
  Doc doc;
  // The view points at an element owned by the source document, which must therefore live until
  // the conversion is done.
  const std::vector<ValueView> values{ValueView::of_text("group"),
                                      ValueView::of_xml(source.doc.RootElement())};
  zyl::convertValuesToXml(values, doc.doc);
  // The wrapper of the source disappears: "group" holds "a" and "b" directly.
  EXPECT_EQ(doc.compact(), "<intermediateRoot><group><a>1</a><b>2</b></group></intermediateRoot>");
}

TEST(XmlAttributes, ReadAsXmlAndWrittenBack) {
  Doc doc(R"(<r><plain/><rich x="1" y=""/></r>)");
  const XMLElement* plain = doc.doc.RootElement()->FirstChildElement("plain");
  XMLElement* rich = doc.doc.RootElement()->FirstChildElement("rich");
  Doc attributes;
  EXPECT_FALSE(zyl::getAttributesAsXml(plain, attributes.doc));
  EXPECT_FALSE(zyl::hasElementAttributes(plain));
  ASSERT_TRUE(zyl::getAttributesAsXml(rich, attributes.doc));
  EXPECT_TRUE(zyl::hasElementAttributes(rich));
  // Each attribute becomes a child element. The empty "y" keeps an empty text and is printed as an
  // open and a close tag, which lets it be written back as y="".
  EXPECT_EQ(attributes.compact(), "<intermediateRoot><x>1</x><y></y></intermediateRoot>");

  XMLElement* target = doc.doc.RootElement()->FirstChildElement("plain");
  zyl::setAttributesFromXml(target, attributes.doc.RootElement());
  Doc update("<set><x>2</x><z>3</z><skip/></set>");
  // Attributes are merged: "x" is overwritten, "y" stays, "z" is added, and "skip", an element
  // without any text, sets nothing.
  zyl::setAttributesFromXml(target, update.doc.RootElement());
  EXPECT_EQ(doc.compact(), R"(<r><plain x="2" y="" z="3"/><rich x="1" y=""/></r>)");
  // Attributes do not make an element non-empty, and a null element counts as empty too.
  EXPECT_TRUE(zyl::isElementEmpty(target));
  EXPECT_FALSE(zyl::isElementEmpty(doc.doc.RootElement()));
  EXPECT_TRUE(zyl::isElementEmpty(nullptr));
}

TEST(XmlToJson, ElementsBecomeMembersAndTheLastNameWins) {
  Doc doc(R"(<r><a x="1">t</a><a>u</a></r>)");
  // An attribute becomes a member next to its element, named by element and attribute. The second
  // "a" overwrites the text of the first, but the first one's "a_x" remains, since the second has
  // no attribute to replace it.
  EXPECT_EQ(zyl::xmlDocumentToJson(doc.doc), json::parse(R"({"r":{"a":"u","a_x":"1"}})"));
  Doc mixed(R"(<r id="7"><n>text<sub>s</sub></n><!-- c --><e/></r>)");
  // Text beside child elements is dropped, and neither the comment nor the empty "e" leaves a
  // member. The attribute of the root lands at the top level as "r_id".
  EXPECT_EQ(zyl::xmlDocumentToJson(mixed.doc), json::parse(R"({"r":{"n":{"sub":"s"}},"r_id":"7"})"));
  EXPECT_EQ(zyl::xmlElementToJson(mixed.doc.RootElement()->FirstChildElement("n")),
            json::parse(R"({"n":{"sub":"s"}})"));
  Doc empty;
  EXPECT_TRUE(zyl::xmlDocumentToJson(empty.doc).is_null());
}

TEST(JsonToXml, ConvertsMembersAttributesAndArrays) {
  struct Case {
    const char* json_text;
    const char* xml;
  };
  // "attributes" sets the attributes of its element and also stays as a child. An empty array
  // leaves one empty element, a null in an array an empty entry, and a scalar at the top only the
  // bare Root.
  const Case cases[] = {
      {R"({"a":"1"})", "<Root><a>1</a></Root>"},
      {R"({"p":{"attributes":{"id":"9"},"n":"x"}})",
       R"(<Root><p id="9"><attributes><id>9</id></attributes><n>x</n></p></Root>)"},
      {R"({"l":[]})", "<Root><l/></Root>"},
      {R"({"l":[{"i":"a"},null,"b"]})", "<Root><l><i>a</i></l><l/><l>b</l></Root>"},
      {"5", "<Root/>"},
  };
  for (const Case& c : cases) {
    Doc doc;
    zyl::jsonToXmlDocument(json::parse(c.json_text), doc.doc);
    EXPECT_EQ(doc.compact(), c.xml) << c.json_text;
  }
  // Refused before the document changes.
  const char* rejected[] = {R"({"a":"1","n":1})", R"({"b":true})", R"({"z":null})", R"({"l":["x",1]})",
                            R"({"p":{"attributes":{"id":1}}})"};
  for (const char* text : rejected) {
    Doc doc("<keep/>");
    const std::string message = error_of([&] { zyl::jsonToXmlDocument(json::parse(text), doc.doc); });
    // Only the part of the library's message that matters is looked for; the rest of its wording
    // may differ.
    EXPECT_NE(message.find("type must be string"), std::string::npos) << text << ": " << message;
    EXPECT_EQ(doc.compact(), "<keep/>") << text;
  }
  // Elements of an array inside an array, or of an array at the top, would be named by
  // their index, which is no XML name.
  const std::pair<const char*, const char*> unnamed[] = {
      {R"({"l":[["a","b"]]})", R"(Invalid element name in JSON at path "l[1][1]": 0)"},
      {R"(["x","y"])", R"(Invalid element name in JSON at path "[1]": 0)"},
  };
  for (const auto& c : unnamed) {
    Doc doc("<keep/>");
    // The path in the message counts from 1, while the refused name after the colon is the 0-based
    // index.
    EXPECT_EQ(error_of([&] { zyl::jsonToXmlDocument(json::parse(c.first), doc.doc); }), c.second);
    EXPECT_EQ(doc.compact(), "<keep/>") << c.first;
  }
}

TEST(XmlNames, OnlyXmlNamesAreNames) {
  // Letters beyond ASCII are allowed, and so is a colon. Combining marks and the middle dot are
  // valid only after the first character.
  for (const char* name : {"a", "_a", "a-b.c_d", "A9", "caf\xC3\xA9", "\xE5\x90\x8D\xE5\x89\x8D", "a\xCC\x80",
                           "x:y", "\xCE\x91\xC2\xB7\xCE\x92"})
    EXPECT_TRUE(zyl::isXmlName(name)) << name;
  // The views with an explicit length carry bytes that a plain C string would cut off at the zero.
  for (std::string_view name : {std::string_view(""), std::string_view("a b"), std::string_view("1"),
                                std::string_view("-a"), std::string_view(".a"), std::string_view("a\0b", 3),
                                std::string_view("a\tb"), std::string_view("a<b"), std::string_view("a\xFF"),
                                std::string_view("\xC3\x97"),            // U+00D7, a sign
                                std::string_view("a\xC2\xA0"),           // no-break space
                                std::string_view("\xCC\x80" "a"),           // a combining mark first
                                std::string_view("a\xEF\xBF\xBF")})     // U+FFFF
    EXPECT_FALSE(zyl::isXmlName(name)) << name;
  // Bytes that cannot be shown are written as escapes, so the zero byte does not cut the message
  // short. The second argument says where the name was found.
  EXPECT_EQ(error_of([] { zyl::checkXmlName(std::string_view("a\0b\xFF", 4), "key"); }),
            "Invalid element name in key: a\\x00b\\xFF");
}

TEST(IsOnlyDigits, DigitsOnly) {
  // Empty text passes, so a caller that needs a number has to check for emptiness itself.
  EXPECT_TRUE(zyl::isOnlyDigits(""));
  EXPECT_TRUE(zyl::isOnlyDigits("0123"));
  EXPECT_FALSE(zyl::isOnlyDigits("1a"));
  EXPECT_FALSE(zyl::isOnlyDigits("-1"));
}

}  // namespace

namespace {

// Indexed steps start from where the previous ones led; an element store that clears
// the children, a parse and a JSON conversion into the same document all drop those
// positions, so later steps walk what the document holds now.
TEST(XmlIndexedSteps, StayCorrectAfterElementsAreRemoved) {
  Doc doc("<r><list/></r>");
  // Each round asks for the index just after the last item, so one new item is made per store.
  for (int i = 1; i <= 6; ++i) zyl::storeXmlAtKey(doc.doc, "r.list.item[" + std::to_string(i) + "]", ValueView::of_int(i));
  // This lookup leaves a position at the fifth item, which the element store below then removes.
  EXPECT_STREQ(zyl::findXmlNode(&doc.doc, "r.list.item[5]", false)->GetText(), "5");
  Doc empty("<n/>");
  zyl::storeXmlAtKey(doc.doc, "r.list", ValueView::of_xml(empty.doc.RootElement()));
  // The new count must start from nothing: "n" has another name and does not count, so seven items
  // are made and the text goes into the last.
  zyl::storeXmlAtKey(doc.doc, "r.list.item[7]", ValueView::of_text("w"));
  EXPECT_EQ(doc.compact(), "<r><list><n/><item/><item/><item/><item/><item/><item/><item>w</item></list></r>");

  EXPECT_STREQ(zyl::findXmlNode(&doc.doc, "r.list.item[7]", false)->GetText(), "w");
  // Positions further down the replaced children go too.
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      // The values 11 to 33 differ for each pair of indexes, and the stores leave positions at two
      // depths, the items and the subs below them.
      zyl::storeXmlAtKey(doc.doc, "r.list.item[" + std::to_string(i) + "].sub[" + std::to_string(j) + "]",
                         ValueView::of_int(10 * i + j));
    }
  }
  zyl::storeXmlAtKey(doc.doc, "r.list", ValueView::of_xml(empty.doc.RootElement()));
  // The old first item had three subs. A position kept from it would point into removed elements;
  // instead one item with three new subs is made.
  zyl::storeXmlAtKey(doc.doc, "r.list.item[1].sub[3]", ValueView::of_text("x"));
  EXPECT_EQ(doc.compact(), "<r><list><n/><item><sub/><sub/><sub>x</sub></item></list></r>");
  zyl::parseXmlText(doc.doc, "<r><list><item>a</item><item>b</item></list></r>");
  // Before this parse there was no seventh item left either, but a stale count could still claim
  // one; the new text holds just two.
  EXPECT_EQ(error_of([&] { zyl::findXmlNode(&doc.doc, "r.list.item[7]", false); }),
            "XML path referencing non-existent node: item, at path: r.list.item[7]");
  EXPECT_STREQ(zyl::findXmlNode(&doc.doc, "r.list.item[2]", false)->GetText(), "b");
  zyl::jsonToXmlDocument(json::parse(R"({"list":{"item":["c","d","e"]}})"), doc.doc);
  // The conversion names the root Root, so the path starts with it. Creation is on, yet the third
  // item exists and is found, not made.
  EXPECT_STREQ(zyl::findXmlNode(&doc.doc, "Root.list.item[3]", true)->GetText(), "e");
}

// Stores and references make no element deeper than the XML parser reads (98 levels);
// the refusal changes nothing.
TEST(XmlNesting, StoresStopWhereTheParserStops) {
  std::string path = "a";
  // Gives 98 steps, each making one element, which is exactly the limit.
  for (int i = 2; i <= 98; ++i) path += ".a";
  Doc doc;
  // The text adds no level of its own, so this store still fits.
  zyl::storeXmlAtKey(doc.doc, path, ValueView::of_text("v"));
  EXPECT_EQ(zyl::xmlNestingLevels(doc.doc.RootElement()), 98);
  // Printing and parsing again proves that the deepest tree a store can make is one the parser can
  // read back.
  Doc reread(zyl::ConvertXMLtoString(doc.doc.RootElement()).c_str());
  EXPECT_EQ(zyl::xmlNestingLevels(reread.doc.RootElement()), 98);
  const std::string before = doc.compact();
  EXPECT_EQ(error_of([&] { zyl::storeXmlAtKey(doc.doc, path + ".b", ValueView::of_text("v")); }),
            "Path too deep: 99 levels (limit 98)");
  // Resolving with creation on is held to the same limit as a store, since it would make the same
  // element.
  EXPECT_EQ(error_of([&] { zyl::findXmlNode(&doc.doc, path + ".b", true); }), "Path too deep: 99 levels (limit 98)");
  Doc source("<s><t/></s>");
  // Cutting the last ".a" leaves 97 steps. The source "s" with its child "t" has two levels, so
  // placing it there would reach 99.
  const std::string path97 = path.substr(0, path.size() - 2);
  EXPECT_EQ(error_of([&] { zyl::storeXmlAtKey(doc.doc, path97, ValueView::of_xml(source.doc.RootElement())); }),
            "Path too deep: 99 levels (limit 98)");
  // The direct insert makes the same sum itself, 97 levels above and 2 below, and does not rely on
  // a store to have checked it.
  EXPECT_EQ(error_of([&] { zyl::insertChildEllements(doc.doc, source.doc.RootElement(), zyl::findXmlNode(&doc.doc, path97, false)); }),
            "Path too deep: 99 levels (limit 98)");
  EXPECT_EQ(doc.compact(), before);
}

}  // namespace

namespace {

using namespace std::string_literals;

// XML 1.0 holds TAB, LF, CR and the characters from U+0020 on but U+FFFE, U+FFFF and
// the surrogates, written in UTF-8; the first other byte is the fault, counted from 1.
TEST(XmlTextFault, NamesTheFirstCharacterXmlCannotHold) {
  // These sit on the edges of the allowed ranges: U+FFFD just below U+FFFE, U+D7FF and U+E000 on
  // both sides of the surrogates, and the last code point U+10FFFF. The DEL character and U+0080
  // are accepted too.
  const std::string fit[] = {"",  "plain", "\t\n\r", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\x7F\xC2\x80",
                             "\xEF\xBF\xBD\xEF\xBF\xBC", "\xED\x9F\xBF\xEE\x80\x80", "\xF4\x8F\xBF\xBF", "<&>\"'"};
  for (const std::string& text : fit) EXPECT_EQ(zyl::xmlTextFault(text), "") << text;
  // Positions count bytes, not characters, and only the first fault is named. The s suffix keeps
  // the zero byte inside the string, where a plain literal would end.
  const std::pair<std::string, const char*> faults[] = {
      {"b\0c"s, "zero byte at byte 2"},
      {"\x01"s, "control character 0x01 at byte 1"},
      {"ab\x1F"s, "control character 0x1F at byte 3"},
      {"\x0B\x0C"s, "control character 0x0B at byte 1"},
      {"x\xEF\xBF\xBE"s, "U+FFFE at byte 2"},
      {"\xEF\xBF\xBF"s, "U+FFFF at byte 1"},
      {"caf\xE9"s, "bytes that are not UTF-8 at byte 4"},
      {"\x80"s, "bytes that are not UTF-8 at byte 1"},
      {"\xC0\xAF"s, "bytes that are not UTF-8 at byte 1"},          // overlong
      {"\xE0\x80\xAF"s, "bytes that are not UTF-8 at byte 1"},      // overlong
      {"\xF0\x80\x80\xAF"s, "bytes that are not UTF-8 at byte 1"},  // overlong
      {"\xED\xA0\x80"s, "bytes that are not UTF-8 at byte 1"},      // a surrogate
      {"\xF4\x90\x80\x80"s, "bytes that are not UTF-8 at byte 1"},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80"s, "bytes that are not UTF-8 at byte 1"},
      {"ok\xE2\x82"s, "bytes that are not UTF-8 at byte 3"},        // cut at the end
      {"\xC3"s, "bytes that are not UTF-8 at byte 1"},
      {"\xC3(", "bytes that are not UTF-8 at byte 1"},
  };
  for (const auto& [text, fault] : faults) EXPECT_EQ(zyl::xmlTextFault(text), fault) << text;
}

// Stores of texts, JSON conversions and attributes set from an xml value refuse a text
// XML cannot hold before anything changes, naming the path.
TEST(XmlTexts, RefusedTextsLeaveTheDocument) {
  Doc doc("<r><a k=\"1\">t</a></r>");
  const std::string before = doc.compact();
  // Neither "new" nor its second element exists yet, so the unchanged document below shows that
  // the text is checked before any element of the path is made.
  EXPECT_EQ(error_of([&] { zyl::storeXmlAtKey(doc.doc, "a.new[2].deeper", ValueView::of_text("b\0c"s)); }),
            "Text not allowed in XML at path \"a.new[2].deeper\": zero byte at byte 2");
  EXPECT_EQ(error_of([&] { zyl::createAndSetXMLPath(doc.doc, "r.b.c", "\x01", true); }),
            "Text not allowed in XML at path \"r.b.c\": control character 0x01 at byte 1");
  EXPECT_EQ(doc.compact(), before);

  // JSON: the path of the string inside the value, in a store and in a conversion.
  const json value = json::parse(R"({"a":{"attributes":{"k":"ok"},"list":["x","y"]}})");
  // One pointer leads to an attribute and one to an array entry, since both end up as XML text.
  for (const char* pointer : {"/a/attributes/k", "/a/list/1"}) {
    json bad = value;
    bad[json::json_pointer(pointer)] = "a\x02";
    // The fourth character of the pointer tells the two cases apart: "attributes" or "list". Entry
    // 1 of the pointer is reported as list[2], because messages use user indexes.
    const std::string place = pointer[3] == 'a' ? "a.attributes.k" : "a.list[2]";
    const std::string expected = "Text not allowed in XML at path \"" + place + "\": control character 0x02 at byte 2";
    EXPECT_EQ(error_of([&] { zyl::storeXmlAtKey(doc.doc, "b", ValueView::of_json(&bad)); }), expected);
    // The path in the message starts inside the JSON value, so a store at "b" and a whole
    // conversion give the same text.
    EXPECT_EQ(error_of([&] { zyl::jsonToXmlDocument(bad, doc.doc); }), expected);
    EXPECT_EQ(doc.compact(), before);
  }

  // An xml value made by other code than the language's stores (here tinyxml2 itself)
  // still sets no attribute from a text XML cannot hold, and none of the others.
  XMLDocument source;
  // The element belongs to the source document from the start but is part of its tree only after
  // the insertion below.
  XMLElement* root = source.NewElement("intermediateRoot");
  source.InsertEndChild(root);
  // The good entry comes before the bad one, so setting attributes one by one while checking would
  // already have changed "a".
  root->InsertNewChildElement("m")->SetText("fine");
  root->InsertNewChildElement("n")->SetText("\xEF\xBF\xBF");
  XMLElement* a = doc.doc.RootElement()->FirstChildElement("a");
  EXPECT_EQ(error_of([&] { zyl::setAttributesFromXml(a, root, "r.a"); }),
            "Text not allowed in XML at path \"r.a\", attribute \"n\": U+FFFF at byte 1");
  // Without a path argument the message falls back to the name of the element itself.
  EXPECT_EQ(error_of([&] { zyl::setAttributesFromXml(a, root); }),
            "Text not allowed in XML at path \"a\", attribute \"n\": U+FFFF at byte 1");
  EXPECT_EQ(doc.compact(), before);
  // Nor one from an element whose name is no XML name.
  root->LastChildElement()->SetName("o p");
  // The renamed element still holds the refused text, yet the error is about its name: the name is
  // checked before the text.
  EXPECT_EQ(error_of([&] { zyl::setAttributesFromXml(a, root, "r.a"); }),
            "Invalid attribute name in path \"r.a\": o p");
  EXPECT_EQ(doc.compact(), before);
}

// The text form writes a CR in text, and TAB, LF and CR in an attribute value, as
// character references: a parser reads literal ones back as LF and blanks.
TEST(ConvertXMLtoString, LineEndsAndTabsReadBackAsTheyWere) {
  Doc doc("<r><a/></r>");
  XMLElement* a = doc.doc.RootElement()->FirstChildElement("a");
  // The same characters go into the text and the attribute, because the two are escaped by
  // different rules. In the text, tab, LF and quotes stay literal; in the attribute they become
  // references.
  a->SetText("x\ty\nz\r\n<&>\"'");
  a->SetAttribute("k", "x\ty\nz\r\n<&>\"'");
  const std::string printed = zyl::ConvertXMLtoString(doc.doc.RootElement());
  EXPECT_EQ(printed,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n"
            "    <a k=\"x&#9;y&#10;z&#13;&#10;&lt;&amp;&gt;&quot;&apos;\">x\ty\nz&#13;\n&lt;&amp;&gt;\"'</a>\n</r>\n");
  // Reading the printed form back must restore both values exactly, including the CR before the
  // LF, which a parser would merge into one LF if it were literal.
  Doc reread(printed.c_str());
  const XMLElement* read = reread.doc.RootElement()->FirstChildElement("a");
  EXPECT_STREQ(read->GetText(), "x\ty\nz\r\n<&>\"'");
  EXPECT_STREQ(read->Attribute("k"), "x\ty\nz\r\n<&>\"'");
  // A CDATA section, which holds no references, is printed as it is.
  Doc cdata("<r><c/></r>");
  tinyxml2::XMLText* section = cdata.doc.NewText("a<\rb");
  // Marks the text node as CDATA, so the "<" and the CR in it are printed without any escaping.
  section->SetCData(true);
  cdata.doc.RootElement()->InsertFirstChild(section);
  EXPECT_EQ(zyl::ConvertXMLtoString(cdata.doc.RootElement()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><![CDATA[a<\rb]]><c/></r>\n");
}

}  // namespace
