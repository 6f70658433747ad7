// The streaming XML scanner of the large parts: texts and attributes as the tree parser
// reads them, what it passes over, namespaces, the root's start, refills at every byte
// boundary, the markup count and the faults of damaged parts.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "workbook/xml_scanner.h"

namespace {

using zyl::PartStream;
using zyl::ScannedTree;

// A part handed over in pieces of `size` bytes; the rest of the part is parsed by
// tinyxml2 as the readers parse it. Refuses more than `limit` "<" in the streamed items.
class Pieces final : public zyl::SheetPartSource {
 public:
  Pieces(std::string text, size_t size, bool localNames = false)
      : text_(std::move(text)), size_(size), localNames_(localNames) {}

  bool next(std::string& text) override {
    if (at_ >= text_.size()) return false;
    text.append(text_, at_, size_);
    at_ += size_;
    return true;
  }
  std::unique_ptr<tinyxml2::XMLDocument> parse(std::string_view text, size_t markup) override {
    rest = std::string(text);
    restMarkup = markup;
    auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    document->Parse(text.data(), text.size());
    return document;
  }
  void countCellMarkup(size_t markup) override {
    counted.push_back(markup);
    if (markup > limit) throw std::runtime_error("too much markup");
  }
  bool localNames() const override { return localNames_; }

  std::string rest;
  size_t restMarkup = 0;
  std::vector<size_t> counted;
  size_t limit = 1000;

 private:
  std::string text_;
  size_t size_;
  bool localNames_;
  size_t at_ = 0;
};

// An element of a scanned tree as name[attribute=value ...]"text"{children}.
std::string print(const ScannedTree& tree, int32_t index = 0) {
  const zyl::ScannedNode& node = tree.nodes[static_cast<size_t>(index)];
  std::string out = tree.at(node.name);
  if (node.attributeCount > 0) {
    out += '[';
    for (int32_t i = node.firstAttribute; i < node.firstAttribute + node.attributeCount; ++i) {
      const auto& [name, value] = tree.attributes[static_cast<size_t>(i)];
      if (i > node.firstAttribute) out += ' ';
      out += std::string(tree.at(name)) + "=" + tree.at(value);
    }
    out += ']';
  }
  if (node.text >= 0) out += std::string("\"") + tree.at(node.text) + "\"";
  if (node.firstChild >= 0) {
    out += '{';
    for (int32_t child = node.firstChild; child >= 0; child = tree.nodes[static_cast<size_t>(child)].nextSibling)
      out += print(tree, child);
    out += '}';
  }
  return out;
}

// The children of the root `r` of `part`, read in pieces of `size` bytes: one printed
// tree a line, then "error: " and the message (without its position, which depends on
// the pieces) when the scan fails; "read whole" when the part is not streamed.
std::string scan(const std::string& part, size_t size, bool localNames = false) {
  Pieces source(part, size, localNames);
  PartStream stream(source);
  stream.refill(0);
  std::string root;
  if (!stream.readRootStart("r", root)) return "read whole";
  std::string out;
  ScannedTree tree;
  try {
    stream.scanChildren(root, 2, tree, "the part ends inside r",
                        [&](const ScannedTree& child) { out += print(child) + "\n"; });
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    return out + "error: " + message.substr(0, message.find(" at byte "));
  }
  return out;
}

// scan() of the whole part, checked to be the same for pieces of every size.
std::string scanned(const std::string& part, bool localNames = false) {
  const std::string whole = scan(part, part.size() + 1, localNames);
  for (size_t size : {1, 2, 3, 5, 8, 13})
    EXPECT_EQ(scan(part, size, localNames), whole) << "pieces of " << size << ": " << part;
  return whole;
}

TEST(XmlScanner, TextsAsTheTreeParserReadsThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a&amp;b&lt;c&gt;d&quot;e&apos;f", "a&b<c>d\"e'f"},
      {"&#65;&#x42;&#x6a;&#xe9;&#x20AC;&#x1F600;", "ABj\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"x\r\ny\n\rz\rw", "x\ny\nz\nw"},
      {"&#12 and &#xZ; and &#x;", "&#12 and &#xZ; and "},
      {"&bogus;", "&bogus;"},
      {"ab&bogus;", "ab&bogus;"},
      {"&amp;&bogus;", "&abogus;"},  // the tree parser keeps the byte already at that place
      {"<![CDATA[<b>&amp;\r\n]]>", "<b>&amp;\n"},
      {"<!-- note -->after", "after"},
  };
  for (const auto& [raw, text] : cases) {
    const std::string element = "<v>" + raw + "</v>";
    EXPECT_EQ(scanned("<r>" + element + "</r>"), "v\"" + text + "\"\n") << raw;
    tinyxml2::XMLDocument tree(true, tinyxml2::PRESERVE_WHITESPACE);
    ASSERT_EQ(tree.Parse(element.c_str()), tinyxml2::XML_SUCCESS) << raw;
    const char* parsed = tree.RootElement()->GetText();
    if (raw.rfind("<!--", 0) != 0) {
      EXPECT_EQ(parsed ? parsed : "", text) << raw;
    }
  }
}

TEST(XmlScanner, ElementsAttributesAndWhatIsPassedOver) {
  // Attributes in either quotes with blanks around "=", decoded; the first child's text
  // only; empty elements; texts, comments and CDATA between the streamed children.
  EXPECT_EQ(scanned("<r>\n  <c a = 'x&amp;y' b=\"1\r\n2\"\t/>text<!-- c --><![CDATA[<skip/>]]>"
                    "<row r=\"1\"><c><v>1</v><v>2</v></c>tail<c/></row >\n</r >"),
            "c[a=x&y b=1\n2]\nrow[r=1]{c{v\"1\"v\"2\"}c}\n");
  // Nesting as deep as the tree parser allows (the root at depth 1), but not deeper.
  for (const auto& [depth, expected] : std::vector<std::pair<int, std::string>>{
           {97, "x"}, {98, "error: Failed to parse XML content: elements nested too deep"}}) {
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += "<x>";
    for (int i = 0; i < depth; ++i) nested += "</x>";
    EXPECT_EQ(scanned("<r>" + nested + "</r>").substr(0, expected.size()), expected) << depth;
  }
}

TEST(XmlScanner, PrefixesOfTheSpreadsheetNamespacesAreDroppedWhenTheSourceSaysSo) {
  const std::string part =
      "<x:r xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<x:row><x:c y:a=\"1\" xmlns:y=\"urn:other\"><y:v>1</y:v></x:c></x:row>"
      "<z:row xmlns:z=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"/><x:row/></x:r>";
  EXPECT_EQ(scanned(part, true), "row{c[y:a=1 xmlns:y=urn:other]{y:v\"1\"}}\nrow[xmlns:z=http://purl.oclc.org/ooxml/spreadsheetml/main]\nrow\n");
  EXPECT_EQ(scanned(part, false), "read whole");  // the root is x:r then
  // A binding ends with the element that made it.
  EXPECT_EQ(scanned("<r><a xmlns:s=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/><s:b/></r>", true),
            "a[xmlns:s=http://schemas.openxmlformats.org/spreadsheetml/2006/main]\ns:b\n");
}

TEST(XmlScanner, RootStart) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<!-- c --><r><a/></r>", "a\n"},
      {"<r/>", "read whole"},
      {"<q><a/></q>", "read whole"},
      {"text<r><a/></r>", "read whole"},
      {"<r <a/></r>", "read whole"},
      {"<!-- open", "read whole"},
      {"", "read whole"},
  };
  for (const auto& [part, expected] : cases) EXPECT_EQ(scanned(part), expected) << part;
}

TEST(XmlScanner, DamagedPartsFailWithADescription) {
  const std::string parse = "error: Failed to parse XML content: ";
  const std::pair<std::string, std::string> cases[] = {
      {"<r><a></b></r>", "mismatched end tag </b>"},
      {"<r><a x=\"1\" x=\"2\"/></r>", "attribute x given twice"},
      {"<r><a x/></r>", "'=' expected after an attribute name"},
      {"<r><a x=1/></r>", "a quoted attribute value expected"},
      {"<r><a/ ></r>", "'>' expected after '/'"},
      {"<r><1/></r>", "a name expected"},
      {"<r><a><?pi?></a></r>", "a declaration inside an element"},
      {"<r><a x=\"1/></r>", "an attribute value is not closed"},
      {"<r><a><!-- c </a></r>", "a comment, section or declaration is not closed"},
      {"<r><a><v>1</v>", "the part ends inside an element"},
      {"<r><a/>", "the part ends inside r"},
      {"<r><a/></q>", "mismatched end tag </q>"},
  };
  for (const auto& [part, message] : cases) {
    const std::string result = scanned(part);
    EXPECT_EQ(result.substr(result.find("error: ")), parse + message) << part;
  }
  // The message says where the fault is.
  Pieces source("<r><a></b></r>", 64);
  PartStream stream(source);
  stream.refill(0);
  std::string root;
  ASSERT_TRUE(stream.readRootStart("r", root));
  ScannedTree tree;
  try {
    stream.scanChildren(root, 2, tree, "", [](const ScannedTree&) {});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to parse XML content: mismatched end tag </b> at byte 9 of the part's remaining text");
  }
}

TEST(XmlScanner, MarkupIsCountedAndTheFrameKeepsTheRest) {
  const std::string part = "<?xml version=\"1.0\"?><r a=\"1\"><i>x</i><!-- c --><i><b/>y</i></r><!-- end -->";
  for (size_t size : {1, 4, 100}) {
    Pieces source(part, size);
    PartStream stream(source);
    stream.refill(0);
    std::string root;
    ASSERT_TRUE(stream.readRootStart("r", root));
    std::string frame;
    stream.moveScannedTo(frame);
    ScannedTree tree;
    const size_t markup = stream.scanChildren(root, 2, tree, "", [](const ScannedTree&) {});
    EXPECT_EQ(markup, 6u);
    EXPECT_EQ(source.counted, (std::vector<size_t>{2, 3, 6})) << size;
    frame += "</r>";
    const auto document = stream.parseRest(frame, stream.scanner.pos, markup);
    EXPECT_EQ(source.rest, "<?xml version=\"1.0\"?><r a=\"1\"></r><!-- end -->") << size;
    EXPECT_EQ(source.restMarkup, 6u);
    EXPECT_TRUE(stream.buffer.empty());
  }
  // A source that refuses more markup stops the scan with its own error.
  Pieces source("<r><i/><i/><i/></r>", 3);
  source.limit = 2;
  PartStream stream(source);
  stream.refill(0);
  std::string root;
  ASSERT_TRUE(stream.readRootStart("r", root));
  ScannedTree tree;
  int items = 0;
  EXPECT_THROW(stream.scanChildren(root, 2, tree, "", [&](const ScannedTree&) { ++items; }), std::runtime_error);
  EXPECT_EQ(items, 3);
}

}  // namespace
