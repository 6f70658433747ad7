#include "library/regex_functions.h"

#include "library/text_functions.h"

#include <boost/regex.hpp>

#include <stdexcept>

namespace zyl {

namespace {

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
    std::vector<std::string> items;
    boost::match_results<std::string_view::const_iterator> match;
    auto start = text.begin();
    while (start <= text.end() && boost::regex_search(start, text.end(), match, expression)) {
      std::string item = match.str(0);
      for (std::size_t group = 1; group < match.size(); ++group) {
        item.append(separator);
        if (match[group].matched) item.append(match[group].first, match[group].second);
      }
      items.push_back(std::move(item));
      start = match[0].second;
      if (match[0].first == match[0].second) {
        if (start == text.end()) break;
        const auto left = static_cast<std::size_t>(text.end() - start);
        start += std::min(utf8_char_width(static_cast<unsigned char>(*start)), left);
      }
    }
    return items;
  });
}

std::string regex_replace_text(std::string_view pattern, std::string_view text,
                               std::string_view replacement) {
  return guarded([&] {
    std::string out;
    boost::regex_replace(std::back_inserter(out), text.begin(), text.end(), compile(pattern),
                         std::string(replacement));
    return out;
  });
}

}  // namespace zyl
