// Counting the attributes of every element of an XML text before the XML parser reads
// it. The parser looks each new attribute up among the element's earlier ones, so an
// element of n attributes costs it n * n / 2 name compares; a text holding an element
// with more than max_xml_attributes (library/library_state.h) is refused here, in one
// pass over the text, so that parsing stays linear in the text's length.
//
// Every reader of XML from outside calls it before parsing: xml() and the XML stores,
// XML files, each part of an xlsx package (the streamed parts count as they are
// scanned), the document service's answers. No shared state beyond the setting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyl {

// True when a start or end tag of `text`, read the way the XML parser reads it (comments,
// CDATA sections, declarations and instructions passed over; quoted values may hold
// '<' and '>'), holds more than `limit` attributes. The count ends where the parser
// would stop: at a NUL byte or at the first fault in the markup.
bool hasElementWithMoreAttributes(std::string_view text, std::int64_t limit);

// "XML element with more than " + limit + " attributes", the error of a refused text.
std::string tooManyAttributesText(std::int64_t limit);

// Throws std::runtime_error(tooManyAttributesText(max_xml_attributes)) when `text`
// holds an element with more attributes than the setting allows.
void checkXmlAttributeCounts(std::string_view text);

}  // namespace zyl
