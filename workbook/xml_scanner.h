// Scanning the XML of an xlsx part as it inflates, for the parts too large to become a
// document tree (worksheets, shared strings).
//
// A streamed part is split in two: the children of one element (the rows of sheetData,
// the items of sst) are scanned one at a time into a small element list (`ScannedTree`)
// that the caller walks like a tree, and everything else (the prolog, the root and the
// elements around the streamed ones, kept as "the frame") goes to the source's parser as
// one small document. Only the current child is held; the bytes before it are dropped.
//
// The scanner reads what the tree parser reads, with the same texts: line ends become
// "\n", the five predefined entities and character references are replaced (an unknown
// entity as the tree parser leaves it), CDATA sections are text, and comments,
// processing instructions and declarations are passed over. A part that is not
// well-formed fails with std::runtime_error "Failed to parse XML content: " and a
// description with the byte position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

namespace zyl {

// Where a part read piece by piece comes from, and how the rest of the part (all but the
// streamed elements) is parsed.
class SheetPartSource {
 public:
  virtual ~SheetPartSource() = default;
  // Appends the next bytes of the part to `text`; false once the part has ended.
  virtual bool next(std::string& text) = 0;
  // The part with the streamed elements left out (or the whole part, when it is read as
  // a tree), as a document; `cellMarkup` is the number of "<" left out.
  virtual std::unique_ptr<tinyxml2::XMLDocument> parse(std::string_view text, size_t cellMarkup) = 0;
  // Called as the streamed elements are read, with the number of "<" met in them so far;
  // a source may refuse too many by throwing.
  virtual void countCellMarkup(size_t markup) { (void)markup; }
  // True when `parse` drops the prefixes bound to the spreadsheet namespaces from
  // element names (see IsLocalNamespace): the streamed element names are read the same way.
  virtual bool localNames() const { return false; }
};

// Thrown by the scanner when the bytes end inside the current item while more may follow.
struct NeedMore {};

// Throws "Failed to parse XML content: " + what.
[[noreturn]] void failXml(const std::string& what);

// Fails as failXml with tooManyAttributesText (library/xml_attribute_count.h) when an
// element of `text` holds more than max_xml_attributes attributes; called before a part
// goes to the tree parser, whose cost grows with the square of that count.
void checkPartAttributes(std::string_view text);

// Appends a text or attribute value as the tree parser reads it: line ends ("\r\n",
// "\n\r", a lone "\r") become "\n"; with `entities`, the five predefined entities and
// character references are replaced, and any other "&" is dropped the way the tree
// parser drops it (the byte already at that place of the decoded text takes its place).
void appendDecoded(std::string& out, std::string_view raw, bool entities);

// One element of a scanned tree. Texts are positions in the tree's arena, each ended by
// a NUL; -1 for none.
struct ScannedNode {
  int32_t name = 0;
  int32_t text = -1;  // the text of the first child but comments, when that is text
  int32_t firstAttribute = 0;  // position in `attributes`
  int32_t attributeCount = 0;
  int32_t firstChild = -1;
  int32_t lastChild = -1;
  int32_t nextSibling = -1;
  bool hasChild = false;  // any child node but comments yet
};

// A scanned element with everything in it; nodes[0] is the element itself.
struct ScannedTree {
  std::string arena;
  std::vector<ScannedNode> nodes;
  std::vector<std::pair<int32_t, int32_t>> attributes;  // name, value

  void clear() {
    arena.clear();
    nodes.clear();
    attributes.clear();
  }
  int32_t store(std::string_view text) {
    const auto at = static_cast<int32_t>(arena.size());
    arena.append(text);
    arena += '\0';
    return at;
  }
  const char* at(int32_t position) const { return arena.data() + position; }
};

// A namespace prefix in scope; `depth` is the element depth that declared it.
struct PrefixBinding {
  std::string prefix;
  std::string uri;
  int depth;
};

inline bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Scans the bytes of a part from `pos`. Running out of bytes throws NeedMore unless the
// part has ended (`final`), which is a parse failure.
class PartScanner {
 public:
  // As deep as the tree parser nests elements (the root is at depth 1).
  static constexpr int kMaxElementDepth = 98;

  explicit PartScanner(bool localNames);

  std::string_view text;
  size_t pos = 0;
  bool final = false;
  std::vector<PrefixBinding> bindings;

  // Where the next '<' is, or the end of the bytes.
  size_t nextMarkup() const {
    const size_t found = text.find('<', pos);
    return found == std::string_view::npos ? text.size() : found;
  }

  // Skips a comment, CDATA section, processing instruction or declaration at pos (which
  // is at '<'). False when pos is at an element's start or end tag. Sets `cdata` to the
  // content of a CDATA section. Instructions and declarations are refused unless
  // `inProlog`.
  bool skipSpecial(std::string_view* cdata = nullptr, bool inProlog = false);

  // The raw name at pos; fails when there is none.
  std::string_view name() {
    need(pos + 1);
    if (!isNameStart(static_cast<unsigned char>(text[pos]))) failXml(where("a name expected"));
    const size_t start = pos;
    while (true) {
      need(pos + 1);
      if (!isNameChar(static_cast<unsigned char>(text[pos]))) break;
      ++pos;
    }
    return text.substr(start, pos - start);
  }

  void skipBlanks() {
    while (true) {
      need(pos + 1);
      if (!isXmlBlank(text[pos])) return;
      ++pos;
    }
  }

  // A start tag at pos ('<' then a name): `onAttribute(name, raw value)` for each
  // attribute; namespace declarations are put in scope at `depth`. Returns the raw name
  // and whether the tag closes itself. A tag with more attributes than max_xml_attributes
  // fails as checkPartAttributes does.
  template <typename OnAttribute>
  std::pair<std::string_view, bool> startTag(int depth, OnAttribute onAttribute) {
    ++pos;
    const std::string_view tagName = name();
    for (std::int64_t count = 0;; ++count) {
      skipBlanks();
      need(pos + 1);
      const char c = text[pos];
      if (c == '>') {
        ++pos;
        return {tagName, false};
      }
      if (c == '/') {
        need(pos + 2);
        if (text[pos + 1] != '>') failXml(where("'>' expected after '/'"));
        pos += 2;
        return {tagName, true};
      }
      if (count == attributeLimit_) failAttributeCount();
      const std::string_view attributeName = name();
      skipBlanks();
      need(pos + 1);
      if (text[pos] != '=') failXml(where("'=' expected after an attribute name"));
      ++pos;
      skipBlanks();
      need(pos + 1);
      const char quote = text[pos];
      if (quote != '"' && quote != '\'') failXml(where("a quoted attribute value expected"));
      const size_t end = text.find(quote, pos + 1);
      if (end == std::string_view::npos) {
        if (!final) throw NeedMore{};
        failXml(where("an attribute value is not closed"));
      }
      const std::string_view value = text.substr(pos + 1, end - pos - 1);
      pos = end + 1;
      if (attributeName.size() > 6 && attributeName.substr(0, 6) == "xmlns:") bind(attributeName.substr(6), value, depth);
      onAttribute(attributeName, value);
    }
  }
  std::pair<std::string_view, bool> startTag(int depth) {
    return startTag(depth, [](std::string_view, std::string_view) {});
  }

  // The end tag at pos ("</"), which must close `open`.
  void endTag(std::string_view open);

  // The name elements are matched by: prefixes bound to the spreadsheet namespaces are
  // dropped when the source reads names that way.
  std::string_view localName(std::string_view raw) const;

  // Drops the bindings of elements deeper than `depth`.
  void leave(int depth) {
    while (!bindings.empty() && bindings.back().depth > depth) bindings.pop_back();
  }

  // Scans the element whose start tag is at pos (at `depth`) with everything in it into
  // `tree` (when given); returns its index there.
  int32_t element(int depth, ScannedTree* tree);

  // `what` with the position, for a message.
  std::string where(const std::string& what) const;

 private:
  static bool isNameStart(unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_';
  }
  static bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
  }
  void need(size_t end) const {
    if (end <= text.size()) return;
    if (!final) throw NeedMore{};
    failXml("the part ends inside an element");
  }
  bool startsWith(std::string_view prefix) const {
    need(pos + prefix.size());
    return text.compare(pos, prefix.size(), prefix) == 0;
  }
  // Moves pos past `end`, searching from pos + `from`.
  bool skipPast(std::string_view end, size_t from);
  [[noreturn]] void failAttributeCount() const;
  void bind(std::string_view prefix, std::string_view rawUri, int depth);

  struct OpenElement {
    std::string_view name;
    int32_t node;
  };

  bool localNames_;
  std::int64_t attributeLimit_;  // max_xml_attributes when the scanner was made
  std::vector<OpenElement> open_;  // kept for its capacity
};

// The bytes of a streamed part from the current item on, with the scanner over them.
class PartStream {
 public:
  explicit PartStream(SheetPartSource& source);

  SheetPartSource& source;
  std::string buffer;
  bool ended = false;
  PartScanner scanner;

  // Drops the bytes before `start` and reads until the bytes left at least double, so
  // that an item rescanned after a refill costs no more than linear time in all. The
  // scanner then starts at the first byte kept.
  void refill(size_t start);

  // Reads the prolog and the start tag of the root (a byte-order mark, blanks, comments,
  // instructions and declarations may come before it), refilling as needed; the bytes
  // stay in the buffer, the scan goes on after the tag and `rawName` is the root's name
  // as written. False when the part is not one the scan expects (a root whose local name
  // is not `root`, one that closes itself, text before it, a fault, no root): the caller
  // then reads it whole.
  bool readRootStart(std::string_view root, std::string& rawName);

  // Moves the bytes before the scan's position to `frame`.
  void moveScannedTo(std::string& frame);

  // Scans the children of the element just opened (its raw name `open`, its children at
  // `depth`) up to its end tag: each child element is scanned into `tree` and handed to
  // `step(tree)`; texts, comments and the like between them are passed over. The source
  // counts the "<" met as they go; returns their number. A part that ends before the end
  // tag fails with `endsInside`.
  template <typename Step>
  size_t scanChildren(std::string_view open, int depth, ScannedTree& tree, const char* endsInside,
                      Step step) {
    size_t markup = 0;
    while (true) {
      const size_t start = scanner.pos;
      try {
        if (scanner.pos >= buffer.size()) {
          if (ended) failXml(endsInside);
          refill(start);
          continue;
        }
        if (buffer[scanner.pos] != '<') {
          scanner.pos = scanner.nextMarkup();
          continue;
        }
        if (buffer.compare(scanner.pos, 2, "</") == 0) {
          scanner.endTag(open);
          return markup;
        }
        if (!scanner.skipSpecial()) {
          tree.clear();
          scanner.element(depth, &tree);
          step(tree);
        }
        markup += markupBetween(start, scanner.pos);
        source.countCellMarkup(markup);
      } catch (const NeedMore&) {
        scanner.leave(depth - 1);
        refill(start);
      }
    }
  }

  // The rest of the part as a document: `frame`, then the buffer from `from`, then the
  // part's remaining bytes, parsed by the source with `markup` "<" left out. The buffer
  // is freed.
  std::unique_ptr<tinyxml2::XMLDocument> parseRest(std::string& frame, size_t from, size_t markup);

 private:
  size_t markupBetween(size_t start, size_t end) const;
};

}  // namespace zyl
