// A tinyxml2 printer that appends to a text instead of a buffer of its own, so that the
// large parts of a package (the cells of a worksheet, the shared strings) are printed
// element by element without a document tree, with exactly the bytes the indented tree
// printer gives for the same elements. Small surrounding elements may still be a tree:
// printing a document with this printer calls `streamChildren` when it enters the
// element `streamed`, to print that element's children in place.
#pragma once

#include <tinyxml2.h>

#include <functional>
#include <string>

namespace zyl {

class XmlTextPrinter final : public tinyxml2::XMLPrinter {
 public:
  explicit XmlTextPrinter(std::string& out, const tinyxml2::XMLElement* streamed = nullptr,
                          std::function<void()> streamChildren = {})
      : out_(out), streamed_(streamed), streamChildren_(std::move(streamChildren)) {}

  using tinyxml2::XMLPrinter::VisitEnter;
  bool VisitEnter(const tinyxml2::XMLElement& element,
                  const tinyxml2::XMLAttribute* attribute) override;

  // From now on `drainIfFull` hands the text printed so far to `drain`, which empties
  // it, once it holds at least `threshold` bytes: a large part then never stands whole.
  void drainWith(std::function<void(std::string&)> drain, size_t threshold = size_t{1} << 16) {
    drain_ = std::move(drain);
    threshold_ = threshold;
  }
  // Called between elements by the printers of long lists.
  void drainIfFull() {
    if (drain_ && out_.size() >= threshold_) drain_(out_);
  }

  // An element holding `text` and no attributes: <name>text</name>.
  void textElement(const char* name, const char* text) {
    OpenElement(name);
    PushText(text);
    CloseElement();
  }

 protected:
  void Write(const char* data, size_t size) override { out_.append(data, size); }
  void Putc(char ch) override { out_.push_back(ch); }
  void PrintSpace(int depth) override { out_.append(static_cast<size_t>(depth) * 4, ' '); }
  void Print(const char* format, ...) override;

 private:
  std::string& out_;
  const tinyxml2::XMLElement* streamed_;
  std::function<void()> streamChildren_;
  std::function<void(std::string&)> drain_;
  size_t threshold_ = 0;
};

}  // namespace zyl
