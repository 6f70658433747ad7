// The streaming XML scanner of the large xlsx parts (see xml_scanner.h).
#include "workbook/xml_scanner.h"

#include <tinyxml2.h>

#include <algorithm>
#include <stdexcept>

#include "core/utf8_encoding.h"
#include "library/library_state.h"
#include "library/xml_attribute_count.h"
#include "workbook/xml_namespaces.h"

namespace zyl {

namespace {

// A character reference at raw[at] ("&#65;", "&#x41;"): appends the character and
// returns the position after ';', or 0 when it is not one (the "&" then stays).
size_t characterReference(std::string_view raw, size_t at, std::string& out) {
  // At least one character must follow "&#", so a text ending in "&#" yields 0 and the caller
  // writes the "&" out as it stands.
  if (at + 2 >= raw.size() || raw[at + 1] != '#') return 0;
  const bool hex = raw[at + 2] == 'x';
  const size_t digits = at + (hex ? 3 : 2);
  if (hex && digits >= raw.size()) return 0;
  const size_t semicolon = raw.find(';', digits);
  if (semicolon == std::string_view::npos) return 0;
  unsigned long code = 0;
  unsigned scale = 1;  // as narrow as the tree parser's
  // Read from the last digit back, wrapping like the tree parser on overlong runs.
  for (size_t i = semicolon; i-- > digits;) {
    const char c = raw[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return 0;
    // For "&#65;" the 5 is added at scale 1 and the 6 at scale 10, giving 65.
    code += static_cast<unsigned>(scale * digit);
    scale *= hex ? 16 : 10;
  }
  append_utf8(out, code);
  return semicolon + 1;
}

}  // namespace

[[noreturn]] void failXml(const std::string& what) {
  throw std::runtime_error("Failed to parse XML content: " + what);
}

// Checks a whole text in one call against the limit in force now, whereas a PartScanner keeps the
// limit it read when it was constructed.
void checkPartAttributes(std::string_view text) {
  if (hasElementWithMoreAttributes(text, max_xml_attributes)) failXml(tooManyAttributesText(max_xml_attributes));
}

PartScanner::PartScanner(bool localNames) : localNames_(localNames), attributeLimit_(max_xml_attributes) {}

void PartScanner::failAttributeCount() const { failXml(tooManyAttributesText(attributeLimit_)); }

void appendDecoded(std::string& out, std::string_view raw, bool entities) {
  // The string may already hold other text, such as the tree's arena, so positions in the decoded
  // result are counted from here.
  const size_t start = out.size();
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"quot;", '"'}, {"amp;", '&'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}};
  for (size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    if (c == '\r' || c == '\n') {
      const char pair = c == '\r' ? '\n' : '\r';
      // "\r\n" and "\n\r" each become one "\n", and a lone "\r" or "\n" does too: "\r\n\n" gives
      // two line ends.
      i += i + 1 < raw.size() && raw[i + 1] == pair ? 2 : 1;
      out += '\n';
    } else if (c == '&' && entities) {
      if (i + 1 < raw.size() && raw[i + 1] == '#') {
        const size_t after = characterReference(raw, i, out);
        if (after == 0) {
          out += '&';
          ++i;
        } else {
          i = after;
        }
        continue;
      }
      bool replaced = false;
      for (const auto& [pattern, value] : kEntities) {
        if (raw.compare(i + 1, pattern.size(), pattern) == 0) {
          out += value;
          // The replacement is not scanned again, so "&amp;lt;" decodes to "&lt;" and not to "<".
          i += 1 + pattern.size();
          replaced = true;
          break;
        }
      }
      // With nothing shortened earlier the byte kept is the "&" itself: "a&b;" stays as it is.
      // After a shorter replacement it is another one: in "&lt;&b;" the result holds one byte by
      // then, so raw[1], the "l", is written, giving "<lb;".
      if (!replaced) {
        // The tree parser decodes in place and steps over an unknown entity's "&" without
        // writing it: the byte already at that place of the text stays.
        out += raw[out.size() - start];
        ++i;
      }
    } else {
      const size_t next = raw.find_first_of(entities ? "\r\n&" : "\r\n", i);
      const size_t end = next == std::string_view::npos ? raw.size() : next;
      out.append(raw.substr(i, end - i));
      i = end;
    }
  }
}

// Passes over an instruction, comment, CDATA section or "<!" declaration at pos and returns true.
// Any other tag gives false with pos unmoved, so the caller can read it as a start tag.
bool PartScanner::skipSpecial(std::string_view* cdata, bool inProlog) {
  need(pos + 2);
  const char c = text[pos + 1];
  if (c == '?') {
    // Declarations and instructions belong before the root.
    if (!inProlog) failXml(where("a declaration inside an element"));
    return skipPast("?>", 2);
  }
  if (c != '!') return false;
  // The search starts after the four opening characters, so the dashes of "<!-->" cannot also
  // close the comment.
  if (startsWith("<!--")) return skipPast("-->", 4);
  if (startsWith("<![CDATA[")) {
    const size_t start = pos + 9;
    skipPast("]]>", 9);
    // pos now stands after "]]>", hence the 3: for "<![CDATA[ab]]>" at 0, start is 9 and pos 14,
    // leaving 2 characters. The view points into text and lasts no longer than it.
    if (cdata) *cdata = text.substr(start, pos - 3 - start);
    return true;
  }
  need(pos + 9);
  return skipPast(">", 2);
}

// Names are compared as written, prefix included, so callers must keep the raw name of the start
// tag rather than its local name.
void PartScanner::endTag(std::string_view open) {
  pos += 2;
  const std::string_view closing = name();
  skipBlanks();
  need(pos + 1);
  if (text[pos] != '>' || closing != open) failXml(where("mismatched end tag </" + std::string(closing) + ">"));
  ++pos;
}

std::string_view PartScanner::localName(std::string_view raw) const {
  const size_t colon = raw.find(':');
  if (!localNames_ || colon == std::string_view::npos) return raw;
  const std::string_view prefix = raw.substr(0, colon);
  // Searching from the newest binding lets an inner declaration hide an outer one of the same
  // prefix. A prefix that is unbound, or bound to a namespace outside the local list, stays on the
  // name.
  for (auto binding = bindings.rbegin(); binding != bindings.rend(); ++binding)
    if (binding->prefix == prefix) return IsLocalNamespace(binding->uri) ? raw.substr(colon + 1) : raw;
  return raw;
}

void PartScanner::bind(std::string_view prefix, std::string_view rawUri, int depth) {
  std::string uri;
  appendDecoded(uri, rawUri, true);
  bindings.push_back({std::string(prefix), std::move(uri), depth});
}

// Reads one element with all its content, using a stack of open elements instead of recursion.
// Nodes, names and values are kept as indexes and offsets because the tree's storage may move as
// it grows. Returns the element's node, or -1 without a tree.
int32_t PartScanner::element(int depth, ScannedTree* tree) {
  std::vector<OpenElement>& open = open_;
  // A scan that ended in an exception can leave its open elements behind, so the reused stack is
  // emptied first.
  open.clear();
  auto begin = [&](int at) {
    if (at > kMaxElementDepth) failXml(where("elements nested too deep"));
    int32_t node = -1;
    if (tree) {
      node = static_cast<int32_t>(tree->nodes.size());
      tree->nodes.emplace_back();
      tree->nodes.back().firstAttribute = static_cast<int32_t>(tree->attributes.size());
    }
    const size_t attributesBefore = tree ? tree->attributes.size() : 0;
    const auto [rawName, closed] = startTag(at, [&](std::string_view attributeName, std::string_view value) {
      if (!tree) return;
      // Looks through the attributes of this element alone; the same name on another element is no
      // duplicate.
      for (size_t i = attributesBefore; i < tree->attributes.size(); ++i)
        if (std::string_view(tree->at(tree->attributes[i].first)) == attributeName)
          failXml(where("attribute " + std::string(attributeName) + " given twice"));
      const int32_t nameAt = tree->store(attributeName);
      const auto valueAt = static_cast<int32_t>(tree->arena.size());
      appendDecoded(tree->arena, value, true);
      tree->arena += '\0';
      tree->attributes.emplace_back(nameAt, valueAt);
    });
    if (tree) {
      ScannedNode& made = tree->nodes[static_cast<size_t>(node)];
      made.attributeCount = static_cast<int32_t>(tree->attributes.size() - attributesBefore);
      // The name is resolved after the start tag was read, since the element may itself declare
      // the prefix it uses.
      made.name = tree->store(localName(rawName));
      // The new element is not on the stack yet, so the innermost open one is its parent. For
      // children a, b, c the parent's firstChild is a, and nextSibling leads from a to b to c.
      if (!open.empty()) {
        ScannedNode& parent = tree->nodes[static_cast<size_t>(open.back().node)];
        if (parent.lastChild >= 0) tree->nodes[static_cast<size_t>(parent.lastChild)].nextSibling = node;
        else parent.firstChild = node;
        parent.lastChild = node;
      }
    }
    // A self-closed element is not pushed; when it is the top one, the loop below does not run.
    if (!closed) open.push_back({rawName, node});
    leave(closed ? at - 1 : at);
    return node;
  };
  // A child of the innermost open element: the first one's text is that element's text.
  auto child = [&](std::string_view raw, bool isText, bool entities) {
    if (!tree) return;
    ScannedNode& parent = tree->nodes[static_cast<size_t>(open.back().node)];
    // What follows the first child is ignored: "a<b/>c" has the text "a", and "<b/>c" has none.
    if (parent.hasChild) return;
    parent.hasChild = true;
    if (!isText) return;
    const auto at = static_cast<int32_t>(tree->arena.size());
    appendDecoded(tree->arena, raw, entities);
    tree->arena += '\0';
    tree->nodes[static_cast<size_t>(open.back().node)].text = at;
  };

  const int32_t top = begin(depth);
  while (!open.empty()) {
    const size_t markup = nextMarkup();
    if (markup > pos) {
      // Text that reaches the end of the buffer may go on in the next block, so one more byte is
      // asked for before it is taken as complete.
      if (markup == text.size()) need(markup + 1);
      child(text.substr(pos, markup - pos), true, true);
      pos = markup;
      continue;
    }
    need(pos + 2);
    if (text[pos + 1] == '/') {
      endTag(open.back().name);
      open.pop_back();
      leave(depth + static_cast<int>(open.size()) - 1);
      continue;
    }
    std::string_view cdata;
    const size_t before = pos;
    if (skipSpecial(&cdata)) {
      // A comment is passed over when an element's text is looked for.
      if (text.compare(before, 4, "<!--") == 0) continue;
      const bool isCdata = text.compare(before, 9, "<![CDATA[") == 0;
      child(cdata, isCdata, false);
      continue;
    }
    if (tree) tree->nodes[static_cast<size_t>(open.back().node)].hasChild = true;
    begin(depth + static_cast<int>(open.size()));
  }
  return top;
}

// The position counts from the start of the current buffer, from which refill and moveScannedTo
// remove bytes already dealt with.
std::string PartScanner::where(const std::string& what) const {
  return what + " at byte " + std::to_string(pos) + " of the part's remaining text";
}

bool PartScanner::skipPast(std::string_view end, size_t from) {
  const size_t found = text.find(end, pos + from);
  if (found == std::string_view::npos) {
    // pos has not moved yet, so the caller can add text and scan the same construct again.
    if (!final) throw NeedMore{};
    failXml(where("a comment, section or declaration is not closed"));
  }
  pos = found + end.size();
  return true;
}

PartStream::PartStream(SheetPartSource& source) : source(source), scanner(source.localNames()) {}

void PartStream::refill(size_t start) {
  buffer.erase(0, start);
  // Asking for more than double what is left keeps repeated rescans of a long element cheap: 1000
  // bytes left means reading on to at least 2001, or to the end of the source.
  const size_t wanted = buffer.size() * 2 + 1;
  while (!ended && buffer.size() < wanted)
    if (!source.next(buffer)) ended = true;
  // Erasing and appending may move the buffer's bytes, so the view is set anew and views taken
  // from it before must not be used.
  scanner.text = buffer;
  scanner.pos = 0;
  scanner.final = ended;
}

// On success the scanner stands just after the root's start tag and rawName holds the prefixed
// name. False covers an empty part, another root, a self-closed root and malformed text.
bool PartStream::readRootStart(std::string_view root, std::string& rawName) {
  try {
    while (buffer.size() < 3 && !ended) refill(0);  // room for a byte-order mark
    if (buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) scanner.pos = 3;
    while (true) {
      const size_t start = scanner.pos;
      try {
        if (scanner.pos >= buffer.size()) {
          if (ended) return false;
          throw NeedMore{};
        }
        const char c = buffer[scanner.pos];
        if (isXmlBlank(c)) {
          ++scanner.pos;
        } else if (c != '<') {
          return false;
        } else if (!scanner.skipSpecial(nullptr, true)) {
          const auto [name, closed] = scanner.startTag(1);
          if (closed || scanner.localName(name) != root) return false;
          rawName = name;
          return true;
        }
      } catch (const NeedMore&) {
        if (ended) return false;
        // Everything read so far stays in the buffer.
        scanner.leave(0);
        refill(0);
        // refill set pos to 0; the retry resumes at the piece that was cut short, not at the start
        // of the part.
        scanner.pos = start;
      }
    }
  } catch (const std::runtime_error&) {
    return false;  // the tree parser gives the fault its own message
  }
}

void PartStream::moveScannedTo(std::string& frame) {
  frame.append(buffer, 0, scanner.pos);
  buffer.erase(0, scanner.pos);
  scanner.text = buffer;
  scanner.pos = 0;
}

// Completes frame with the buffer from `from` on and the rest of the source, then has the source
// parse it. The buffer is released before frame grows. The scanner's view is not renewed, so no
// scanning may follow.
std::unique_ptr<tinyxml2::XMLDocument> PartStream::parseRest(std::string& frame, size_t from, size_t markup) {
  frame.append(buffer, from, std::string::npos);
  buffer.clear();
  buffer.shrink_to_fit();
  while (source.next(frame)) {
  }
  return source.parse(frame, markup);
}

// Counts each "<" in the range, end tags and comments included, so the result can exceed the
// number of elements.
size_t PartStream::markupBetween(size_t start, size_t end) const {
  return static_cast<size_t>(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                                        buffer.begin() + static_cast<std::ptrdiff_t>(end), '<'));
}

}  // namespace zyl
