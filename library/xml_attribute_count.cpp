// The attribute count of XML texts before parsing (see xml_attribute_count.h).
#include "library/xml_attribute_count.h"

#include <stdexcept>

#include "library/library_state.h"

namespace zyl {

namespace {

// The parser's character classes: names start with a letter, '_', ':' or any byte
// above 127; blanks are those of isspace in the C locale.
bool isNameStart(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_';
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }
bool isBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads the text from '<' to '<' as the parser does, counting the attributes of each tag.
class AttributeCounter {
 public:
  AttributeCounter(std::string_view text, std::int64_t limit)
      : text_(text.substr(0, text.find('\0'))), limit_(limit) {}

  // True at the first tag with too many attributes; false at the end of the text or at
  // the first fault, where the parser stops reading.
  bool crowded() {
    while ((pos_ = text_.find('<', pos_)) != std::string_view::npos) {
      if (opens("<?")) {
        if (!skipPast("?>", 2)) return false;
      } else if (opens("<!--")) {
        if (!skipPast("-->", 4)) return false;
      } else if (opens("<![CDATA[")) {
        if (!skipPast("]]>", 9)) return false;
      } else if (opens("<!")) {
        if (!skipPast(">", 2)) return false;
      } else {
        const Tag tag = countTag();
        if (tag == Tag::Crowded) return true;
        if (tag == Tag::Faulty) return false;
      }
    }
    return false;
  }

 private:
  enum class Tag { Read, Crowded, Faulty };

  bool opens(std::string_view header) const { return text_.compare(pos_, header.size(), header) == 0; }

  bool skipPast(std::string_view end, std::size_t from) {
    const std::size_t at = text_.find(end, pos_ + from);
    if (at == std::string_view::npos) return false;
    pos_ = at + end.size();
    return true;
  }

  unsigned char at(std::size_t position) const {
    return position < text_.size() ? static_cast<unsigned char>(text_[position]) : '\0';
  }
  void skipBlanks() {
    while (isBlank(at(pos_))) ++pos_;
  }
  // Moves past a name; false when none starts at pos_.
  bool skipName() {
    if (!isNameStart(at(pos_))) return false;
    ++pos_;
    while (isNameChar(at(pos_))) ++pos_;
    return true;
  }

  // A start or end tag at '<': its name, then its attributes up to '>' or "/>".
  Tag countTag() {
    ++pos_;
    skipBlanks();
    if (at(pos_) == '/') ++pos_;
    if (!skipName()) return Tag::Faulty;
    std::int64_t count = 0;
    while (true) {
      skipBlanks();
      const unsigned char c = at(pos_);
      if (c == '>') {
        ++pos_;
        return Tag::Read;
      }
      if (c == '/' && at(pos_ + 1) == '>') {
        pos_ += 2;
        return Tag::Read;
      }
      if (!skipName()) return Tag::Faulty;
      if (++count > limit_) return Tag::Crowded;
      skipBlanks();
      if (at(pos_) != '=') return Tag::Faulty;
      ++pos_;
      skipBlanks();
      const char quote = static_cast<char>(at(pos_));
      if (quote != '"' && quote != '\'') return Tag::Faulty;
      const std::size_t end = text_.find(quote, pos_ + 1);
      if (end == std::string_view::npos) return Tag::Faulty;
      pos_ = end + 1;
    }
  }

  std::string_view text_;
  std::int64_t limit_;
  std::size_t pos_ = 0;
};

}  // namespace

bool hasElementWithMoreAttributes(std::string_view text, std::int64_t limit) {
  return AttributeCounter(text, limit).crowded();
}

std::string tooManyAttributesText(std::int64_t limit) {
  return "XML element with more than " + std::to_string(limit) + " attributes";
}

void checkXmlAttributeCounts(std::string_view text) {
  if (hasElementWithMoreAttributes(text, max_xml_attributes))
    throw std::runtime_error(tooManyAttributesText(max_xml_attributes));
}

}  // namespace zyl
