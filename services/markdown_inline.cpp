// Inline content of a Markdown block: escaping, highlight pairs, superscripts and
// footnote references over the text md4c reports.
#include "services/markdown_inline.h"

#include <algorithm>
#include <cctype>

#include "services/markdown_html.h"

namespace Markdown {

namespace {

// Mark words of text bytes.
constexpr std::uint8_t kEscaped = 1;     // written with a backslash before it
constexpr std::uint8_t kMarkOpen = 2;    // first "=" of an opening "=="
constexpr std::uint8_t kMarkClose = 4;   // first "=" of a closing "=="
// The scans for the end of a superscript or a footnote reference stop at either bit, so neither
// can reach across a highlight's tag.
constexpr std::uint8_t kMarkEdge = kMarkOpen | kMarkClose;

constexpr size_t kNone = std::string::npos;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void append_escaped(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
  }
}

bool href_safe(unsigned char c) {
  // With "%" in the set, an address that is already encoded keeps its "%20" instead of turning it
  // into "%2520".
  static constexpr std::string_view kSafe = "-_.~!*();:@=+$,/?#[]%";
  return std::isalnum(c) != 0 || kSafe.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

void escape_html(std::string& out, std::string_view text) {
  for (const char c : text) append_escaped(out, c);
}

void escape_href(std::string& out, std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // & and ' are missing from the set of href_safe(), so they are tested first; percent-encoding
    // could change what the address means, while an entity reads back as the same character.
    if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&#39;";
    } else if (href_safe(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

InlineRun::InlineRun(RenderState& state) : state_(state) {
  // Group 0 stands for the block itself. It stays at the bottom of open_, so open_.back() is valid
  // with no span open.
  groups_.emplace_back();
  open_.push_back(0);
}

// --- collecting -----------------------------------------------------------------

void InlineRun::add_text(std::string_view text, bool escaped_first) {
  if (text.empty()) return;
  if (in_image()) {
    add_alt(text, false);
    return;
  }
  const int group = open_.back();
  if (tokens_.empty() || !tokens_.back().is_text || tokens_.back().group != group)
    tokens_.push_back({true, group, {}, {}});
  Token& token = tokens_.back();
  const size_t first = token.data.size();
  token.data.append(text);
  token.marks.resize(token.data.size(), 0);
  if (escaped_first) token.marks[first] = kEscaped;
}

void InlineRun::add_html(std::string_view html) {
  if (in_image()) return;
  tokens_.push_back({false, open_.back(), std::string(html), {}});
}

void InlineRun::enter_span(SpanKind kind, std::string open_tag, std::string close_tag,
                           std::string raw_href) {
  const int parent = open_.back();
  tokens_.push_back({false, parent, std::move(open_tag), {}});
  Group group;
  group.kind = kind;
  group.parent = parent;
  // An index, since tokens_ may move its elements as it grows. It holds until merge_texts() closes
  // the gaps, so the checks that use it run in leave_span().
  group.open_token = tokens_.size() - 1;
  group.raw_href = std::move(raw_href);
  group.close_tag = std::move(close_tag);
  groups_.push_back(std::move(group));
  open_.push_back(static_cast<int>(groups_.size() - 1));
}

void InlineRun::leave_span() {
  if (open_.size() <= 1) return;
  const int id = open_.back();
  open_.pop_back();
  Group& group = groups_[static_cast<size_t>(id)];
  tokens_.push_back({false, group.parent, group.close_tag, {}});
  group.close_token = tokens_.size() - 1;
  if (group.kind == SpanKind::Link) mark_autolink(group, id);
  if (group.kind == SpanKind::Underline) merge_double_underline(group, id);
}

// A link whose text is its own address (or the address without "mailto:" or
// "http://") was found in the text itself: none of the extensions apply inside it.
void InlineRun::mark_autolink(Group& group, int id) const {
  std::string text;
  for (size_t i = group.open_token + 1; i < group.close_token; ++i) {
    const Token& token = tokens_[i];
    // A tag, an entity or a nested span inside shows that this is not a bare address, and verbatim
    // stays false.
    if (!token.is_text || token.group != id) return;
    text += token.data;
  }
  const std::string& href = group.raw_href;
  group.verbatim = text == href || "mailto:" + text == href || "http://" + text == href;
}

// md4c reads __x__ as underline inside underline; it is strong emphasis, as *x* and
// **x** are for the other emphasis character.
void InlineRun::merge_double_underline(Group& outer, int id) {
  // Groups are numbered as they open, so the first span opened inside this one has the next
  // number; without it nothing is nested.
  const auto inner_id = static_cast<size_t>(id) + 1;
  if (inner_id >= groups_.size()) return;
  Group& inner = groups_[inner_id];
  if (inner.parent != id || inner.kind != SpanKind::Underline) return;
  // The tags must touch on both sides: outer tokens 0 and 4 with inner 1 and 3 merge, but text
  // between the two opening or closing tags keeps both underlines.
  if (inner.open_token != outer.open_token + 1 || inner.close_token + 1 != outer.close_token) return;
  tokens_[outer.open_token].data = "<strong>";
  tokens_[outer.close_token].data = "</strong>";
  // Emptied instead of erased, since erasing would shift the token indexes kept in other groups;
  // merge_texts() drops them.
  tokens_[inner.open_token].data.clear();
  tokens_[inner.close_token].data.clear();
}

void InlineRun::enter_image(std::string src_attribute, std::string title_attribute) {
  if (image_depth_++ > 0) return;
  image_src_ = std::move(src_attribute);
  image_title_ = std::move(title_attribute);
  image_alt_.clear();
}

void InlineRun::leave_image() {
  // The depth must be 0 before add_html() is called, which drops HTML inside an image.
  if (image_depth_ == 0 || --image_depth_ > 0) return;
  // Address and title go in as they are, so they must arrive escaped; add_alt() has escaped the
  // alt text unless it was given as raw.
  std::string tag = "<img src=\"" + image_src_ + "\" alt=\"" + image_alt_ + "\"";
  if (!image_title_.empty()) tag += " title=\"" + image_title_ + "\"";
  tag += ">";
  add_html(tag);
}

void InlineRun::add_alt(std::string_view text, bool raw) {
  if (raw)
    image_alt_.append(text);
  else
    escape_html(image_alt_, text);
}

// --- writing --------------------------------------------------------------------

void InlineRun::flush(std::string& out) {
  // Merging comes first: pairing needs both "=" of a mark in one token and reads the first or last
  // character of the neighbours, so no token may be empty.
  merge_texts();
  if (state_.extensions & kExtHighlight) pair_highlights();
  for (const Token& token : tokens_) {
    if (!token.is_text)
      out += token.data;
    else if (groups_[static_cast<size_t>(token.group)].verbatim)
      escape_html(out, token.data);
    else
      write_text(token, 0, token.data.size(), 0, out);
  }
  tokens_.clear();
  // A memo holds a token's address. The next block's tokens may get the same addresses, and a memo
  // left over would give stops of the old text.
  superscript_scan_ = {};
  footnote_scan_ = {};
  groups_.resize(1);
  open_.assign(1, 0);
  image_depth_ = 0;
}

// Adjacent texts of one span become one token, so that markup split by md4c's text
// reports (a "[" reported apart, an escaped character) is seen whole.
void InlineRun::merge_texts() {
  size_t kept = 0;
  for (size_t i = 0; i < tokens_.size(); ++i) {
    Token& token = tokens_[i];
    if (!token.is_text && token.data.empty()) continue;
    if (kept > 0 && token.is_text && tokens_[kept - 1].is_text && tokens_[kept - 1].group == token.group) {
      Token& previous = tokens_[kept - 1];
      previous.data += token.data;
      previous.marks.insert(previous.marks.end(), token.marks.begin(), token.marks.end());
      continue;
    }
    if (kept != i) tokens_[kept] = std::move(token);
    ++kept;
  }
  tokens_.resize(kept);
}

// "==" opens a highlight when a character other than "=" and white space follows it,
// and closes the open one of the same span when no white space precedes it.
void InlineRun::pair_highlights() {
  // One opener for each span: "==a *b* c==" pairs across the emphasis, as both marks lie in the
  // outer span, while an opener in one span is not closed in another, so the tags nest properly.
  std::vector<std::pair<size_t, size_t>> opener(groups_.size(), {kNone, 0});
  for (size_t t = 0; t < tokens_.size(); ++t) {
    Token& token = tokens_[t];
    if (!token.is_text || groups_[static_cast<size_t>(token.group)].verbatim) continue;
    auto& open = opener[static_cast<size_t>(token.group)];
    for (size_t i = 0; i + 1 < token.data.size(); ++i) {
      if (token.data[i] != '=' || token.data[i + 1] != '=') continue;
      if ((token.marks[i] | token.marks[i + 1]) & kEscaped) continue;
      if (open.first != kNone) {
        // Such a pair is neither closer nor new opener: "==a ==b==" is one highlight of "a ==b".
        if (space_before(t, i)) continue;
        // The opener is marked only now, so an unclosed "==" is written as text. For "==a==" the
        // marks go to bytes 0 and 3.
        tokens_[open.first].marks[open.second] |= kMarkOpen;
        token.marks[i] |= kMarkClose;
        open.first = kNone;
        ++i;
      } else if (opener_follows(t, i)) {
        open = {t, i};
        ++i;
      }
    }
  }
}

bool InlineRun::space_before(size_t token, size_t pos) const {
  if (pos > 0) return is_space(tokens_[token].data[pos - 1]);
  return token == 0 || is_space(tokens_[token - 1].data.back());
}

bool InlineRun::opener_follows(size_t token, size_t pos) const {
  const std::string& data = tokens_[token].data;
  char next = 0;
  if (pos + 2 < data.size())
    next = data[pos + 2];
  else if (token + 1 < tokens_.size())
    next = tokens_[token + 1].data.front();
  // In "a===b" the pair at 1 is followed by "=", so the highlight opens at 2 and one "=" stays
  // text. At the end of the block next is 0 and nothing opens.
  return next != 0 && next != '=' && !is_space(next);
}

void InlineRun::write_text(const Token& token, size_t begin, size_t end, int depth, std::string& out) {
  for (size_t i = begin; i < end;) {
    const std::uint8_t mark = token.marks[i];
    if (mark & kMarkEdge) {
      out += (mark & kMarkOpen) ? "<mark>" : "</mark>";
      i = std::min(i + 2, end);
      continue;
    }
    const char c = token.data[i];
    size_t next = kNone;
    if (!(mark & kEscaped)) {
      // At the nesting limit "^" is plain text, which bounds the recursion through
      // write_superscript().
      if (c == '^' && (state_.extensions & kExtSuperscript) && depth < state_.nesting_level)
        next = write_superscript(token, i, end, depth, out);
      else if (c == '[' && (state_.extensions & kExtFootnotes))
        next = write_footnote_ref(token, i, end, out);
    }
    if (next != kNone) {
      i = next;
      continue;
    }
    append_escaped(out, c);
    ++i;
  }
}

// The first position from `from` on where `is_stop` holds, or the token's end.
template <class IsStop>
size_t InlineRun::scan_to_stop(ScanMemo& memo, const Token& token, size_t from, IsStop is_stop) {
  // The scan runs past the caller's end, so a stop found in an outer range also serves the ranges
  // nested in it; the callers compare it with their own end. A memo is valid for one stop test,
  // hence one for superscripts and one for footnotes.
  if (memo.token == &token && memo.from <= from && from <= memo.stop) return memo.stop;
  size_t stop = from;
  while (stop < token.data.size() && !is_stop(stop)) ++stop;
  memo = {&token, from, stop};
  return stop;
}

// "^(text)" or "^word" (up to white space); the content may hold further markup.
size_t InlineRun::write_superscript(const Token& token, size_t pos, size_t end, int depth,
                                    std::string& out) {
  const std::string& data = token.data;
  if (pos + 1 >= end) return kNone;
  size_t content = pos + 1;
  size_t stop = content;
  size_t after;
  if (data[content] == '(') {
    stop = scan_to_stop(superscript_scan_, token, ++content, [&](size_t i) {
      return (token.marks[i] & kMarkEdge) || (data[i] == ')' && !(token.marks[i] & kEscaped));
    });
    // In "x^(two words)" content is 3 and stop 12, and writing resumes at 13. A ")" at or past end
    // belongs to the text around an enclosing superscript, and then "^" stays text.
    if (stop >= end || data[stop] != ')') return kNone;
    after = stop + 1;
  } else {
    while (stop < end && !(token.marks[stop] & kMarkEdge) && !is_space(data[stop])) ++stop;
    // The blank stays outside: "x^2 y" resumes at 3.
    after = stop;
  }
  if (stop == content) return kNone;
  out += "<sup>";
  write_text(token, content, stop, depth + 1, out);
  out += "</sup>";
  return after;
}

// "[^id]" of a defined footnote.
size_t InlineRun::write_footnote_ref(const Token& token, size_t pos, size_t end, std::string& out) {
  const std::string& data = token.data;
  if (pos + 2 >= end || data[pos + 1] != '^' || (token.marks[pos + 1] & kEscaped)) return kNone;
  const size_t close = scan_to_stop(footnote_scan_, token, pos + 2, [&](size_t i) {
    return data[i] == ']' || data[i] == '\n' || (token.marks[i] & kMarkEdge);
  });
  if (close >= end || data[close] != ']' || close == pos + 2) return kNone;
  const int number = state_.footnotes.reference(std::string_view(data).substr(pos + 2, close - pos - 2));
  // An id without a definition leaves "[" as text, and write_text() goes on with the character
  // after it.
  if (number == 0) return kNone;
  const std::string n = std::to_string(number);
  out += "<sup id=\"fnref" + n + "\"><a href=\"#fn" + n + "\" rel=\"footnote\">" + n + "</a></sup>";
  return close + 1;
}

}  // namespace Markdown
