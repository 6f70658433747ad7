// Paths into XML documents: resolving references, listing and counting child
// elements, and storing texts and copies of elements by path.
//
// A reference path is element names separated by "."; a step may carry one 1-based
// index "[n]" among the siblings of that name, and the first step may name the root
// itself ("root.item" and "item" designate the same element). Keys and count paths are
// plain names. Stores take the zero-based dotted form of convertPathToZeroBased (see
// library/json_paths.h): a digits-only step after a name is a 0-based index into the
// elements of that name, and in the element form a final "+" keeps the target's children.
// Elements are made only with names XML allows (checkXmlName, library/xml_values.h:
// "Invalid element name in path: " + the name otherwise; a step holding a zero byte
// names no element), and no deeper than xmlNestingLimit (library/xml_values.h): a
// reference that creates or a store that would nest deeper throws "Path too deep: N
// levels (limit L)" before anything changes. Failures throw std::runtime_error with the language's messages;
// a failure leaves the elements created before it in the document. No shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/json_values.h"
#include "library/xml_fwd.h"

namespace zyl {

// The element a reference path designates. With `create`, missing elements are made
// (an index [n] adds elements of that name until the n-th exists, at most 1,000,000 for
// the whole path) and an empty document gets the first step as its root. An index below
// 1, or one that needs more new elements, fails with "Invalid index in path: " + the index. A null document throws "XML allocation error
// (findXmlNode)"; an empty path gives the root (null on an empty document with create).
tinyxml2::XMLElement* findXmlNode(tinyxml2::XMLDocument* document, std::string_view path,
                                  bool create);

// Names of the child elements of the element that the steps lead to (each step: first
// child element of that name), in document order; empty when a step is missing.
std::vector<std::string> getKeysFromXMLPath(const tinyxml2::XMLElement* element,
                                            std::string_view path);

// `LISTKEYS` text: the root's name alone when both paths are empty and the element is
// its document's root, else getKeysFromXMLPath joined with CR.
std::string listXmlKeys(const tinyxml2::XMLElement* element, bool reference_path_empty,
                        std::string_view path);

// Number of child elements at a path (1 when it has none), -1 when a step is missing.
// Leading steps equal to the element's own name are skipped. A null element counts 0
// with an empty path and -1 otherwise.
std::int32_t getCountFromXMLPath(const tinyxml2::XMLElement* element, std::string_view path);

// Stores a text at a dotted path, creating the elements on the way (an index makes
// elements of its name until it exists, at most 1,000,000 per path as for findXmlNode;
// the root has none: "Index out of range."). A
// first step that does not name the root is taken below it. With `append` and an
// element that already has text, a new sibling of the same name gets the text. A text
// XML cannot hold (checkXmlText, library/xml_values.h) is refused before anything changes.
void createAndSetXMLPath(tinyxml2::XMLDocument& document, std::string_view dotted_path,
                         std::string_view text, bool append);

// Stores copies of `source` (and its following siblings) at a dotted path; the first
// step stands for an existing root, an index past the last element of its name fails
// with "Index out of range.", the target's children are replaced unless the path ends
// in "+", and `append` always adds a new target element. A null source copies nothing.
void createAndSetXMLPath(tinyxml2::XMLDocument& document, std::string_view dotted_path,
                         const tinyxml2::XMLElement* source, bool append);

// Deep-copies `source` and every following sibling node (or, for an "intermediateRoot"
// source, its children) into `document` and appends them to `target`; returns target.
// Copies that would nest deeper than xmlNestingLimit throw "Path too deep: N levels
// (limit L)" before anything changes.
tinyxml2::XMLElement* insertChildEllements(tinyxml2::XMLDocument& document,
                                           const tinyxml2::XMLElement* source,
                                           tinyxml2::XMLElement* target);

// Levels of what insertChildEllements copies from `source`: the deepest of the copied
// elements (xmlNestingLevels); 0 for null.
int xmlCopiedLevels(const tinyxml2::XMLElement* source);

// Indexed steps remember where they led in a document, so that walking item[1],
// item[2], ... in turn costs one step each. Code that deletes elements of a document, or
// inserts an element anywhere but after the last child, calls this first; appending
// needs no call. Clearing, parsing into and copying into a document are such changes.
void forgetXmlPositions(tinyxml2::XMLDocument& document);

// True when every byte is an ASCII digit (the empty text included).
bool isOnlyDigits(std::string_view text);

// The whole indexed store into an XML document: the user-path key is converted (an
// index below 1 is refused: "Invalid index in path: " + the index); an xml
// value is stored as elements, a JSON value as its "Root" conversion, a user array
// fails, any other value is stored as its text. A text XML cannot hold is refused,
// naming `key`, and the document stays as it was.
void storeXmlAtKey(tinyxml2::XMLDocument& document, std::string_view key, const ValueView& value);

}  // namespace zyl
