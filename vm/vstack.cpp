// Value cell: construction, copy by tag and type changes.
#include "vm/vstack.h"

#include "vm/value_holders.h"

void XmlTypeDeleter::operator()(XML_type* holder) const noexcept { delete holder; }
void JsonTypeDeleter::operator()(JSON_type* holder) const noexcept { delete holder; }

XmlHolderPtr make_xml_holder() { return XmlHolderPtr(new XML_type); }
JsonHolderPtr make_json_holder() { return JsonHolderPtr(new JSON_type); }

namespace {

// A deep copy of an XML document, node for node: its texts stay as they are (a copy
// through the printed text would read a CR in a text back as a LF).
XmlHolderPtr clone_xml(const XML_type& source) {
  XmlHolderPtr copy = make_xml_holder();
  copy->tag = source.tag;
  source.doc.DeepCopy(&copy->doc);
  return copy;
}

JsonHolderPtr clone_json(const JSON_type& source) {
  JsonHolderPtr copy = make_json_holder();
  copy->tag = source.tag;
  copy->value = source.value;
  return copy;
}

}  // namespace

vstack::vstack(var_types t) : type(t) {
  if (t == TYPE_XML) xml_holder = make_xml_holder();
  if (t == TYPE_JSON) json_holder = make_json_holder();
}

vstack::vstack(const vstack& other) : type(other.type) { copy_payload_from(other); }

vstack& vstack::operator=(const vstack& other) {
  if (this == &other) return *this;
  xml_holder.reset();
  json_holder.reset();
  type = other.type;
  copy_payload_from(other);
  return *this;
}

void vstack::copy_payload_from(const vstack& other) {
  switch (other.type) {
    case TYPE_STRING:
      text = other.text;
      return;
    case TYPE_DOUBLE:
      dval = other.dval;
      return;
    case TYPE_XML:
      // A cell without document (an xml parameter filled from the host) copies as one.
      if (other.xml_holder) xml_holder = clone_xml(*other.xml_holder);
      return;
    case TYPE_JSON:
      if (other.json_holder) json_holder = clone_json(*other.json_holder);
      return;
    case TYPE_JSONREF:
    case TYPE_XMLREF:
      ival = other.ival;
      text = other.text;
      return;
    default:
      ival = other.ival;
      lval = other.lval;
      return;
  }
}

void vstack::change_holders(var_types t) {
  xml_holder.reset();
  json_holder.reset();
  type = t;
  if (t == TYPE_XML) xml_holder = make_xml_holder();
  if (t == TYPE_JSON) json_holder = make_json_holder();
}
