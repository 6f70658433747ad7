// Text ordering by locale collation and the multi-array sort.
#include "library/collation.h"

#include <boost/locale/collator.hpp>
#include <boost/locale/encoding_utf.hpp>
#include <boost/locale/utf.hpp>
#include <boost/locale/generator.hpp>
#include <boost/locale/info.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace zyl {

namespace {

// `name` (language[_COUNTRY][.encoding][@variant]) with its encoding UTF-8: the texts
// of the language are UTF-8 whatever encoding a locale name gives, and a locale of
// another encoding would take their non-ASCII bytes for that encoding's characters
// (a locale name without one, such as "de_DE", means the system's default encoding).
// A name without a language ("", ".UTF-8") is the plain "C" locale.
std::string utf8_locale_name(std::string_view name) {
  const std::size_t variant = std::min(name.find('@'), name.size());
  const std::size_t encoding = std::min(name.find('.'), variant);
  std::string utf8(encoding > 0 ? name.substr(0, encoding) : std::string_view("C"));
  utf8 += ".UTF-8";
  utf8 += name.substr(variant);
  return utf8;
}

// Generating an ICU locale costs milliseconds, and every run of a function has its own
// runtime, so generated locales are kept for the life of the process, one per name.
const std::locale& generated_locale(const std::string& name) {
  static std::mutex cache_mutex;
  static std::map<std::string, std::locale, std::less<>> cache;
  std::lock_guard<std::mutex> lock(cache_mutex);
  auto found = cache.find(name);
  if (found != cache.end()) return found->second;
  boost::locale::generator generator;
  generator.locale_cache_enabled(false);
  std::locale made = generator.generate(utf8_locale_name(name));
  return cache.emplace(name, std::move(made)).first->second;
}

// Whether the text is well-formed UTF-8 (no stray, missing or overlong bytes, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text) {
  const char* position = text.data();
  const char* const end = text.data() + text.size();
  while (position != end) {
    if (boost::locale::utf::utf_traits<char>::decode(position, end) >=
        boost::locale::utf::incomplete) {
      return false;
    }
  }
  return true;
}

// The text with the bytes that are not UTF-8 dropped, so that the collator sees no
// malformed input; a valid text is only viewed, not copied.
std::string_view valid_utf8(std::string_view text, std::string& storage) {
  if (is_valid_utf8(text)) return text;
  storage = boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size(),
                                                  boost::locale::conv::skip);
  return storage;
}

int sign_of(int value) { return (value > 0) - (value < 0); }

// Order of two numeric keys: NaN after every number, NaNs equal.
template <class T>
int compare_numbers(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    const bool a_nan = std::isnan(a);
    const bool b_nan = std::isnan(b);
    if (a_nan || b_nan) return static_cast<int>(a_nan) - static_cast<int>(b_nan);
  }
  return (a > b) - (a < b);
}

// Compares rows a and b of one column: -1, 0 or 1 in ascending order.
int compare_keys(const SortColumn::Keys& keys, std::size_t a, std::size_t b,
                 TextLocale& locale) {
  if (const auto* ints = std::get_if<std::vector<int64_t>>(&keys)) {
    return compare_numbers((*ints)[a], (*ints)[b]);
  }
  if (const auto* doubles = std::get_if<std::vector<double>>(&keys)) {
    return compare_numbers((*doubles)[a], (*doubles)[b]);
  }
  if (const auto* texts = std::get_if<std::vector<std::string_view>>(&keys)) {
    return utf8CompareOptimized((*texts)[a], (*texts)[b], locale);
  }
  return 0;
}

// One row of a sort by one text column, 24 bytes, so that the rows being merged stay
// in few cache lines: its row and its first sixteen bytes read as two big-endian numbers
// (zeros past its end). Where both rows' first eight bytes are ASCII and differ, the
// first number orders them as the text comparison does: the first byte that differs is
// ASCII on both sides, and a text that ends first has a zero there against a byte above
// it; equal first numbers and ASCII bytes 8 to 15 let the second number decide the same
// way. Texts that lie whole in their equal heads are ordered by their lengths. Every
// other pair is compared as texts, read through the row.
struct TextRow {
  std::uint64_t head[2];
  std::uint32_t row;
  // Bit 0 and 1: bytes 0-7 and bytes 8-15 are ASCII; above: the length, at most 17
  // (longer than the heads).
  std::uint32_t shape;
};

constexpr std::uint32_t kAsciiFirst = 1;
constexpr std::uint32_t kAsciiSecond = 2;

TextRow text_row(std::string_view text, std::size_t row) {
  TextRow made{{0, 0}, static_cast<std::uint32_t>(row), 0};
  const std::size_t take = text.size() < 16 ? text.size() : 16;
  std::uint32_t ascii = kAsciiFirst | kAsciiSecond;
  for (std::size_t i = 0; i < 16; ++i) {
    const auto byte = i < take ? static_cast<unsigned char>(text[i]) : 0u;
    if (byte >= 0x80) ascii &= i < 8 ? ~kAsciiFirst : ~kAsciiSecond;
    made.head[i / 8] = (made.head[i / 8] << 8) | byte;
  }
  const std::size_t length = text.size() < 17 ? text.size() : 17;
  made.shape = ascii | static_cast<std::uint32_t>(length) << 2;
  return made;
}

// -1, 0 or 1 as utf8CompareOptimized orders the rows' texts.
int order_rows(const TextRow& a, const TextRow& b, const std::vector<std::string_view>& texts,
               TextLocale& locale) {
  const std::uint32_t both = a.shape & b.shape;
  if ((both & kAsciiFirst) != 0) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
    const std::uint32_t a_length = a.shape >> 2;
    const std::uint32_t b_length = b.shape >> 2;
    if (a_length <= 8 && b_length <= 8) return (a_length > b_length) - (a_length < b_length);
    if ((both & kAsciiSecond) != 0) {
      if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
      if (a_length <= 16 && b_length <= 16) return (a_length > b_length) - (a_length < b_length);
    }
  }
  return utf8CompareOptimized(texts[a.row], texts[b.row], locale);
}

}  // namespace

std::vector<std::size_t> text_sort_permutation(const std::vector<std::string_view>& texts,
                                               int64_t direction, TextLocale& locale) {
  if (texts.size() > UINT32_MAX) {
    // More rows than a row number of TextRow holds: the general sort (a second column
    // without keys or direction keeps it from coming back here).
    std::vector<SortColumn> columns(2);
    columns[0].rows = texts.size();
    columns[0].keys = texts;
    columns[1].rows = texts.size();
    return multisort_permutation(columns, {direction, 0}, locale);
  }
  std::vector<TextRow> rows;
  rows.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) rows.push_back(text_row(texts[i], i));
  if (direction == 1) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const TextRow& a, const TextRow& b) { return order_rows(a, b, texts, locale) < 0; });
  } else {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const TextRow& a, const TextRow& b) { return order_rows(a, b, texts, locale) > 0; });
  }
  std::vector<std::size_t> perm;
  perm.reserve(rows.size());
  for (const TextRow& row : rows) perm.push_back(row.row);
  return perm;
}

namespace {

std::vector<int64_t> integer_list(const nlohmann::json& options, const char* member) {
  auto found = options.find(member);
  if (found == options.end()) return {};
  return found->get<std::vector<int64_t>>();
}

std::size_t key_count(const SortColumn::Keys& keys) {
  return std::visit(
      [](const auto& list) -> std::size_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(list)>, std::monostate>) {
          return 0;
        } else {
          return list.size();
        }
      },
      keys);
}

}  // namespace

TextLocale::TextLocale(std::string name) : name_(std::move(name)) {}

void TextLocale::load(const std::string& name) {
  locale_ = generated_locale(name);
  collator_ = std::has_facet<boost::locale::collator<char>>(locale_)
                  ? &std::use_facet<boost::locale::collator<char>>(locale_)
                  : nullptr;
  const std::string language = std::use_facet<boost::locale::info>(locale_).language();
  maps_ascii_plainly_ = language != "tr" && language != "tur" && language != "az" && language != "aze";
  name_ = name;
  loaded_ = true;
}

bool TextLocale::maps_ascii_plainly() {
  if (!loaded_) load(name_);
  return maps_ascii_plainly_;
}

const std::locale& TextLocale::locale() {
  if (!loaded_) load(name_);
  return locale_;
}

int TextLocale::collate(std::string_view a, std::string_view b) {
  if (!loaded_) load(name_);
  // A locale without a collator raises here, as use_facet raises.
  const auto& collator = collator_ != nullptr ? static_cast<const boost::locale::collator<char>&>(*collator_)
                                              : std::use_facet<boost::locale::collator<char>>(locale_);
  std::string left_storage;
  std::string right_storage;
  const std::string_view left = valid_utf8(a, left_storage);
  const std::string_view right = valid_utf8(b, right_storage);
  return sign_of(collator.compare(boost::locale::collate_level::secondary, left.data(),
                                  left.data() + left.size(), right.data(),
                                  right.data() + right.size()));
}

bool TextLocale::collate_loaded(std::string_view a, std::string_view b, int& result) noexcept {
  if (!loaded_ || collator_ == nullptr) return false;
  try {
    result = collate(a, b);
    return true;
  } catch (...) {
    return false;
  }
}

SortOptions parse_sort_options(std::string_view json_text) {
  try {
    const nlohmann::json options = nlohmann::json::parse(json_text);
    if (!options.is_object()) return {};
    return SortOptions{integer_list(options, "sortColumns"),
                       integer_list(options, "sortDirections")};
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(e.what());
  }
}

std::vector<std::size_t> multisort_permutation(const std::vector<SortColumn>& columns,
                                               const std::vector<int64_t>& directions,
                                               TextLocale& locale) {
  if (columns.empty() || columns.size() != directions.size()) {
    throw std::runtime_error("Multisort arrays with mismatched or empty parameters");
  }
  for (const SortColumn& column : columns) {
    if (!column.found) throw std::runtime_error("Referenced array in sort_array not found");
  }
  const std::size_t rows = columns.front().rows;
  for (const SortColumn& column : columns) {
    if (column.rows != rows) {
      throw std::runtime_error("Arrays in multisort do not have the same size");
    }
    if (key_count(column.keys) != 0 && key_count(column.keys) != column.rows) {
      throw std::logic_error("multisort_permutation: key count differs from row count");
    }
  }
  if (columns.size() == 1 && (directions[0] == 1 || directions[0] == -1)) {
    if (const auto* texts = std::get_if<std::vector<std::string_view>>(&columns[0].keys)) {
      return text_sort_permutation(*texts, directions[0], locale);
    }
  }
  std::vector<std::size_t> perm(rows);
  for (std::size_t i = 0; i < rows; ++i) perm[i] = i;
  auto goes_first = [&](std::size_t a, std::size_t b) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const int64_t direction = directions[c];
      if (direction != 1 && direction != -1) continue;
      const int order = compare_keys(columns[c].keys, a, b, locale);
      if (order != 0) return direction == 1 ? order < 0 : order > 0;
    }
    return false;
  };
  // A merge sort: text order mixes byte order and collation, which need not be a strict
  // weak order, and merging stays within the range whatever the comparisons answer.
  std::stable_sort(perm.begin(), perm.end(), goes_first);
  return perm;
}

}  // namespace zyl
