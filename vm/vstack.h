// The value cell of the virtual machine.
//
// Every operand-stack slot, local, global, array element, argument and run result is
// a `vstack`. A cell carries a `var_types` tag and keeps its payload in the field that
// belongs to that tag; XML and JSON cells own their document through a holder that
// is allocated separately, so copying a cell copies the document. Copies and
// assignments transfer only the payload of the source's tag (see vstack.cpp).
//
// The holders are only forward-declared here so that this header stays light; code
// that works on the documents includes "vm/value_holders.h".
// Throws only std::bad_alloc. Not thread-safe: a cell belongs to one run or package.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/value_types.h"
#include "vm/shared_text.h"

struct XML_type;
struct JSON_type;

// Deleters defined where the holder types are complete (vstack.cpp).
struct XmlTypeDeleter {
  void operator()(XML_type* holder) const noexcept;
};
struct JsonTypeDeleter {
  void operator()(JSON_type* holder) const noexcept;
};
using XmlHolderPtr = std::unique_ptr<XML_type, XmlTypeDeleter>;
using JsonHolderPtr = std::unique_ptr<JSON_type, JsonTypeDeleter>;

// Makes an empty holder: an XML document with entity processing on that preserves
// whitespace, or a JSON value holding null.
XmlHolderPtr make_xml_holder();
JsonHolderPtr make_json_holder();

class vstack {
 public:
  SharedText text;    // string payload; path of jsonref/xmlref cells (shared, vm/shared_text.h)
  int64_t lval = 0;   // long, date, time, timestamp
  double dval = 0.0;  // double
  XmlHolderPtr xml_holder;    // only on an xml cell (tag 10)
  JsonHolderPtr json_holder;  // only on a json cell (tag 11)
  var_types type = TYPE_UNDEFINED;  // the tag
  int32_t ival = 0;   // int, bool, undefined; array, container or variable index

  vstack() = default;
  explicit vstack(var_types t);
  vstack(const vstack& other);
  vstack(vstack&& other) noexcept = default;
  // Copies the payload of the source's tag; fields the tag does not cover keep the
  // target's old contents. Self-assignment changes nothing.
  vstack& operator=(const vstack& other);
  vstack& operator=(vstack&& other) noexcept = default;
  ~vstack() = default;

  // Changes the tag. A different tag releases the holder; the tags 10 and 11 get a
  // fresh empty one. Text and numbers are not touched.
  void setType(var_types t) {
    if (t == type) return;
    if (xml_holder || json_holder || t == TYPE_XML || t == TYPE_JSON) {
      change_holders(t);
      return;
    }
    type = t;
  }

  // The document or JSON holder; null when the cell has none.
  XML_type* xml() const noexcept { return xml_holder.get(); }
  JSON_type* json() const noexcept { return json_holder.get(); }

  // True when the tag equals `t`.
  bool is(var_types t) const noexcept { return type == t; }

 private:
  // setType where a holder goes or comes.
  void change_holders(var_types t);
  // Copies exactly the payload of the source's tag (holders deep-copied).
  void copy_payload_from(const vstack& other);
};
