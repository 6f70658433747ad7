// XML values: text forms, values as elements, CONVERT2XML and attributes.
#include "library/xml_values.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include <tinyxml2.h>

#include "library/library_state.h"
#include "library/xml_attribute_count.h"
#include "library/xml_paths.h"

namespace zyl {

namespace {

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Sets the element's text unless it is empty (an empty text would add an empty node).
void set_text_unless_empty(tinyxml2::XMLElement* element, const std::string& text) {
  if (!text.empty()) element->SetText(text.c_str());
}

// The element that new value elements go under: the given parent, the root, or a new
// root "intermediateRoot" for a document without one.
tinyxml2::XMLElement* value_parent(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
  tinyxml2::XMLElement* root = document.RootElement();
  if (!root) {
    root = document.NewElement(kIntermediateRoot);
    document.InsertEndChild(root);
    return root;
  }
  return parent ? parent : root;
}

void convert_single_value(const ValueView& value, tinyxml2::XMLDocument& document) {
  if (value.kind == ValueKind::Text && !value.text.empty() && value.text.front() == '<') {
    parseXmlText(document, value.text);
    return;
  }
  if (value.kind == ValueKind::Array) {
    if (!value.array_valid) throw std::runtime_error("Index out of range: User arrays");
    return;
  }
  vstackToXml(value, document, kIntermediateRoot, nullptr);
}

}  // namespace

int xmlNestingLimit() {
  // The parser counts the document as one level and refuses the level it reaches at its
  // maximum, so elements nest two levels less deep.
  constexpr int kParserLevels = TINYXML2_MAX_ELEMENT_DEPTH - 2;
  return std::min<int>(max_nesting_levels, kParserLevels);
}

int xmlNestingLevels(const tinyxml2::XMLElement* element) {
  if (!element) return 0;
  int level = 1;
  int deepest = 1;
  const tinyxml2::XMLElement* at = element;
  for (;;) {
    if (const tinyxml2::XMLElement* child = at->FirstChildElement()) {
      at = child;
      deepest = std::max(deepest, ++level);
      continue;
    }
    // Up until a following sibling is found, never above the starting element.
    while (at != element && !at->NextSiblingElement()) {
      at = at->Parent()->ToElement();
      --level;
    }
    if (at == element) return deepest;
    at = at->NextSiblingElement();
  }
}

int xmlElementLevel(const tinyxml2::XMLNode* node) {
  int level = 0;
  for (; node && node->ToElement(); node = node->Parent()) ++level;
  return level;
}

void parseXmlText(tinyxml2::XMLDocument& document, std::string_view text) {
  forgetXmlPositions(document);
  document.Clear();
  checkXmlAttributeCounts(text);
  bool parsed = document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
  for (const tinyxml2::XMLElement* top = document.FirstChildElement(); parsed && top;
       top = top->NextSiblingElement()) {
    parsed = xmlNestingLevels(top) <= xmlNestingLimit();
  }
  if (!parsed) {
    document.Clear();
    throw std::runtime_error("XML parsing error.");
  }
}

namespace {

// The indenting printer, its text checked against a limit after each node it prints.
class LimitedPrinter final : public tinyxml2::XMLPrinter {
 public:
  LimitedPrinter(std::size_t prefix, uint64_t limit) : XMLPrinter(nullptr, false, 0), prefix_(prefix), limit_(limit) {}
  bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override {
    return checked(XMLPrinter::VisitEnter(element, attribute));
  }
  bool VisitExit(const tinyxml2::XMLElement& element) override { return checked(XMLPrinter::VisitExit(element)); }
  bool Visit(const tinyxml2::XMLText& text) override { return checked(XMLPrinter::Visit(text)); }
  bool Visit(const tinyxml2::XMLComment& comment) override { return checked(XMLPrinter::Visit(comment)); }
  bool Visit(const tinyxml2::XMLDeclaration& declaration) override {
    return checked(XMLPrinter::Visit(declaration));
  }
  bool Visit(const tinyxml2::XMLUnknown& unknown) override { return checked(XMLPrinter::Visit(unknown)); }

 private:
  bool checked(bool go_on) const {
    check_text_size(uint64_t{prefix_} + static_cast<uint64_t>(CStrSize()) - 1, limit_);
    return go_on;
  }
  std::size_t prefix_;
  uint64_t limit_;
};

}  // namespace

std::string ConvertXMLtoString(const tinyxml2::XMLElement* element, uint64_t limit) {
  if (!element) throw std::runtime_error("Specified key not found in XML document.");
  if (!element->FirstChild()) return {};
  if (!element->FirstChildElement()) {
    if (const char* text = element->GetText()) return text;
  }
  LimitedPrinter printer(std::string_view(kXmlDeclaration).size(), limit);
  element->Accept(&printer);
  return kXmlDeclaration + std::string(printer.CStr());
}

std::string vstackToXml(const ValueView& value) {
  switch (value.kind) {
    case ValueKind::Int:
    case ValueKind::Bool: return std::to_string(static_cast<std::int32_t>(value.number));
    case ValueKind::Long: return std::to_string(value.number);
    case ValueKind::Text: return std::string(value.text);
    case ValueKind::Double: return fixedDecimalText(value.dval);
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::Timestamp: return utcDateTimeText(value.kind, value.number);
    default: return {};
  }
}

tinyxml2::XMLElement* vstackToXml(const ValueView& value, tinyxml2::XMLDocument& document,
                                  std::string_view name, tinyxml2::XMLElement* parent) {
  if (value.kind == ValueKind::Xml && value.element) {
    const int above = parent ? xmlElementLevel(parent) : 1;  // the root, or a new one
    checkNestingLevels(static_cast<std::int64_t>(above) + 1 + xmlCopiedLevels(value.element),
                       xmlNestingLimit(), "Value too deep");
  }
  parent = value_parent(document, parent);
  tinyxml2::XMLElement* element = document.NewElement(std::string(name).c_str());
  parent->InsertEndChild(element);
  if (value.kind == ValueKind::Xml) {
    if (value.element) insertChildEllements(document, value.element, element);
    return element;
  }
  set_text_unless_empty(element, vstackToXml(value));
  return element;
}

void convertValuesToXml(std::span<const ValueView> values, tinyxml2::XMLDocument& document) {
  forgetXmlPositions(document);
  document.Clear();
  if (values.size() == 1) {
    convert_single_value(values[0], document);
    return;
  }
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    const ValueView& value = values[i + 1];
    if (value.kind == ValueKind::Array) {
      if (!value.array_valid) throw std::runtime_error("Index out of range(2): User arrays");
      continue;
    }
    vstackToXml(value, document, vstackToXml(values[i]), nullptr);
  }
}

bool getAttributesAsXml(const tinyxml2::XMLElement* element, tinyxml2::XMLDocument& out) {
  if (!hasElementAttributes(element)) return false;
  forgetXmlPositions(out);
  out.Clear();
  tinyxml2::XMLElement* root = out.NewElement(kIntermediateRoot);
  out.InsertEndChild(root);
  for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
       attribute = attribute->Next()) {
    tinyxml2::XMLElement* child = out.NewElement(attribute->Name());
    child->SetText(attribute->Value());  // also when empty, so the value reads back
    root->InsertEndChild(child);
  }
  return true;
}

bool hasElementAttributes(const tinyxml2::XMLElement* element) {
  return element && element->FirstAttribute();
}

bool isElementEmpty(const tinyxml2::XMLElement* element) {
  return !element || (!element->FirstChild() && !element->GetText());
}

void setAttributesFromXml(tinyxml2::XMLElement* target, const tinyxml2::XMLElement* source_root) {
  if (!target || !source_root) return;
  // The names the element would hold, counted before anything is set.
  std::unordered_set<std::string_view> names;
  for (const tinyxml2::XMLAttribute* attribute = target->FirstAttribute(); attribute; attribute = attribute->Next())
    names.insert(attribute->Name());
  for (const tinyxml2::XMLElement* child = source_root->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    const char* name = child->Name();
    if (!name || !*name || !child->GetText()) continue;
    names.insert(name);
    if (static_cast<std::int64_t>(names.size()) > max_xml_attributes)
      throw std::runtime_error(tooManyAttributesText(max_xml_attributes));
  }
  for (const tinyxml2::XMLElement* child = source_root->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    const char* name = child->Name();
    const char* text = child->GetText();
    if (name && *name && text) target->SetAttribute(name, text);
  }
}

}  // namespace zyl
