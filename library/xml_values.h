// XML values of the language: text forms, values as XML text and elements, building a
// document from a list of values, and attributes read and written as XML.
//
// The value cells of the virtual machine own their tinyxml2 documents (entity
// processing on, whitespace preserved); these functions take documents and elements
// and know nothing of cells or stacks (see ValueView in library/json_values.h). The
// element name "intermediateRoot" is reserved: it wraps a group of elements that stand
// for one value, and is replaced by its children wherever elements are copied.
// Failures throw std::runtime_error with the language's messages. No shared state.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/text_limit.h"
#include "library/json_values.h"
#include "library/xml_fwd.h"

namespace zyl {

// The reserved name of the element that wraps a group of elements.
inline constexpr const char* kIntermediateRoot = "intermediateRoot";

// Deepest nesting of XML values, in element levels: max_nesting_levels
// (library/library_state.h), but no deeper than the XML parser reads (98 levels).
int xmlNestingLimit();

// Levels of an element and the elements inside it: 1 for an element without child
// elements, one more per level of elements inside; 0 for null. Walks without recursion.
int xmlNestingLevels(const tinyxml2::XMLElement* element);

// The level of a node: 1 for the root element, one more per element above it; 0 for a
// document or null.
int xmlElementLevel(const tinyxml2::XMLNode* node);

// Replaces the document's content by the parsed text; "XML parsing error." when the
// library rejects it, it nests deeper than xmlNestingLimit, or it holds, as characters
// or as character references, what XML cannot hold (see xmlTextFault; a reference
// "&#0;" is refused even inside a comment or CDATA section), the error of
// checkXmlAttributeCounts (library/xml_attribute_count.h) for an element with too many
// attributes (the document is then empty).
void parseXmlText(tinyxml2::XMLDocument& document, std::string_view text);

// XML 1.0 holds no zero byte, no control character but TAB, LF and CR, neither U+FFFE
// nor U+FFFF, and only UTF-8: a text that would become element text or an attribute
// value holding any of them makes a document no parser reads (and tinyxml2 cuts it at a
// zero byte). The fault of the first such character, as "zero byte at byte N",
// "control character 0xNN at byte N", "U+FFFE at byte N" or "bytes that are not UTF-8
// at byte N" (N counted from 1); empty when the text is fit for XML.
std::string xmlTextFault(std::string_view text);

// Throws std::runtime_error("Text not allowed in XML at " + where + ": " + the fault)
// when xmlTextFault finds one. `where` names the place: path "a.b", or path "a.b",
// attribute "k".
void checkXmlText(std::string_view text, std::string_view where);

// `where` for checkXmlText: path "<path>", followed by , attribute "<name>" when an
// attribute is named.
std::string xmlTextPlace(std::string_view path, std::string_view attribute = {});

// True when the text is an XML 1.0 name, as every element and attribute name must be:
// UTF-8 of a letter (ASCII or not), "_" or ":", then letters, digits, "-", ".", "_",
// ":" and the combining marks XML allows. "", "a b", "1", "-a", a name with a zero byte
// or control character, and bytes that are not UTF-8 are not names.
bool isXmlName(std::string_view name);

// Throws std::runtime_error("Invalid " + kind + " name in " + where + ": " + name) when
// isXmlName refuses the name; bytes that are not UTF-8 and control characters of the
// name and of `where` are shown as \xNN, an empty name as "". `where` names the source: "path", "key", or JSON at path "a.b".
void checkXmlName(std::string_view name, std::string_view where, std::string_view kind = "element");

// Text form of an element (`XML2STRING`): no child and no text gives ""; text without
// child elements gives the text alone; otherwise an XML declaration, a line feed and
// the element printed with 4-space indentation. A null element throws "Specified key not
// found in XML document.".
// A text growing past `limit` throws the text size error while it is printed.
std::string ConvertXMLtoString(const tinyxml2::XMLElement* element, uint64_t limit = kMaxTextBytes);

// A value as element text: undefined "", int and bool the decimal of the 32-bit
// value, long its decimal, text itself, double "%f", dates their UTC texts, else "".
std::string vstackToXml(const ValueView& value);

// Appends a new element `name` holding the value to `parent` and returns it. When the
// document has no root element, a root "intermediateRoot" is made and is the parent; a
// null parent means the root. Xml values copy their element and its following
// siblings into it, other values become its text (a text XML cannot hold throws the
// error of checkXmlText, naming `name` as the path). A name that is no XML name throws
// "Invalid element name in key: " + name (checkXmlName). Copies that would nest deeper than
// xmlNestingLimit throw "Value too deep: N levels (limit L)" before anything changes.
tinyxml2::XMLElement* vstackToXml(const ValueView& value, tinyxml2::XMLDocument& document,
                                  std::string_view name, tinyxml2::XMLElement* parent);

// Builds the document of `CONVERT2XML` from its operands, deepest first (the document
// is cleared first): one text starting with "<" is parsed, one other value is wrapped
// as intermediateRoot/intermediateRoot, more are key/value pairs under a root
// "intermediateRoot". User arrays add nothing (an invalid index throws). Every key is
// checked with checkXmlName ("Invalid element name in key: ...") before anything is made.
void convertValuesToXml(std::span<const ValueView> values, tinyxml2::XMLDocument& document);

// The attributes of an element as a document whose root "intermediateRoot" holds one
// element per attribute, named by it with its value as text. False (the language's
// bool false) and `out` untouched when the element is null or has no attribute.
bool getAttributesAsXml(const tinyxml2::XMLElement* element, tinyxml2::XMLDocument& out);

// True when the element has at least one attribute.
bool hasElementAttributes(const tinyxml2::XMLElement* element);

// True for no element, or an element with no child node and no text.
bool isElementEmpty(const tinyxml2::XMLElement* element);

// `SETXMLATTR`: every child element of `source_root` that has a name and a text sets
// the attribute of that name on `target` (existing ones are overwritten). Null
// arguments set nothing. An element that would end up with more attributes than
// max_xml_attributes throws tooManyAttributesText, a name that is no XML name throws
// "Invalid attribute name in path "p": ..." (checkXmlName), and a text XML cannot hold
// throws the error of checkXmlText naming `path` (the target's name when empty) and the
// attribute, before anything is set.
void setAttributesFromXml(tinyxml2::XMLElement* target, const tinyxml2::XMLElement* source_root,
                          std::string_view path = {});

}  // namespace zyl
