// Forward declarations of the XML library's document types, for headers that pass
// documents and elements around without working on them.
#pragma once

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
}  // namespace tinyxml2
