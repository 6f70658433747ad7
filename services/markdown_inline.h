// Inline content of one Markdown block as the HTML emitter collects it: plain text
// (still to be escaped) and finished HTML (tags of md4c's spans, code, entities, raw
// HTML), each tagged with the span it sits in. When the block ends, flush() pairs
// ==highlight== marks inside one span, turns x^2 and x^(a b) into superscripts and
// [^id] into footnote references, escapes the text and writes the block's HTML.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/markdown_footnotes.h"

namespace Markdown {

// What one render shares between the document and its footnotes.
struct RenderState {
  unsigned extensions = 0;
  int nesting_level = 16;
  int next_header_id = 0;
  FootnoteTable footnotes;
};

// & < > " and ' as entities ("/" stays).
void escape_html(std::string& out, std::string_view text);
// A link address for an attribute: & as &amp;, ' as &#39;, characters that are not
// allowed in an address (blanks, quotes, angle brackets, controls) percent-encoded.
void escape_href(std::string& out, std::string_view url);

enum class SpanKind : std::uint8_t { Plain, Link, Underline };

class InlineRun {
 public:
  explicit InlineRun(RenderState& state);

  bool empty() const { return tokens_.empty(); }
  // Text to escape; `escaped_first` marks a first character written with a backslash,
  // which never starts or ends an extension's markup.
  void add_text(std::string_view text, bool escaped_first);
  void add_html(std::string_view html);

  // A span of md4c: its tags are written around its content. `raw_href` is a link's
  // address as written, used to tell an autolink (whose text stays as it is).
  void enter_span(SpanKind kind, std::string open_tag, std::string close_tag,
                  std::string raw_href = {});
  void leave_span();

  // Images: the content of an image becomes its alt text; nested spans add nothing.
  bool in_image() const { return image_depth_ > 0; }
  void enter_image(std::string src_attribute, std::string title_attribute);
  void leave_image();
  void add_alt(std::string_view text, bool raw);

  // Appends the HTML of the collected content to `out` and starts a new block.
  void flush(std::string& out);

 private:
  struct Token {
    bool is_text;
    int group;                    // index in groups_ of the span around it
    std::string data;             // plain text, or finished HTML
    std::vector<std::uint8_t> marks;  // text only: one mark word per byte
  };
  struct Group {
    SpanKind kind = SpanKind::Plain;
    int parent = -1;
    size_t open_token = 0;
    size_t close_token = 0;
    bool verbatim = false;  // an autolink: its text is escaped only
    std::string raw_href;
    std::string close_tag;
  };

  void merge_texts();
  void pair_highlights();
  bool space_before(size_t token, size_t pos) const;
  bool opener_follows(size_t token, size_t pos) const;
  void mark_autolink(Group& group, int id) const;
  void merge_double_underline(Group& outer, int id);

  void write_text(const Token& token, size_t begin, size_t end, int depth, std::string& out);
  size_t write_superscript(const Token& token, size_t pos, size_t end, int depth, std::string& out);
  size_t write_footnote_ref(const Token& token, size_t pos, size_t end, std::string& out);

  // Where a scan for the end of a superscript or a footnote reference stopped, so
  // that starts inside the same stretch (as "^(^(^(" or "[^[^[^" give) do not walk it
  // again: from `from` on, the first stop of `token` lies at `stop`.
  struct ScanMemo {
    const Token* token = nullptr;
    size_t from = 0;
    size_t stop = 0;
  };
  template <class IsStop>
  static size_t scan_to_stop(ScanMemo& memo, const Token& token, size_t from, IsStop is_stop);

  RenderState& state_;
  ScanMemo superscript_scan_;
  ScanMemo footnote_scan_;
  std::vector<Token> tokens_;
  std::vector<Group> groups_;
  std::vector<int> open_;
  int image_depth_ = 0;
  std::string image_src_;
  std::string image_title_;
  std::string image_alt_;
};

}  // namespace Markdown
