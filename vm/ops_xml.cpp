// XML values of the machine: reference resolution and the XML instructions
// (CONVERT2XML, XML2STRING, SETXMLATTR, GETXMLATTR, HASXMLATTR).
#include <stdexcept>
#include <string>
#include <vector>

#include "library/xml_paths.h"
#include "library/xml_values.h"
#include "vm/handlers_data.h"
#include "vm/runtime.h"
#include "vm/value_holders.h"

using D = DataHandlers;

tinyxml2::XMLDocument& xmlDocumentOfReference(ZYL_Runtime& rt, const vstack& reference) {
  vstack& variable = variableAt(rt, reference.ival);
  if (variable.type != TYPE_XML || variable.xml() == nullptr)
    throw std::runtime_error("XML allocation error.");
  return variable.xml()->doc;
}

tinyxml2::XMLElement* GetXMLFromXMLref(ZYL_Runtime& rt, const vstack& reference, bool create) {
  if (reference.type != TYPE_XMLREF)
    throw std::runtime_error("Getting ref from ref, not being a reference");
  vstack& variable = variableAt(rt, reference.ival);
  if (variable.type != TYPE_XML || variable.xml() == nullptr)
    throw std::runtime_error("XML allocation error (findXmlNode)");
  tinyxml2::XMLDocument& document = variable.xml()->doc;
  return zyl::findXmlNode(&document, reference.text, create);
}

std::string ConvertXMLtoString(ZYL_Runtime& rt, const vstack& cell) {
  if (cell.type == TYPE_XML) {
    if (cell.xml() == nullptr) throw std::runtime_error("XML allocation error.");
    return zyl::ConvertXMLtoString(cell.xml()->doc.RootElement());
  }
  if (cell.type == TYPE_XMLREF) return zyl::ConvertXMLtoString(GetXMLFromXMLref(rt, cell, false));
  throw std::runtime_error("Invalid type for XML to string conversion.");
}

vstack valueOfReference(ZYL_Runtime& rt, const vstack& cell) {
  vstack value;
  if (cell.type == TYPE_XMLREF) {
    const tinyxml2::XMLElement* element = GetXMLFromXMLref(rt, cell, false);
    value.setType(TYPE_XML);
    if (element != nullptr) value.xml()->doc.InsertEndChild(element->DeepClone(&value.xml()->doc));
    return value;
  }
  if (cell.type == TYPE_JSONREF) {
    value.setType(TYPE_JSON);
    value.json()->value = GetJsonFromJSONref(rt, cell);
    return value;
  }
  return cell;
}

// XML2STRING: the xml or xmlref top becomes its text form.
void D::op_XML2STRING(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, ConvertXMLtoString(rt, rt.top()));
}

// CONVERT2XML n: a new XML value from the top n cells.
void D::op_CONVERT2XML(R& rt, int) {
  const int n = rt.operand(1);
  if (n < 0) throw std::invalid_argument("Invalid value count in CONVERT2XML");
  rt.__stackcheck(n, rt.pc);
  std::vector<nlohmann::json> scratch(static_cast<size_t>(n));
  std::vector<zyl::ValueView> views;
  views.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k)
    views.push_back(viewOfCell(rt, rt.stack[static_cast<size_t>(rt.sp - n + 1 + k)],
                               scratch[static_cast<size_t>(k)]));
  XmlHolderPtr holder = make_xml_holder();
  zyl::convertValuesToXml(views, holder->doc);
  vstack& slot = rt.result_slot(n);
  slot.type = TYPE_XML;
  slot.xml_holder = std::move(holder);
}

namespace {

// The reference GETXMLATTR and HASXMLATTR work on: the variable's own reference, or
// one to the variable, extended by the path on top when `with_path`.
vstack attribute_reference(ZYL_Runtime& rt, int operand_count) {
  const int32_t index = variableOfOperand(rt, rt.operand(1));
  const vstack& variable = variableAt(rt, index);
  vstack reference;
  reference.type = TYPE_XMLREF;
  if (variable.type == TYPE_XMLREF) {
    reference.ival = variable.ival;
    reference.text = variable.text;
  } else {
    reference.ival = referenceIndex(rt, index);
  }
  if (operand_count >= 2 && rt.operand(2) == 1) {
    rt.__stackcheck(1, rt.pc);
    const std::string path = rt.getstringfromstack(rt.sp);
    reference.text = reference.text.empty() ? path : reference.text + "." + path;
  }
  return reference;
}

const tinyxml2::XMLElement* attribute_element(ZYL_Runtime& rt, const vstack& reference) {
  const tinyxml2::XMLElement* element = GetXMLFromXMLref(rt, reference, false);
  if (element == nullptr) throw std::runtime_error("NO XML in source ref");
  return element;
}

}  // namespace

// GETXMLATTR v[, 1]: the attributes of the element as an XML value (bool false when
// it has none).
void D::op_GETXMLATTR(R& rt, int operand_count) {
  const bool with_path = operand_count >= 2 && rt.operand(2) == 1;
  const vstack reference = attribute_reference(rt, operand_count);
  const tinyxml2::XMLElement* element = attribute_element(rt, reference);
  XmlHolderPtr holder = make_xml_holder();
  const bool found = zyl::getAttributesAsXml(element, holder->doc);
  vstack& slot = rt.result_slot(with_path ? 1 : 0);
  if (!found) {
    slot.type = TYPE_BOOL;
    slot.ival = 0;
    return;
  }
  slot.type = TYPE_XML;
  slot.xml_holder = std::move(holder);
}

// HASXMLATTR v[, 1]: whether the element has attributes.
void D::op_HASXMLATTR(R& rt, int operand_count) {
  const bool with_path = operand_count >= 2 && rt.operand(2) == 1;
  const vstack reference = attribute_reference(rt, operand_count);
  rt.set_result_bool(with_path ? 1 : 0, zyl::hasElementAttributes(attribute_element(rt, reference)));
}

// SETXMLATTR v, c: the children of the xml value on top set attributes of the element
// (with c = 2 the reference path is below the value).
void D::op_SETXMLATTR(R& rt, int) {
  const int c = rt.operand(2);
  if (c < 1 || c > 2) throw std::invalid_argument("Invalid value count in SETXMLATTR");
  rt.__stackcheck(c, rt.pc);
  vstack reference;
  reference.type = TYPE_XMLREF;
  reference.ival = variableOfOperand(rt, rt.operand(1));
  const vstack& variable = variableAt(rt, reference.ival);
  if (variable.type == TYPE_XMLREF) {
    reference.ival = variable.ival;
    reference.text = variable.text;
  }
  if (c == 2) {
    const std::string path = rt.getstringfromstack(rt.sp - 1);
    reference.text = reference.text.empty() ? path : reference.text + "." + path;
  }
  // The attributes come as an xml value, or (an xml variable loaded by the program) as
  // a reference to one.
  const vstack& value = rt.top();
  const tinyxml2::XMLElement* source = nullptr;
  if (value.type == TYPE_XML && value.xml() != nullptr) source = value.xml()->doc.RootElement();
  else if (value.type == TYPE_XMLREF) source = GetXMLFromXMLref(rt, value, false);
  if (source != nullptr) zyl::setAttributesFromXml(GetXMLFromXMLref(rt, reference, false), source, reference.text);
  rt.pop(c);
}
