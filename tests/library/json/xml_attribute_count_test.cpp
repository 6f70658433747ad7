// The attribute count of XML texts before parsing: tags are read as the XML parser reads
// them, so that no element reaches the parser with more attributes than the limit.
#include "library/xml_attribute_count.h"

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace {

using zyl::hasElementWithMoreAttributes;

// Most attributes of any element the parser keeps from `text`; -1 when it refuses it.
int parsedMostAttributes(const std::string& text) {
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return -1;
  int most = 0;
  std::vector<const tinyxml2::XMLElement*> pending;
  for (const tinyxml2::XMLElement* e = document.FirstChildElement(); e; e = e->NextSiblingElement())
    pending.push_back(e);
  while (!pending.empty()) {
    const tinyxml2::XMLElement* element = pending.back();
    pending.pop_back();
    int count = 0;
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) ++count;
    most = std::max(most, count);
    for (const tinyxml2::XMLElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement())
      pending.push_back(e);
  }
  return most;
}

// Each text, with a limit of two attributes: whether it is refused.
TEST(XmlAttributeCount, TagsAreReadAsTheParserReadsThem) {
  const struct {
    const char* text;
    bool refused;
  } cases[] = {
      {"<r a='1' b=\"2\"><s c='3'/></r>", false},
      {"<r a='1' b='2' c='3'/>", true},
      {"<r><s a='1' b='2' c='3'></s></r>", true},
      // Blanks of every kind around names, '=' and values; a blank after '<'.
      {"< r\ta\n=\r'1'\vb\f= \"2\" c='3'/>", true},
      // End tags are read with attributes too.
      {"<r></r a='1' b='2' c='3'>", true},
      // Values may hold '<', '>' and the other quote.
      {"<r a='<s x=\"1\" y=\"2\" z=\"3\">' b=\"'>\"/>", false},
      {"<r a='>' b='>' c='>'/>", true},
      // Comments, CDATA, declarations, instructions and text hold no tags.
      {"<?xml version='1.0' encoding='UTF-8' standalone='yes'?><r/>", false},
      {"<r><!-- <s a='1' b='2' c='3'/> --></r>", false},
      {"<r><![CDATA[<s a='1' b='2' c='3'/>]]></r>", false},
      {"<!DOCTYPE r [<!ENTITY e 'x'>]><r/>", false},
      {"<r>a &gt; b = c d='1' e='2' f='3'</r>", false},
      // ...but a comment that is not closed ends the reading, as it ends the parse; so
      // do a NUL byte and a fault inside a tag.
      {"<r><!-- <s a='1' b='2' c='3'/>", false},
      {"<r/>\0<s a='1' b='2' c='3'/>", false},
      {"<r a='1' b 'x' c='3' d='4'/>", false},
      {"<r a='1' b='2 c='3' d='4'/>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasElementWithMoreAttributes(c.text, 2), c.refused) << c.text;
  }
  EXPECT_EQ(hasElementWithMoreAttributes(std::string("<r/>\0<s a='1' b='2' c='3'/>", 26), 2), false);
  EXPECT_EQ(zyl::tooManyAttributesText(1000), "XML element with more than 1000 attributes");
}

// A random element: up to five attributes (values holding markup characters), blanks of
// every kind, children, text, comments, CDATA and instructions that hold tags of their own.
std::string randomElement(std::mt19937& random, int depth) {
  static const char* const kNames[] = {"a", "b", "c", "d", "e"};
  static const char* const kValues[] = {"'1'", "\"2\"", "'>'", "\"<s a='1' b='2' c='3'/>\"", "'\"'"};
  static const char* const kBlanks[] = {" ", "\n", "\t", " \r\n "};
  static const char* const kInside[] = {"text", "&amp;", "<!-- <s a='1' b='2' c='3'/> -->",
                                        "<![CDATA[<s a='1' b='2' c='3'>]]>", "<?p a='1' b='2' c='3'?>"};
  const char* name = depth == 0 ? "r" : "s";
  std::string text = std::string("<") + name;
  const size_t attributes = random() % 6;
  for (size_t i = 0; i < attributes; ++i)
    text += std::string(kBlanks[random() % 4]) + kNames[i] + "=" + kValues[random() % 5];
  if (depth > 2 || random() % 3 == 0) return text + "/>";
  text += ">";
  for (size_t i = random() % 4; i > 0; --i)
    text += random() % 2 ? randomElement(random, depth + 1) : kInside[random() % 5];
  return text + "</" + name + ">";
}

// Random documents, some with one byte changed: whatever the parser keeps with an element
// over the limit, the count refuses.
TEST(XmlAttributeCount, AgreesWithTheParser) {
  std::mt19937 random(42);
  int refused = 0;  // texts the parser keeps with an element over the limit
  int damaged = 0;  // changed texts the count still reads to their end
  for (int n = 0; n < 5000; ++n) {
    std::string text = randomElement(random, 0);
    if (n % 2) {
      const char bytes[] = "<>/='\" !-?";
      text[random() % text.size()] = bytes[random() % (sizeof bytes - 1)];
    }
    const bool crowded = hasElementWithMoreAttributes(text, 2);
    const int most = parsedMostAttributes(text);
    if (most > 2) {
      EXPECT_TRUE(crowded) << text;
      ++refused;
      damaged += n % 2;
    }
  }
  EXPECT_GT(refused, 500);
  EXPECT_GT(damaged, 100);
}

}  // namespace
