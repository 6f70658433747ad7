// XML values: text forms, values as elements, CONVERT2XML and attributes.
#include "library/xml_values.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <tinyxml2.h>

#include "library/library_state.h"
#include "library/xml_attribute_count.h"
#include "library/xml_paths.h"

namespace zyl {

namespace {

// Turns values into XML and XML back into text, on tinyxml2 documents owned by the caller. Text
// comes in through parseXmlText, which empties the document, screens the raw bytes, parses, then
// measures the depth and contents of the tree. Values come in through convertValuesToXml, which
// checks the keys, empties the document and hands each value to vstackToXml, or to parseXmlText
// for a lone text that starts with "<". ConvertXMLtoString goes the other way and prints through
// LimitedPrinter, while the attribute functions carry attributes to and from child elements.
// Checks mostly run before the first change, so keep that order when adding steps.
constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Sets the element's text unless it is empty (an empty text would add an empty node).
void set_text_unless_empty(tinyxml2::XMLElement* element, const std::string& text) {
  if (!text.empty()) element->SetText(text.c_str());
}

// The element that new value elements go under: the given parent, the root, or a new
// root "intermediateRoot" for a document without one.
tinyxml2::XMLElement* value_parent(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
  tinyxml2::XMLElement* root = document.RootElement();
  // Without a root the given parent is not used: the new root is returned in its place.
  if (!root) {
    root = document.NewElement(kIntermediateRoot);
    document.InsertEndChild(root);
    return root;
  }
  return parent ? parent : root;
}

// Expects a document already cleared. Only the first byte decides whether a text is parsed, so "
// <a/>" with a leading blank is stored as plain text. For the text "abc" the last call makes the
// root intermediateRoot and, inside it, a second intermediateRoot holding "abc".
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
  // The stricter of the two limits holds, so a tree accepted here can also be read back by the
  // parser.
  return std::min<int>(max_nesting_levels, kParserLevels);
}

// Walks in document order by the parent and sibling links, so deep input uses no call stack. For a
// holding b and d, with c inside b, `level` runs 1, 2, 3, then back to 2 for d, and 3 is returned.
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
      // The parent is an element here, because `at` is still strictly below the starting element.
      at = at->Parent()->ToElement();
      --level;
    }
    if (at == element) return deepest;
    at = at->NextSiblingElement();
  }
}

int xmlElementLevel(const tinyxml2::XMLNode* node) {
  int level = 0;
  // A document is a node but no element, which ends the climb above the root. A text or comment
  // node gives 0 at once, whatever its depth.
  for (; node && node->ToElement(); node = node->Parent()) ++level;
  return level;
}

namespace {

// True when the text holds a character reference to code 0 ("&#0;", "&#x00;"), which
// the parser reads as the end of the text or value it stands in.
bool has_zero_reference(std::string_view text) {
  for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
    std::size_t i = at + 2;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) ++i;
    const std::size_t digits = i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i > digits && i < text.size() && text[i] == ';') return true;
  }
  return false;
}

// True when every text and attribute value of the document is fit for XML (the
// parser turns character references such as "&#1;" into characters XML cannot hold).
bool holds_only_xml_text(const tinyxml2::XMLNode* node) {
  std::vector<const tinyxml2::XMLNode*> pending{node};
  while (!pending.empty()) {
    const tinyxml2::XMLNode* at = pending.back();
    pending.pop_back();
    if (const tinyxml2::XMLText* text = at->ToText()) {
      if (!xmlTextFault(text->Value()).empty()) return false;
    } else if (const tinyxml2::XMLElement* element = at->ToElement()) {
      for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
           attribute = attribute->Next()) {
        if (!xmlTextFault(attribute->Value()).empty()) return false;
      }
    }
    for (const tinyxml2::XMLNode* child = at->FirstChild(); child; child = child->NextSibling())
      pending.push_back(child);
  }
  return true;
}

}  // namespace

// `text` must not point into `document`, whose strings are freed by Clear before the text is read.
void parseXmlText(tinyxml2::XMLDocument& document, std::string_view text) {
  forgetXmlPositions(document);
  document.Clear();
  // Runs on the raw text before the parser builds anything. Its own error leaves the function
  // directly, with the document already empty.
  checkXmlAttributeCounts(text);
  // The order matters: the parser sees the text only after both scans of the raw bytes have
  // passed.
  bool parsed = xmlTextFault(text).empty() && !has_zero_reference(text) &&
                document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
  // tinyxml2 accepts several elements at the top of a document, so each one is measured, not just
  // the root. A depth equal to the limit is still allowed.
  for (const tinyxml2::XMLElement* top = document.FirstChildElement(); parsed && top;
       top = top->NextSiblingElement()) {
    parsed = xmlNestingLevels(top) <= xmlNestingLimit();
  }
  parsed = parsed && holds_only_xml_text(&document);
  if (!parsed) {
    document.Clear();
    throw std::runtime_error("XML parsing error.");
  }
}

namespace {

// The indenting printer, its text checked against a limit after each node it prints.
// A parser turns a CR in text into a LF, and TAB, LF and CR in an attribute value into
// blanks; this printer writes those as character references, so the text reads back as
// it was.
class LimitedPrinter final : public tinyxml2::XMLPrinter {
 public:
  // The null file makes the base class print into memory, where CStrSize can measure it. `prefix`
  // is the length of what the caller will put before the printed text, so that the limit covers
  // the whole result.
  LimitedPrinter(std::size_t prefix, uint64_t limit) : XMLPrinter(nullptr, false, 0), prefix_(prefix), limit_(limit) {}
  bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override {
    const tinyxml2::XMLElement* parent = element.Parent() ? element.Parent()->ToElement() : nullptr;
    // Replaces the base class's own visit so that `escaping_` can be switched on around each
    // attribute.
    OpenElement(element.Name(), CompactMode(parent ? *parent : element));
    for (; attribute; attribute = attribute->Next()) {
      escaping_ = Escape::AttributeValue;
      PushAttribute(attribute->Name(), attribute->Value());
      // Back to None at once: the line feeds and indentation the printer adds go through Write too
      // and must stay as they are.
      escaping_ = Escape::None;
    }
    return checked(true);
  }
  bool VisitExit(const tinyxml2::XMLElement& element) override { return checked(XMLPrinter::VisitExit(element)); }
  bool Visit(const tinyxml2::XMLText& text) override {
    // A CDATA section decodes no references, so "&#13;" written there would read back as those
    // five characters.
    escaping_ = text.CData() ? Escape::None : Escape::Text;
    const bool go_on = XMLPrinter::Visit(text);
    escaping_ = Escape::None;
    return checked(go_on);
  }
  bool Visit(const tinyxml2::XMLComment& comment) override { return checked(XMLPrinter::Visit(comment)); }
  bool Visit(const tinyxml2::XMLDeclaration& declaration) override {
    return checked(XMLPrinter::Visit(declaration));
  }
  bool Visit(const tinyxml2::XMLUnknown& unknown) override { return checked(XMLPrinter::Visit(unknown)); }

 private:
  enum class Escape { None, Text, AttributeValue };

  // Text and attribute values reach the output here, their entities already written.
  void Write(const char* data, std::size_t size) override {
    if (escaping_ == Escape::None) {
      XMLPrinter::Write(data, size);
      return;
    }
    std::size_t from = 0;
    // Copies the stretch before each replaced character, then the reference. The text "a", CR, "b"
    // goes out as "a", "&#13;", "b". TAB and LF are replaced in attribute values only.
    for (std::size_t i = 0; i < size; ++i) {
      const char* reference = nullptr;
      if (data[i] == '\r') reference = "&#13;";
      else if (escaping_ == Escape::AttributeValue && data[i] == '\n') reference = "&#10;";
      else if (escaping_ == Escape::AttributeValue && data[i] == '\t') reference = "&#9;";
      if (!reference) continue;
      XMLPrinter::Write(data + from, i - from);
      XMLPrinter::Write(reference, std::strlen(reference));
      from = i + 1;
    }
    XMLPrinter::Write(data + from, size - from);
  }

  bool checked(bool go_on) const {
    // CStrSize counts the closing zero byte, hence the 1 taken off. With the 39 bytes of the
    // declaration and 11 printed characters this is 39 + 12 - 1 = 50. The check follows each node,
    // so the buffer can pass the limit by one node before the error comes.
    check_text_size(uint64_t{prefix_} + static_cast<uint64_t>(CStrSize()) - 1, limit_);
    return go_on;
  }
  std::size_t prefix_;
  uint64_t limit_;
  Escape escaping_ = Escape::None;
};

}  // namespace

namespace {

std::string fault_at(std::string_view what, std::size_t index) {
  return std::string(what) + " at byte " + std::to_string(index + 1);
}

// Length of the UTF-8 character at `i` (2 to 4), or 0 when its bytes are not UTF-8:
// overlong forms, surrogates and codes above U+10FFFF included.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  // Past the end this gives 0, which is neither a continuation byte nor in any second-byte range,
  // so a character cut off by the end of the text is refused without a separate length test.
  const auto byte = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned lead = byte(0);
  const auto cont = [&](std::size_t k) { return (byte(k) & 0xC0u) == 0x80u; };
  unsigned low = 0x80;
  unsigned high = 0xBF;  // the range of the second byte
  std::size_t length = 0;
  // C0 and C1 could only begin overlong forms and F5 upward only codes above U+10FFFF, so neither
  // is a lead byte. An ASCII byte also ends in 0 here, so callers must deal with bytes below 0x80
  // first.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second byte does the finer checks: E0 80 is overlong, ED A0 would start a
    // surrogate, F0 80 is overlong and F4 90 would be U+110000.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!cont(k)) return 0;
  }
  return length;
}

}  // namespace

std::string xmlTextFault(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80) {
      ++i;
      continue;
    }
    if (c == 0) return fault_at("zero byte", i);
    if (c < 0x20) {
      if (c == '\t' || c == '\n' || c == '\r') {
        ++i;
        continue;
      }
      static constexpr char kHex[] = "0123456789ABCDEF";
      // Byte 0x1B gives the digits 1 and B, shown as "0x1B".
      const char code[] = {'0', 'x', kHex[c >> 4], kHex[c & 0xF], '\0'};
      return fault_at("control character " + std::string(code), i);
    }
    const std::size_t length = utf8_length(text, i);
    if (length == 0) return fault_at("bytes that are not UTF-8", i);
    // U+FFFE is EF BF BE and U+FFFF is EF BF BF. A lead byte EF with a nonzero length means three
    // checked bytes, so reading two ahead stays inside the text.
    if (c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF) {
      const auto last = static_cast<unsigned char>(text[i + 2]);
      if (last == 0xBE) return fault_at("U+FFFE", i);
      if (last == 0xBF) return fault_at("U+FFFF", i);
    }
    i += length;
  }
  return {};
}

void checkXmlText(std::string_view text, std::string_view where) {
  const std::string fault = xmlTextFault(text);
  if (!fault.empty()) throw std::runtime_error("Text not allowed in XML at " + std::string(where) + ": " + fault);
}

namespace {

// The code of the UTF-8 character of `length` bytes (1 to 4, checked) at `i`.
char32_t utf8_code(std::string_view text, std::size_t i, std::size_t length) {
  // Indexed by length: the bits of the first byte that belong to the code. For C3 A9, C3 & 1F is
  // 3, and 3 shifted by 6 with 29 added gives E9.
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = static_cast<unsigned char>(text[i]) & kLeadBits[length];
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
  return code;
}

bool in(char32_t code, char32_t low, char32_t high) { return code >= low && code <= high; }

bool is_name_start_code(char32_t c) {
  // The gaps are deliberate parts of the XML rule: D7 and F7 are the multiplication and division
  // signs, and 37E is the Greek question mark.
  return in(c, 'a', 'z') || in(c, 'A', 'Z') || c == '_' || c == ':' || in(c, 0xC0, 0xD6) ||
         in(c, 0xD8, 0xF6) || in(c, 0xF8, 0x2FF) || in(c, 0x370, 0x37D) || in(c, 0x37F, 0x1FFF) ||
         in(c, 0x200C, 0x200D) || in(c, 0x2070, 0x218F) || in(c, 0x2C00, 0x2FEF) ||
         in(c, 0x3001, 0xD7FF) || in(c, 0xF900, 0xFDCF) || in(c, 0xFDF0, 0xFFFD) || in(c, 0x10000, 0xEFFFF);
}

bool is_name_code(char32_t c) {
  return is_name_start_code(c) || c == '-' || c == '.' || in(c, '0', '9') || c == 0xB7 ||
         in(c, 0x300, 0x36F) || in(c, 0x203F, 0x2040);
}

// The name for a message: bytes that are not UTF-8, control characters and DEL as \xNN,
// and an empty name as "".
std::string shown_name(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (name.empty()) return "\"\"";
  std::string shown;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const std::size_t length = c < 0x80 ? 1 : utf8_length(name, i);
    if (length == 0 || c < 0x20 || c == 0x7F) {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
      // Moves on by one byte only, so a valid character right after a bad byte is still shown as
      // itself.
      ++i;
      continue;
    }
    shown.append(name.substr(i, length));
    i += length;
  }
  return shown;
}

}  // namespace

bool isXmlName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size();) {
    // ASCII is given its length here because utf8_length answers 0 for it.
    const std::size_t length = static_cast<unsigned char>(name[i]) < 0x80 ? 1 : utf8_length(name, i);
    if (length == 0) return false;
    const char32_t code = utf8_code(name, i, length);
    if (!(i == 0 ? is_name_start_code(code) : is_name_code(code))) return false;
    i += length;
  }
  return true;
}

void checkXmlName(std::string_view name, std::string_view where, std::string_view kind) {
  if (!isXmlName(name)) {
    throw std::runtime_error("Invalid " + std::string(kind) + " name in " + shown_name(where) + ": " +
                             shown_name(name));
  }
}

std::string xmlTextPlace(std::string_view path, std::string_view attribute) {
  std::string place = "path \"" + std::string(path) + "\"";
  if (!attribute.empty()) place += ", attribute \"" + std::string(attribute) + "\"";
  return place;
}

std::string ConvertXMLtoString(const tinyxml2::XMLElement* element, uint64_t limit) {
  if (!element) throw std::runtime_error("Specified key not found in XML document.");
  // An element that has attributes but no child gives an empty text too; its attributes do not
  // appear.
  if (!element->FirstChild()) return {};
  if (!element->FirstChildElement()) {
    // GetText is null when, for example, the only child is a comment; such an element falls
    // through to the printer.
    if (const char* text = element->GetText()) return text;
  }
  LimitedPrinter printer(std::string_view(kXmlDeclaration).size(), limit);
  element->Accept(&printer);
  return kXmlDeclaration + std::string(printer.CStr());
}

std::string vstackToXml(const ValueView& value) {
  switch (value.kind) {
    case ValueKind::Int:
    // Narrowed to 32 bits first, so a stored 4294967295 prints as -1. A Bool prints as a number,
    // not as a word.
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
  // This check, the depth check and the text check all come before value_parent, which may already
  // add a root; a refusal therefore leaves the document as it was.
  checkXmlName(name, "key");
  if (value.kind == ValueKind::Xml && value.element) {
    const int above = parent ? xmlElementLevel(parent) : 1;  // the root, or a new one
    // Adds the levels above, one for the new element, and the levels copied into it. Under a
    // parent at level 2, a copy of 3 levels reaches 2 + 1 + 3 = 6.
    checkNestingLevels(static_cast<std::int64_t>(above) + 1 + xmlCopiedLevels(value.element),
                       xmlNestingLimit(), "Value too deep");
  }
  std::string text;
  if (value.kind != ValueKind::Xml) {
    text = vstackToXml(value);
    checkXmlText(text, xmlTextPlace(name));
  }
  parent = value_parent(document, parent);
  tinyxml2::XMLElement* element = document.NewElement(std::string(name).c_str());
  parent->InsertEndChild(element);
  if (value.kind == ValueKind::Xml) {
    // An Xml value without an element leaves the new element empty.
    if (value.element) insertChildEllements(document, value.element, element);
    return element;
  }
  set_text_unless_empty(element, text);
  return element;
}

void convertValuesToXml(std::span<const ValueView> values, tinyxml2::XMLDocument& document) {
  if (values.size() > 1) {
    // Keys stand at even places and are checked in their text form, so an Int key 1 becomes "1"
    // and is refused. A key is checked even when its value is an array that adds nothing.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) checkXmlName(vstackToXml(values[i]), "key");
  }
  // Comes after the key checks, so a bad key leaves the old content in place. Xml values must not
  // point into `document`, because Clear deletes its elements.
  forgetXmlPositions(document);
  document.Clear();
  if (values.size() == 1) {
    convert_single_value(values[0], document);
    return;
  }
  // With five operands the pairs are 0-1 and 2-3, and the fifth is not used. The root is made by
  // the first pair that adds an element, so an empty list, or one with arrays only, leaves a
  // document without a root.
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    const ValueView& value = values[i + 1];
    if (value.kind == ValueKind::Array) {
      // Raised while the document is being built, so earlier pairs may already be in it.
      if (!value.array_valid) throw std::runtime_error("Index out of range(2): User arrays");
      continue;
    }
    vstackToXml(value, document, vstackToXml(values[i]), nullptr);  // the key, checked above
  }
}

bool getAttributesAsXml(const tinyxml2::XMLElement* element, tinyxml2::XMLDocument& out) {
  if (!hasElementAttributes(element)) return false;
  forgetXmlPositions(out);
  // `element` must belong to another document, since everything in `out` is deleted here and its
  // attributes are read afterwards.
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
  // Attributes do not count: an element with attributes but no content is empty.
  return !element || (!element->FirstChild() && !element->GetText());
}

// Goes over the source twice with the same filter, first to check and count, then to set. A name
// that occurs twice in the source ends with the later text.
void setAttributesFromXml(tinyxml2::XMLElement* target, const tinyxml2::XMLElement* source_root,
                          std::string_view path) {
  if (!target || !source_root) return;
  // The names the element would hold, counted before anything is set.
  std::unordered_set<std::string_view> names;
  for (const tinyxml2::XMLAttribute* attribute = target->FirstAttribute(); attribute; attribute = attribute->Next())
    names.insert(attribute->Name());
  for (const tinyxml2::XMLElement* child = source_root->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    const char* name = child->Name();
    // A child without text is skipped, so it neither sets nor clears the attribute of its name.
    if (!name || !*name || !child->GetText()) continue;
    checkXmlName(name, xmlTextPlace(path.empty() ? std::string_view(target->Name()) : path), "attribute");
    checkXmlText(child->GetText(), xmlTextPlace(path.empty() ? std::string_view(target->Name()) : path, name));
    names.insert(name);
    // Being a set, it counts an overwritten attribute once: a target with x and y and a source
    // with y and z gives 3. Exactly the maximum is allowed.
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
