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
    if (static_cast<std::int64_t>(attributes->size()) > max_xml_attributes)
      throw std::runtime_error(tooManyAttributesText(max_xml_attributes));
    for (auto attribute = attributes->begin(); attribute != attributes->end(); ++attribute) {
      element->SetAttribute(attribute.key().c_str(), attribute.value().get<std::string>().c_str());
    }
  }
  jsonToXml(member, element, document);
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
    bool first = true;
    for (const json& item : member) {
      tinyxml2::XMLElement* target = first ? element : document.NewElement(key.c_str());
      first = false;
      fill_array_element(item, target, document);
      parent->InsertEndChild(target);
    }
    if (first) parent->InsertEndChild(element);
    return;
  }
  element->SetText(member.get<std::string>().c_str());
  parent->InsertEndChild(element);
}

// Every string inside an object or array becomes element text or an attribute value:
// one that XML cannot hold throws the error of checkXmlText, named by its path (keys
// joined by ".", array elements as [n] counted from 1).
void check_json_texts(const json& value, std::string& path) {
  const std::size_t length = path.size();
  if (value.is_object()) {
    for (auto member = value.begin(); member != value.end(); ++member) {
      if (!path.empty()) path += '.';
      path += member.key();
      if (member->is_string()) checkXmlText(member->get_ref<const std::string&>(), xmlTextPlace(path));
      else check_json_texts(*member, path);
      path.resize(length);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      path += '[' + std::to_string(i + 1) + ']';
      const json& item = value[i];
      if (item.is_string()) checkXmlText(item.get_ref<const std::string&>(), xmlTextPlace(path));
      else check_json_texts(item, path);
      path.resize(length);
    }
  }
}

}  // namespace

json xmlToJson(const tinyxml2::XMLNode* node, bool start_at_node) {
  json result;
  const tinyxml2::XMLNode* current = start_at_node ? node : (node ? node->FirstChild() : nullptr);
  for (; current; current = current->NextSibling()) {
    const tinyxml2::XMLElement* element = current->ToElement();
    if (!element) continue;
    const std::string name = element->Name();
    const tinyxml2::XMLNode* first = element->FirstChild();
    if (first && first->ToText()) result[name] = first->Value();
    for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
         attribute = attribute->Next()) {
      result[name + "_" + attribute->Name()] = attribute->Value();
    }
    json children = xmlToJson(element, false);
    if (children.is_object() && !children.empty()) result[name] = std::move(children);
  }
  return result;
}

json xmlDocumentToJson(const tinyxml2::XMLDocument& document) {
  return xmlToJson(document.FirstChildElement(), true);
}

json xmlElementToJson(const tinyxml2::XMLElement* element) { return xmlToJson(element, true); }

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
  check_json_texts(value, path);
  forgetXmlPositions(document);
  document.Clear();
  tinyxml2::XMLElement* root = document.NewElement("Root");
  document.InsertEndChild(root);
  jsonToXml(value, root, document);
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
