// Regular expressions: whole-text match, first match, extraction with groups, replacement.
#include "library/regex_functions.h"

#include "core/value_types.h"
#include "library/text_functions.h"

#include <boost/regex.hpp>

#include <cstddef>
#include <iterator>
#include <stdexcept>

namespace zyl {

namespace {

// Extraction and replacement search again after every match. The matcher bounds the work
// of each search, but not their sum, so those two count every character the matcher reads
// through this iterator and stop at a budget for the whole call.
constexpr uint64_t kMinReadBudget = 100'000'000;
constexpr uint64_t kReadsPerByte = 100;

constexpr const char* kTooComplex =
    "The complexity of matching the regular expression exceeded predefined bounds.  "
    "Try refactoring the regular expression to make each choice made by the state machine "
    "unambiguous.";

// A random-access iterator over the text that spends one unit of a shared budget per
// character read and throws std::runtime_error when the budget is used up. It has every
// operation of its category, also those the regex library happens not to call.
class BudgetIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  BudgetIterator() = default;
  BudgetIterator(const char* position, uint64_t* budget) : position_(position), budget_(budget) {}

  reference operator*() const {
    spend();
    return *position_;
  }
  pointer operator->() const { return &**this; }
  reference operator[](difference_type n) const { return *(*this + n); }

  BudgetIterator& operator++() { ++position_; return *this; }
  BudgetIterator operator++(int) { BudgetIterator old = *this; ++position_; return old; }
  BudgetIterator& operator--() { --position_; return *this; }
  BudgetIterator operator--(int) { BudgetIterator old = *this; --position_; return old; }
  BudgetIterator& operator+=(difference_type n) { position_ += n; return *this; }
  BudgetIterator& operator-=(difference_type n) { position_ -= n; return *this; }
  friend BudgetIterator operator+(BudgetIterator it, difference_type n) { return it += n; }
  [[maybe_unused]] friend BudgetIterator operator+(difference_type n, BudgetIterator it) { return it += n; }
  [[maybe_unused]] friend BudgetIterator operator-(BudgetIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const BudgetIterator& a, const BudgetIterator& b) {
    return a.position_ - b.position_;
  }
  friend bool operator==(const BudgetIterator& a, const BudgetIterator& b) {
    return a.position_ == b.position_;
  }
  [[maybe_unused]] friend auto operator<=>(const BudgetIterator& a, const BudgetIterator& b) {
    return a.position_ <=> b.position_;
  }

  const char* base() const { return position_; }

 private:
  void spend() const {
    if (*budget_ == 0) throw std::runtime_error(kTooComplex);
    --*budget_;
  }

  const char* position_ = nullptr;
  uint64_t* budget_ = nullptr;
};

uint64_t read_budget(std::string_view text) {
  const uint64_t scaled = text.size() * kReadsPerByte;
  return scaled > kMinReadBudget ? scaled : kMinReadBudget;
}

// Compiles a pattern; every failure of the matcher library surfaces as std::runtime_error.
boost::regex compile(std::string_view pattern) {
  return boost::regex(pattern.begin(), pattern.end(), boost::regex::perl);
}

// Runs `body` and turns the matcher library's own exception kinds into
// std::runtime_error with the same message.
template <class Body>
auto guarded(Body&& body) {
  try {
    return body();
  } catch (const boost::regex_error& e) {
    throw std::runtime_error(e.what());
  }
}

}  // namespace

bool regex_match_text(std::string_view pattern, std::string_view text) {
  return guarded([&] { return boost::regex_match(text.begin(), text.end(), compile(pattern)); });
}

int64_t regex_search_text(std::string_view pattern, std::string_view text) {
  return guarded([&]() -> int64_t {
    boost::match_results<std::string_view::const_iterator> match;
    if (!boost::regex_search(text.begin(), text.end(), match, compile(pattern))) return -1;
    return match[0].first - text.begin();
  });
}

std::vector<std::string> regex_extract(std::string_view pattern, std::string_view text,
                                       std::string_view separator) {
  return guarded([&] {
    const boost::regex expression = compile(pattern);
    uint64_t budget = read_budget(text);
    const BudgetIterator end(text.data() + text.size(), &budget);
    std::vector<std::string> items;
    boost::match_results<BudgetIterator> match;
    BudgetIterator start(text.data(), &budget);
    while (boost::regex_search(start, end, match, expression)) {
      std::string item(match[0].first.base(), match[0].second.base());
      for (std::size_t group = 1; group < match.size(); ++group) {
        item.append(separator);
        if (match[group].matched) item.append(match[group].first.base(), match[group].second.base());
      }
      if (items.size() >= static_cast<std::size_t>(kMaxArrayElements)) throw_array_too_large(kMaxArrayElements);
      items.push_back(std::move(item));
      start = match[0].second;
      if (match[0].first != match[0].second) continue;
      if (start == end) break;
      const auto left = static_cast<std::size_t>(end - start);
      start += static_cast<std::ptrdiff_t>(
          std::min(utf8_char_width(static_cast<unsigned char>(*start.base())), left));
    }
    return items;
  });
}

namespace {

// An output iterator appending to a text whose size is checked with every character.
struct LimitedAppender {
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;
  std::string* out;
  LimitedAppender& operator=(char c) {
    if (out->size() >= kMaxTextBytes) check_text_size(uint64_t{out->size()} + 1);
    out->push_back(c);
    return *this;
  }
  LimitedAppender& operator*() { return *this; }
  LimitedAppender& operator++() { return *this; }
  LimitedAppender operator++(int) { return *this; }
};

}  // namespace

std::string regex_replace_text(std::string_view pattern, std::string_view text,
                               std::string_view replacement) {
  return guarded([&] {
    uint64_t budget = read_budget(text);
    std::string out;
    boost::regex_replace(LimitedAppender{&out}, BudgetIterator(text.data(), &budget),
                         BudgetIterator(text.data() + text.size(), &budget), compile(pattern),
                         std::string(replacement));
    return out;
  });
}

}  // namespace zyl
