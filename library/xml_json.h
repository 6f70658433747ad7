// Conversions between XML documents and JSON values.
//
// XML to JSON turns elements into members named after them: an element's first text
// child is its value, attributes become members "element_attribute" beside it, and
// child elements a nested object that replaces the text; all values are strings and a
// repeated name keeps the last. JSON to XML makes one element per member (array
// elements repeat the member's name; members of an "attributes" object also become
// attributes; keys must be XML names); numbers, booleans and null member values throw
// the JSON library's type error ("type must be string"), and an "attributes" object of more members than
// max_xml_attributes throws tooManyAttributesText (library/xml_attribute_count.h). Pure
// functions, no shared state but that setting.
#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "library/xml_fwd.h"

namespace zyl {

// JSON of `node` and its following sibling elements (with `start_at_node`), or of the
// node's children (without). Null when there is no element.
nlohmann::json xmlToJson(const tinyxml2::XMLNode* node, bool start_at_node);

// xmlToJson from the document's first element.
nlohmann::json xmlDocumentToJson(const tinyxml2::XMLDocument& document);

// xmlToJson from the element (and its following siblings).
nlohmann::json xmlElementToJson(const tinyxml2::XMLElement* element);

// Appends the members of a JSON object (or the elements of an array, named "0", "1",
// …) as elements of `parent`. Other JSON values add nothing. Its names and texts are
// not checked: callers go through jsonToXmlDocument.
void jsonToXml(const nlohmann::json& value, tinyxml2::XMLElement* parent,
               tinyxml2::XMLDocument& document);

// Clears the document and converts the value under one root element "Root". Before the
// document changes: a string that XML cannot hold throws the error of checkXmlText
// (library/xml_values.h), naming its path in the JSON value; a key that is no XML name
// throws checkXmlName's "Invalid element name in JSON at path "a.b": b" (or "Invalid
// attribute name ..." for a member of "attributes"), and so does an array inside an
// array or at the top, whose elements would be named "0", "1", …; a number, boolean or
// null that the conversion refuses throws the library's type error. A result nested deeper than
// xmlNestingLimit throws "Value too deep: N levels (limit L)" and leaves the document
// empty.
void jsonToXmlDocument(const nlohmann::json& value, tinyxml2::XMLDocument& document);

// As above, into a new document (entity processing on, whitespace preserved).
std::unique_ptr<tinyxml2::XMLDocument> jsonToXmlDocument(const nlohmann::json& value);

}  // namespace zyl
