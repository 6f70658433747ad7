// Footnote definitions: the line scanner that takes them out of a Markdown text.
#include "services/markdown_footnotes.h"

#include <algorithm>
#include <optional>

namespace Markdown {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return lower;
}

// One line of the text: its content without the line end, and where the next starts.
struct Line {
  std::string_view content;
  size_t next;
};

Line line_at(std::string_view text, size_t pos) {
  size_t end = text.find('\n', pos);
  const size_t next = end == std::string_view::npos ? text.size() : end + 1;
  if (end == std::string_view::npos) end = text.size();
  std::string_view content = text.substr(pos, end - pos);
  if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
  return {content, next};
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Up to three spaces of indentation; npos for four or more.
size_t small_indent(std::string_view line) {
  size_t spaces = 0;
  while (spaces < line.size() && line[spaces] == ' ') ++spaces;
  return spaces <= 3 ? spaces : std::string_view::npos;
}

// A code fence: its character and length.
struct Fence {
  char mark = 0;
  size_t length = 0;
};

std::optional<Fence> fence_of(std::string_view line) {
  const size_t indent = small_indent(line);
  if (indent == std::string_view::npos || indent >= line.size()) return std::nullopt;
  const char mark = line[indent];
  if (mark != '`' && mark != '~') return std::nullopt;
  size_t length = 0;
  while (indent + length < line.size() && line[indent + length] == mark) ++length;
  if (length < 3) return std::nullopt;
  return Fence{mark, length};
}

// True when `line` closes the fence `open`: as many marks or more and nothing after.
bool closes_fence(std::string_view line, const Fence& open) {
  const std::optional<Fence> fence = fence_of(line);
  if (!fence || fence->mark != open.mark || fence->length < open.length) return false;
  const size_t after = line.find_first_not_of(' ') + fence->length;
  return is_blank_line(line.substr(after));
}

struct DefinitionStart {
  std::string_view id;
  std::string_view rest;  // text after "]:", leading blanks removed
};

std::optional<DefinitionStart> definition_start(std::string_view line) {
  const size_t indent = small_indent(line);
  if (indent == std::string_view::npos || line.substr(indent, 2) != "[^") return std::nullopt;
  const size_t id_begin = indent + 2;
  const size_t close = line.find(']', id_begin);
  if (close == std::string_view::npos || close == id_begin) return std::nullopt;
  if (close + 1 >= line.size() || line[close + 1] != ':') return std::nullopt;
  std::string_view rest = line.substr(close + 2);
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
  return DefinitionStart{line.substr(id_begin, close - id_begin), rest};
}

// Indentation that continues a definition: up to four spaces, or one tab; 0 for none.
size_t continuation_indent(std::string_view line) {
  if (!line.empty() && line[0] == '\t') return 1;
  size_t spaces = 0;
  while (spaces < 4 && spaces < line.size() && line[spaces] == ' ') ++spaces;
  return spaces;
}

}  // namespace

void FootnoteTable::define(std::string id, std::string body) {
  const auto [slot, added] = by_id_.try_emplace(lower_ascii(id), notes_.size());
  if (added) notes_.push_back({std::move(id), std::move(body), 0});
}

int FootnoteTable::reference(std::string_view id) {
  const auto found = by_id_.find(lower_ascii(id));
  if (found == by_id_.end()) return 0;
  Note& note = notes_[found->second];
  if (note.number == 0) {
    used_.push_back(found->second);
    note.number = static_cast<int>(used_.size());
  }
  return note.number;
}

std::string extract_footnotes(std::string_view markdown, FootnoteTable& table) {
  std::string kept;
  kept.reserve(markdown.size());
  std::optional<Fence> fence;
  size_t pos = 0;
  while (pos < markdown.size()) {
    const Line line = line_at(markdown, pos);
    const std::optional<DefinitionStart> start = fence ? std::nullopt : definition_start(line.content);
    if (!start) {
      if (!fence)
        fence = fence_of(line.content);
      else if (closes_fence(line.content, *fence))
        fence.reset();
      kept.append(markdown.substr(pos, line.next - pos));
      pos = line.next;
      continue;
    }
    std::string body(start->rest);
    pos = line.next;
    // Blank lines are taken only when an indented line follows them, so a definition
    // between two paragraphs does not join them.
    size_t resume = pos;
    bool after_blank = false;
    while (pos < markdown.size()) {
      const Line next = line_at(markdown, pos);
      if (is_blank_line(next.content)) {
        after_blank = true;
        pos = next.next;
        continue;
      }
      const size_t indent = continuation_indent(next.content);
      if (indent == 0) break;
      body += after_blank ? "\n\n" : "\n";
      body.append(next.content.substr(indent));
      after_blank = false;
      pos = resume = next.next;
    }
    pos = resume;
    table.define(std::string(start->id), std::move(body));
  }
  return kept;
}

}  // namespace Markdown
