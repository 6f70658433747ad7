// Conversions between XML documents and JSON values.
#include "library/xml_json.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include "library/json_values.h"
#include "library/library_state.h"
#include "library/xml_attribute_count.h"
#include "library/xml_paths.h"
#include "library/xml_values.h"

namespace zyl {

namespace {

using json = nlohmann::json;

void append_member(const std::string& key, const json& member, tinyxml2::XMLElement* parent,
                   tinyxml2::XMLDocument& document);

// One element of an array member: texts become the element's text, objects and arrays
// its children, null leaves it empty; other values throw the library's type error.
void fill_array_element(const json& item, tinyxml2::XMLElement* element,
                        tinyxml2::XMLDocument& document) {
  // An item needs no name check or name of its own: append_member has already created the element
  // under the array's key.
  if (item.is_string()) {
    element->SetText(item.get_ref<const std::string&>().c_str());
  } else if (item.is_object() || item.is_array()) {
    jsonToXml(item, element, document);
  } else if (!item.is_null()) {
    (void)item.get<std::string>();
  }
}

void append_object_member(const json& member, tinyxml2::XMLElement* element,
                          tinyxml2::XMLElement* parent, tinyxml2::XMLDocument& document) {
  auto attributes = member.find("attributes");
  if (attributes != member.end() && attributes->is_object()) {
    // A count equal to the setting passes, as in checkXmlAttributeCounts for texts. The test runs
    // before the first SetAttribute, which searches the attributes already set, so the quadratic
    // cost stays bounded.
    if (static_cast<std::int64_t>(attributes->size()) > max_xml_attributes)
      throw std::runtime_error(tooManyAttributesText(max_xml_attributes));
    for (auto attribute = attributes->begin(); attribute != attributes->end(); ++attribute) {
      element->SetAttribute(attribute.key().c_str(), attribute.value().get<std::string>().c_str());
    }
  }
  jsonToXml(member, element, document);
  // The element is linked only once filled. If a conversion above throws, the parent has not
  // gained this element, and the document still owns and frees it.
  parent->InsertEndChild(element);
}

void append_member(const std::string& key, const json& member, tinyxml2::XMLElement* parent,
                   tinyxml2::XMLDocument& document) {
  tinyxml2::XMLElement* element = document.NewElement(key.c_str());
  if (member.is_object()) {
    append_object_member(member, element, parent, document);
    return;
  }
  if (member.is_array()) {
    // Each item becomes a sibling element under the same key: "a" with ["x","y"] gives
    // <a>x</a><a>y</a>. The first item takes the element created above, later ones create their
    // own.
    bool first = true;
    for (const json& item : member) {
      tinyxml2::XMLElement* target = first ? element : document.NewElement(key.c_str());
      first = false;
      fill_array_element(item, target, document);
      parent->InsertEndChild(target);
    }
    // An empty array has used no element, so the one created above goes in empty and the key still
    // appears in the XML.
    if (first) parent->InsertEndChild(element);
    return;
  }
  element->SetText(member.get<std::string>().c_str());
  parent->InsertEndChild(element);
}

// Everything jsonToXml would refuse or cut, found before the document changes. Paths
// name members by their keys joined by "." and array elements as [n] counted from 1.
void check_member(const std::string& name, const json& member, std::string& path);

std::string json_place(const std::string& path) { return "JSON at " + xmlTextPlace(path); }

// The members of an object (elements named by their keys) or the elements of an array
// (named "0", "1", …, which XML does not allow, so that such an array is refused).
void check_json_content(const json& value, std::string& path) {
  // The path is one buffer shared by the whole recursion. Each turn appends its own part and cuts
  // back to this length, so siblings start from the same prefix. For {"a":{"b":["x"]}} it grows
  // from "a" to "a.b" to "a.b[1]".
  const std::size_t length = path.size();
  if (value.is_object()) {
    for (auto member = value.begin(); member != value.end(); ++member) {
      if (!path.empty()) path += '.';
      path += member.key();
      check_member(member.key(), *member, path);
      path.resize(length);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      path += '[' + std::to_string(i + 1) + ']';
      check_member(std::to_string(i), value[i], path);
      path.resize(length);
    }
  }
}

// A member as append_member converts it: its name, its "attributes" (names and string
// values), its texts; numbers, booleans and null member values throw the library's
// type error, as the conversion would.
void check_member(const std::string& name, const json& member, std::string& path) {
  checkXmlName(name, json_place(path));
  if (member.is_object()) {
    auto attributes = member.find("attributes");
    if (attributes != member.end() && attributes->is_object()) {
      const std::string place = json_place(path + ".attributes");
      for (auto attribute = attributes->begin(); attribute != attributes->end(); ++attribute) {
        checkXmlName(attribute.key(), place, "attribute");
        if (!attribute->is_string()) (void)attribute->get<std::string>();
      }
    }
    check_json_content(member, path);
  } else if (member.is_array()) {
    const std::size_t length = path.size();
    for (std::size_t i = 0; i < member.size(); ++i) {
      path += '[' + std::to_string(i + 1) + ']';
      const json& item = member[i];
      // A nested array goes through check_json_content, which names its elements by index:
      // {"a":[["x"]]} is refused at a[1][1] for the name "0".
      if (item.is_string()) checkXmlText(item.get_ref<const std::string&>(), xmlTextPlace(path));
      else if (item.is_object() || item.is_array()) check_json_content(item, path);
      else if (!item.is_null()) (void)item.get<std::string>();
      path.resize(length);
    }
  } else if (member.is_string()) {
    checkXmlText(member.get_ref<const std::string&>(), xmlTextPlace(path));
  } else {
    (void)member.get<std::string>();
  }
}

}  // namespace

// Converts a run of siblings into one object, recursing for their children. With start_at_node the
// run is the node and the siblings after it, otherwise the node's children. A null node, or a run
// that yields nothing, gives JSON null. Attributes become members beside the element: <a
// k="1">x</a> gives {"a":"x","a_k":"1"}.
json xmlToJson(const tinyxml2::XMLNode* node, bool start_at_node) {
  json result;
  const tinyxml2::XMLNode* current = start_at_node ? node : (node ? node->FirstChild() : nullptr);
  for (; current; current = current->NextSibling()) {
    const tinyxml2::XMLElement* element = current->ToElement();
    if (!element) continue;
    const std::string name = element->Name();
    const tinyxml2::XMLNode* first = element->FirstChild();
    // Only a text that is the very first child counts; text after a comment or a child element is
    // not read.
    if (first && first->ToText()) result[name] = first->Value();
    for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
         attribute = attribute->Next()) {
      result[name + "_" + attribute->Name()] = attribute->Value();
    }
    json children = xmlToJson(element, false);
    // Converted children replace the text set above, so the line break before the first child of
    // an indented element does not stay as its value. An element without text, attributes or
    // converted children adds no member.
    if (children.is_object() && !children.empty()) result[name] = std::move(children);
  }
  return result;
}

json xmlDocumentToJson(const tinyxml2::XMLDocument& document) {
  return xmlToJson(document.FirstChildElement(), true);
}

json xmlElementToJson(const tinyxml2::XMLElement* element) { return xmlToJson(element, true); }

// Appends after whatever the parent already holds. Top-level array elements are named "0", "1" and
// so on; a string, number, boolean or null adds nothing. Names and texts are not checked here;
// jsonToXmlDocument runs check_json_content beforehand.
void jsonToXml(const json& value, tinyxml2::XMLElement* parent, tinyxml2::XMLDocument& document) {
  if (value.is_object()) {
    for (auto member = value.begin(); member != value.end(); ++member) {
      append_member(member.key(), member.value(), parent, document);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      append_member(std::to_string(i), value[i], parent, document);
    }
  }
}

void jsonToXmlDocument(const json& value, tinyxml2::XMLDocument& document) {
  std::string path;
  // Runs before Clear, so a value refused here leaves the document's old content in place.
  check_json_content(value, path);
  forgetXmlPositions(document);
  document.Clear();
  // XML allows a single top element while an object may have several members, so all go under this
  // one: {"a":"1","b":"2"} gives <Root><a>1</a><b>2</b></Root>.
  tinyxml2::XMLElement* root = document.NewElement("Root");
  document.InsertEndChild(root);
  jsonToXml(value, root, document);
  // The depth is measured on the finished tree, Root included, and kept in a variable because
  // Clear below frees root. A tree over the limit is emptied before the error is raised, so the
  // caller is not left holding it.
  const int levels = xmlNestingLevels(root);
  if (levels > xmlNestingLimit()) {
    document.Clear();
    checkNestingLevels(levels, xmlNestingLimit(), "Value too deep");
  }
}

std::unique_ptr<tinyxml2::XMLDocument> jsonToXmlDocument(const json& value) {
  auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
  jsonToXmlDocument(value, *document);
  return document;
}

}  // namespace zyl
