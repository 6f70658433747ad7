// The console buffer (see consolle.h).
#include "core/consolle.h"

#include <algorithm>

ConsoleStream consolle;

namespace {

constexpr std::size_t kSmallestLimit = 1024;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string ConsoleText::text() const {
  if (dropped_ == 0) return body_;
  std::string text = "[";
  text.append(std::to_string(dropped_)).append(" bytes of older console output dropped]\n");
  text.append(body_);
  return text;
}

void ConsoleText::clear() {
  body_.clear();
  body_.shrink_to_fit();
  dropped_ = 0;
}

void ConsoleText::set_limit(std::size_t bytes) { limit_ = std::max(bytes, kSmallestLimit); }

ConsoleText::int_type ConsoleText::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  body_.push_back(traits_type::to_char_type(c));
  if (body_.size() > limit_) trim();
  return c;
}

std::streamsize ConsoleText::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return 0;
  const auto count = static_cast<std::size_t>(n);
  if (count > limit_) {
    // Only the newest part of a text longer than the whole buffer can stay, from the
    // first whole character on.
    std::size_t start = count - limit_;
    while (start < count && is_continuation(s[start])) ++start;
    dropped_ += body_.size() + start;
    body_.assign(s + start, count - start);
  } else {
    body_.append(s, count);
  }
  if (body_.size() > limit_) trim();
  return n;
}

// Drops the oldest text down to three quarters of the limit, so that dropping costs
// a constant share of each byte written; the cut moves to the next line start when one
// lies within the following quarter, else past any UTF-8 continuation bytes.
void ConsoleText::trim() {
  const std::size_t keep = limit_ - limit_ / 4;
  std::size_t cut = body_.size() - keep;
  const std::size_t line_end = body_.find('\n', cut);
  if (line_end != std::string::npos && line_end - cut < limit_ / 4) {
    cut = line_end + 1;
  } else {
    while (cut < body_.size() && is_continuation(body_[cut])) ++cut;
  }
  body_.erase(0, cut);
  dropped_ += cut;
}

std::string consolle_text() { return consolle.buffer().text(); }

std::string consolle_take() {
  std::string text = consolle_text();
  consolle_clear();
  return text;
}

void consolle_clear() {
  consolle.buffer().clear();
  consolle.clear();
}

std::size_t consolle_limit() { return consolle.buffer().limit(); }
void set_consolle_limit(std::size_t bytes) { consolle.buffer().set_limit(bytes); }
