// The HTML emitter: md4c's block and span reports written as this system's HTML.
//
// Each block writes its opening when it starts and its closing when it ends, straight
// into the output, remembering where its content starts: a block knows it is the first
// of its container when the output has not grown since the container's content began.
// Inline content goes through an InlineRun, flushed into the output when a block ends
// or a nested block starts (a tight list item's text before its sub-list).
#include "services/markdown_html.h"

#include <md4c.h>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "services/markdown_inline.h"

namespace Markdown {

namespace {

unsigned md4c_flags(unsigned extensions) {
  unsigned flags = MD_FLAG_PERMISSIVEATXHEADERS;
  if (extensions & kExtTables) flags |= MD_FLAG_TABLES;
  if (extensions & kExtAutolink) flags |= MD_FLAG_PERMISSIVEAUTOLINKS;
  if (extensions & kExtStrikethrough) flags |= MD_FLAG_STRIKETHROUGH;
  if (extensions & kExtUnderline) flags |= MD_FLAG_UNDERLINE;
  return flags;
}

std::string_view view(const MD_ATTRIBUTE& attribute) {
  return {attribute.text, attribute.size};
}

// An attribute's text as md4c gives it: entities are kept as written.
std::string attribute_html(const MD_ATTRIBUTE& attribute, bool href) {
  std::string out;
  if (attribute.text == nullptr) return out;
  for (unsigned i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
    const MD_OFFSET begin = attribute.substr_offsets[i];
    const std::string_view part(attribute.text + begin, attribute.substr_offsets[i + 1] - begin);
    if (attribute.substr_types[i] == MD_TEXT_ENTITY)
      out.append(part);
    else if (attribute.substr_types[i] == MD_TEXT_NULLCHAR)
      out += "\xEF\xBF\xBD";
    else if (href)
      escape_href(out, part);
    else
      escape_html(out, part);
  }
  return out;
}

const char* alignment_style(MD_ALIGN align) {
  switch (align) {
    case MD_ALIGN_LEFT: return " style=\"text-align: left\"";
    case MD_ALIGN_CENTER: return " style=\"text-align: center\"";
    case MD_ALIGN_RIGHT: return " style=\"text-align: right\"";
    default: return "";
  }
}

// Blocks written as their content between two fixed texts.
struct WrappedBlock {
  MD_BLOCKTYPE type;
  const char* opening;
  const char* closing;
  bool separated;  // preceded by a blank line unless first in its container
};

constexpr WrappedBlock kWrappedBlocks[] = {
    {MD_BLOCK_QUOTE, "<blockquote>\n", "</blockquote>\n", true},
    {MD_BLOCK_UL, "<ul>\n", "</ul>\n", true},
    {MD_BLOCK_P, "<p>", "</p>\n", true},
    {MD_BLOCK_TABLE, "<table>\n", "</table>\n", true},
    {MD_BLOCK_THEAD, "<thead>\n", "</thead>\n", true},
    {MD_BLOCK_TBODY, "<tbody>\n", "</tbody>\n", true},
    {MD_BLOCK_TR, "<tr>\n", "</tr>\n", false},
};

const WrappedBlock* wrapped_block(MD_BLOCKTYPE type) {
  for (const WrappedBlock& block : kWrappedBlocks)
    if (block.type == type) return &block;
  return nullptr;
}

void trim_line_ends(std::string_view& text) {
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
}

// One md_parse over a text, appending its HTML.
class BlockEmitter {
 public:
  BlockEmitter(RenderState& state, std::string_view source) : state_(state), source_(source), inline_(state) {}

  void run(std::string& out) {
    out_ = &out;
    MD_PARSER parser{};
    parser.flags = md4c_flags(state_.extensions);
    parser.enter_block = &BlockEmitter::on_enter_block;
    parser.leave_block = &BlockEmitter::on_leave_block;
    parser.enter_span = &BlockEmitter::on_enter_span;
    parser.leave_span = &BlockEmitter::on_leave_span;
    parser.text = &BlockEmitter::on_text;
    const int status = md_parse(source_.data(), static_cast<MD_SIZE>(source_.size()), &parser, this);
    if (failure_) std::rethrow_exception(failure_);
    if (status != 0) throw std::bad_alloc();
  }

 private:
  struct Block {
    MD_BLOCKTYPE type = MD_BLOCK_DOC;
    size_t content_start = 0;  // where the block's content begins in the output
    unsigned number = 0;       // header level
    char fence = 0;
    bool transparent = false;  // a container beyond the nesting level: not written
    const char* separator = "";  // raw HTML: written only when the block has content
  };

  // md4c is C: nothing may be thrown through it. A failure (out of memory) stops the
  // parse and is raised again by run().
  template <class Body>
  static int guarded(void* userdata, Body body) {
    auto* self = static_cast<BlockEmitter*>(userdata);
    try {
      body(*self);
      return 0;
    } catch (...) {
      self->failure_ = std::current_exception();
      return 1;
    }
  }
  static int on_enter_block(MD_BLOCKTYPE type, void* detail, void* userdata) {
    return guarded(userdata, [&](BlockEmitter& self) { self.enter_block(type, detail); });
  }
  static int on_leave_block(MD_BLOCKTYPE, void*, void* userdata) {
    return guarded(userdata, [](BlockEmitter& self) { self.leave_block(); });
  }
  static int on_enter_span(MD_SPANTYPE type, void* detail, void* userdata) {
    return guarded(userdata, [&](BlockEmitter& self) { self.enter_span(type, detail); });
  }
  static int on_leave_span(MD_SPANTYPE type, void*, void* userdata) {
    return guarded(userdata, [&](BlockEmitter& self) { self.leave_span(type); });
  }
  static int on_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
    return guarded(userdata, [&](BlockEmitter& self) { self.text(type, std::string_view(text, size)); });
  }

  void enter_block(MD_BLOCKTYPE type, void* detail);
  void open_block(Block& block, void* detail, const char* separator);
  void leave_block();
  void close_block(Block& block);
  void trim_content(const Block& block);
  void enter_span(MD_SPANTYPE type, void* detail);
  void leave_span(MD_SPANTYPE type);
  void text(MD_TEXTTYPE type, std::string_view text);
  bool escaped_in_source(std::string_view text);

  RenderState& state_;
  std::string_view source_;
  InlineRun inline_;
  std::vector<Block> blocks_;
  std::string* out_ = nullptr;
  int open_containers_ = 0;
  // The last backslash run escaped_in_source looked at: source_[run_begin_, run_end_)
  // are backslashes and run_begin_ starts the run.
  size_t run_begin_ = 0;
  size_t run_end_ = 0;
  std::exception_ptr failure_;
};

// The blocks that count as a nesting level; a list item belongs to its list.
bool is_container(MD_BLOCKTYPE type) {
  return type == MD_BLOCK_QUOTE || type == MD_BLOCK_UL || type == MD_BLOCK_OL;
}

// Every block writes its opening text into the one output when it starts and its
// closing text when it ends, so a block's content is written once however deeply it
// is nested. Containers nested deeper than the nesting level are not written: their
// content joins the innermost written block.
void BlockEmitter::enter_block(MD_BLOCKTYPE type, void* detail) {
  if (!inline_.empty()) inline_.flush(*out_);
  Block block;
  block.type = type;
  const bool in_unwritten_list = type == MD_BLOCK_LI && !blocks_.empty() && blocks_.back().transparent;
  if (in_unwritten_list || (is_container(type) && open_containers_ >= state_.nesting_level)) {
    block.transparent = true;
    block.content_start = blocks_.empty() ? out_->size() : blocks_.back().content_start;
    blocks_.push_back(block);
    return;
  }
  if (is_container(type)) ++open_containers_;
  // A blank line before every block but the first of its container (list items, rows
  // and cells excepted).
  const bool first = blocks_.empty() || out_->size() == blocks_.back().content_start;
  open_block(block, detail, first ? "" : "\n");
  block.content_start = out_->size();
  blocks_.push_back(block);
}

void BlockEmitter::open_block(Block& block, void* detail, const char* separator) {
  std::string& out = *out_;
  if (const WrappedBlock* wrapped = wrapped_block(block.type)) {
    if (wrapped->separated) out.append(separator);
    out.append(wrapped->opening);
    return;
  }
  switch (block.type) {
    case MD_BLOCK_OL: {
      const unsigned start = static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start;
      out.append(separator).append(start > 1 ? "<ol start=\"" + std::to_string(start) + "\">\n"
                                             : std::string("<ol>\n"));
      break;
    }
    case MD_BLOCK_LI:
      out.append("<li>");
      break;
    case MD_BLOCK_HR:
      out.append(separator).append("<hr>\n");
      break;
    case MD_BLOCK_H: {
      block.number = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
      const std::string id = std::to_string(state_.next_header_id++);
      out.append(separator).append("<h" + std::to_string(block.number) + " id=\"toc_" + id + "\">");
      break;
    }
    case MD_BLOCK_CODE: {
      // A fenced block with fenced code switched off is a code span in a paragraph.
      const auto* code = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
      block.fence = code->fence_char;
      if (block.fence != 0 && !(state_.extensions & kExtFencedCode)) {
        out.append(separator).append("<p><code>");
        break;
      }
      const std::string language = attribute_html(code->lang, false);
      out.append(separator).append("<pre><code");
      if (!language.empty()) out.append(" class=\"language-").append(language).append("\"");
      out.append(">");
      break;
    }
    case MD_BLOCK_HTML:
      block.separator = separator;
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD: {
      const MD_ALIGN align = static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align;
      out.append(block.type == MD_BLOCK_TH ? "<th" : "<td").append(alignment_style(align)).append(">");
      break;
    }
    default:
      break;
  }
}

void BlockEmitter::leave_block() {
  if (blocks_.empty()) return;
  Block block = blocks_.back();
  blocks_.pop_back();
  if (!inline_.empty()) inline_.flush(*out_);
  if (block.transparent) return;
  if (is_container(block.type)) --open_containers_;
  close_block(block);
}

void BlockEmitter::close_block(Block& block) {
  std::string& out = *out_;
  if (const WrappedBlock* wrapped = wrapped_block(block.type)) {
    out.append(wrapped->closing);
    return;
  }
  switch (block.type) {
    case MD_BLOCK_OL:
      out.append("</ol>\n");
      break;
    case MD_BLOCK_LI:
      trim_content(block);
      out.append("</li>\n");
      break;
    case MD_BLOCK_H:
      out.append("</h" + std::to_string(block.number) + ">\n");
      break;
    case MD_BLOCK_CODE:
      if (block.fence != 0 && !(state_.extensions & kExtFencedCode)) {
        trim_content(block);
        out.append("</code></p>\n");
      } else {
        out.append("</code></pre>\n");
      }
      break;
    case MD_BLOCK_HTML: {
      // A leaf: its content is rewritten without the line ends around it.
      std::string_view raw(out);
      raw.remove_prefix(block.content_start);
      trim_line_ends(raw);
      const std::string kept(raw);
      out.resize(block.content_start);
      if (!kept.empty()) out.append(block.separator).append(kept).append("\n");
      break;
    }
    case MD_BLOCK_TH:
      out.append("</th>\n");
      break;
    case MD_BLOCK_TD:
      out.append("</td>\n");
      break;
    default:
      break;
  }
}

// Removes the line ends that end the block's content.
void BlockEmitter::trim_content(const Block& block) {
  std::string& out = *out_;
  while (out.size() > block.content_start && out.back() == '\n') out.pop_back();
}

void BlockEmitter::enter_span(MD_SPANTYPE type, void* detail) {
  if (type == MD_SPAN_IMG) {
    const auto* image = static_cast<MD_SPAN_IMG_DETAIL*>(detail);
    inline_.enter_image(attribute_html(image->src, true), attribute_html(image->title, false));
    return;
  }
  if (inline_.in_image()) return;
  switch (type) {
    case MD_SPAN_EM: inline_.enter_span(SpanKind::Plain, "<em>", "</em>"); break;
    case MD_SPAN_STRONG: inline_.enter_span(SpanKind::Plain, "<strong>", "</strong>"); break;
    case MD_SPAN_CODE: inline_.enter_span(SpanKind::Plain, "<code>", "</code>"); break;
    case MD_SPAN_DEL: inline_.enter_span(SpanKind::Plain, "<del>", "</del>"); break;
    case MD_SPAN_U: inline_.enter_span(SpanKind::Underline, "<u>", "</u>"); break;
    case MD_SPAN_A: {
      const auto* link = static_cast<MD_SPAN_A_DETAIL*>(detail);
      std::string tag = "<a href=\"" + attribute_html(link->href, true) + "\"";
      if (link->title.size > 0) tag += " title=\"" + attribute_html(link->title, false) + "\"";
      tag += ">";
      inline_.enter_span(SpanKind::Link, std::move(tag), "</a>", std::string(view(link->href)));
      break;
    }
    default:  // spans of extensions that are not enabled
      inline_.enter_span(SpanKind::Plain, "", "");
      break;
  }
}

void BlockEmitter::leave_span(MD_SPANTYPE type) {
  if (type == MD_SPAN_IMG) {
    inline_.leave_image();
    return;
  }
  if (!inline_.in_image()) inline_.leave_span();
}

void BlockEmitter::text(MD_TEXTTYPE type, std::string_view text) {
  if (blocks_.empty()) return;
  const MD_BLOCKTYPE block = blocks_.back().type;
  if (block == MD_BLOCK_CODE) {
    escape_html(*out_, text);
    return;
  }
  if (block == MD_BLOCK_HTML) {
    out_->append(text);
    return;
  }
  if (inline_.in_image()) {
    inline_.add_alt(type == MD_TEXT_SOFTBR || type == MD_TEXT_BR ? std::string_view(" ") : text,
                    type == MD_TEXT_ENTITY);
    return;
  }
  switch (type) {
    case MD_TEXT_NULLCHAR: inline_.add_html("\xEF\xBF\xBD"); break;
    case MD_TEXT_BR: inline_.add_html("<br>\n"); break;
    case MD_TEXT_SOFTBR: inline_.add_text("\n", false); break;
    case MD_TEXT_ENTITY:
    case MD_TEXT_HTML: inline_.add_html(text); break;
    case MD_TEXT_CODE: {
      std::string code;
      escape_html(code, text);
      inline_.add_html(code);
      break;
    }
    default: inline_.add_text(text, escaped_in_source(text)); break;
  }
}

// True when md4c reports `text` from the source right after an escaping backslash
// (an odd run of backslashes before it). md4c reports text in source order, so the
// run last counted is remembered and a long run is walked once, not once per piece.
bool BlockEmitter::escaped_in_source(std::string_view text) {
  // md4c points into the source for text it reads there; other text (line ends it
  // makes) lies elsewhere.
  const auto begin = reinterpret_cast<std::uintptr_t>(source_.data());
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  if (at <= begin || at >= begin + source_.size()) return false;
  const size_t offset = at - begin;
  size_t run_begin = offset;
  while (run_begin > 0 && source_[run_begin - 1] == '\\') {
    if (run_begin == run_end_ && run_begin_ < run_end_) {
      run_begin = run_begin_;
      break;
    }
    --run_begin;
  }
  run_begin_ = run_begin;
  run_end_ = offset;
  return (offset - run_begin) % 2 == 1;
}

// The closing list of the used footnotes, each ending with a link back to its first
// reference; notes referenced only from other notes join the list as they are met.
void append_footnotes(RenderState& state, std::string& out, bool first_block) {
  std::string list;
  for (size_t i = 0; i < state.footnotes.used_count(); ++i) {
    const std::string body = state.footnotes.used(i).body;
    std::string html;
    BlockEmitter(state, body).run(html);
    const std::string n = std::to_string(i + 1);
    const std::string back = "<a href=\"#fnref" + n + "\" rev=\"footnote\">&#8617;</a>";
    const std::string_view paragraph_end = "</p>\n";
    if (html.size() >= paragraph_end.size() && html.ends_with(paragraph_end))
      html.insert(html.size() - paragraph_end.size(), "&nbsp;" + back);
    else
      html += "<p>" + back + "</p>\n";
    list += "\n<li id=\"fn" + n + "\">\n" + html + "</li>\n";
  }
  out.append(first_block ? "" : "\n").append("<div class=\"footnotes\">\n<hr>\n<ol>\n");
  out.append(list).append("\n</ol>\n</div>\n");
}

}  // namespace

void HtmlRenderer::render(std::string_view markdown, unsigned extensions, std::string& out) const {
  RenderState state;
  state.extensions = extensions;
  state.nesting_level = nesting_level_;
  std::string without_definitions;
  if (extensions & kExtFootnotes) {
    without_definitions = extract_footnotes(markdown, state.footnotes);
    markdown = without_definitions;
  }
  const size_t start = out.size();
  BlockEmitter(state, markdown).run(out);
  if (state.footnotes.used_count() > 0) append_footnotes(state, out, out.size() == start);
}

}  // namespace Markdown
