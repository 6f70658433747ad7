// The tinyxml2 printer that appends to a text, for the large parts of an xlsx package.
#include "workbook/xml_text_printer.h"

#include <cstdarg>
#include <cstdio>

namespace zyl {

bool XmlTextPrinter::VisitEnter(const tinyxml2::XMLElement& element,
                                const tinyxml2::XMLAttribute* attribute) {
  tinyxml2::XMLPrinter::VisitEnter(element, attribute);
  if (&element == streamed_ && streamChildren_) streamChildren_();
  return true;
}

void XmlTextPrinter::Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (length > 0) {
    const size_t at = out_.size();
    out_.resize(at + static_cast<size_t>(length) + 1);
    std::vsnprintf(out_.data() + at, static_cast<size_t>(length) + 1, format, again);
    out_.resize(at + static_cast<size_t>(length));
  }
  va_end(again);
}

}  // namespace zyl
